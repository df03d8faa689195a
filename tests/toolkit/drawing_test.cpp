// Frames, separators, shadows, headings and the text block, drawn on a
// dotted screen and compared with pictures.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "toolkit_fixture.h"

namespace {

using harness::TestPc;
using namespace toolkit_tests;

// Checks the toolkit's drawing functions by their effect on an emulated PC's screen, and by the
// retrace waits they cost. Nearly every test builds a TestPc and, inside run_returning, calls
// start() and then paint_dots(), so that untouched cells show as dots in this attribute. After the
// drawing call, text and attribute pictures are read back, usually one cell wider than the target
// so that a stray write shows up. The Snow tests instead compare the machine's wait counter before
// and after a call. start() comes first because it also sets the options, such as monochrome, snow
// or scratch size, that the drawing depends on.
constexpr uint8_t DOTS = 0x1E;

// ---- frames and separators ------------------------------------------------------------

TEST(Frame, EveryStyleDrawsItsOwnCharactersAndSevenIsSingle) {
    TestPc pc;
    run_returning(pc, [&] {
        start();
        paint_dots(pc);
        for (uint8_t style = 0; style <= 7; ++style) {
            // The rectangle is top row, left column, height, width. Each style gets five columns
            // and a dotted gap: style 7 starts at column 42 and ends at 46, which is why the
            // picture is 48 wide.
            draw_box({1, static_cast<uint8_t>(6 * style), 3, 5}, style, 0x4F, false);
            draw_separator(5, static_cast<uint8_t>(6 * style), 5, style, 0x4F, false);
        }
    });
    EXPECT_EQ(region_text(pc, 0, 0, 7, 48),
              "................................................\n"
              "┌───┐.╔═══╗.╓───╖.╒═══╕.█████.▒▒▒▒▒.░░░░░.┌───┐.\n"
              "│...│.║...║.║...║.│...│.█...█.▒...▒.░...░.│...│.\n"
              "└───┘.╚═══╝.╙───╜.╘═══╛.█████.▒▒▒▒▒.░░░░░.└───┘.\n"
              "................................................\n"
              "├───┤.╠═══╣.╟───╢.╞═══╡.█████.▒▒▒▒▒.░░░░░.├───┤.\n"
              "................................................");
    // Only the first two boxes are checked here. Their interiors must keep the dots' attribute,
    // which shows that a box paints its border and nothing inside.
    EXPECT_EQ(pc.attribute_picture({{DOTS, '.'}, {0x4F, 'F'}}, 1, 0, 3, 12),
              "FFFFF.FFFFF.\n"
              "F...F.F...F.\n"
              "FFFFF.FFFFF.");
}

TEST(Frame, TheSmallestFrameHasOneHorizontalAndOneVerticalASide) {
    TestPc pc;
    run_returning(pc, [&] {
        start();
        paint_dots(pc);
        // Three by three leaves one cell for each horizontal run and each side. The next box is a
        // row taller, so its sides must grow to two cells while its top stays the same.
        draw_box({1, 1, 3, 3}, FRAME_DOUBLE, 0x4F, false);
        draw_box({1, 5, 4, 3}, FRAME_SINGLE, 0x4F, false);
    });
    EXPECT_EQ(region_text(pc, 0, 0, 6, 9),
              ".........\n"
              ".╔═╗.┌─┐.\n"
              ".║.║.│.│.\n"
              ".╚═╝.│.│.\n"
              ".....└─┘.\n"
              ".........");
}

TEST(Frame, CharactersOnlyKeepsTheAttributesUnderTheFrame) {
    TestPc pc;
    run_returning(pc, [&] {
        start();
        paint_dots(pc);
        // Row 2 crosses both sides of the box, which occupies rows 1 to 4 and columns 1 to 6. With
        // a second attribute under the frame, the test shows that each cell keeps its own.
        for (int column = 0; column < 10; ++column)
            paint(pc, 2, column, '.', 0x70);
        draw_box({1, 1, 4, 6}, FRAME_DOUBLE, 0x4F, true);
        draw_separator(3, 1, 6, FRAME_DOUBLE, 0x4F, true);
    });
    EXPECT_EQ(region_text(pc, 1, 1, 4, 6),
              "╔════╗\n"
              "║....║\n"
              "╠════╣\n"
              "╚════╝");
    // The legend has no entry for 4Fh: with the last argument true, the attribute passed to the
    // box and the separator must not reach the screen.
    EXPECT_EQ(pc.attribute_picture({{DOTS, '.'}, {0x70, 'w'}}, 1, 0, 4, 8),
              "........\n"
              "wwwwwwww\n"
              "........\n"
              "........");
}

TEST(Frame, BelowThreeCellsNothingIsDrawn) {
    TestPc pc;
    run_returning(pc, [&] {
        start();
        paint_dots(pc);
        // Taken after the dots are painted, so the comparison covers just the five calls below.
        // They try a height of 2, a width of 2, zero sizes, and separators 2 and 0 wide.
        const ScreenImage before = snapshot(pc);
        draw_box({1, 1, 2, 10}, FRAME_SINGLE, 0x4F, false);
        draw_box({1, 1, 10, 2}, FRAME_SINGLE, 0x4F, false);
        draw_box({1, 1, 0, 0}, FRAME_SINGLE, 0x4F, false);
        draw_separator(1, 1, 2, FRAME_SINGLE, 0x4F, false);
        draw_separator(1, 1, 0, FRAME_SINGLE, 0x4F, false);
        EXPECT_EQ(snapshot(pc), before);
    });
}

// ---- shadows -----------------------------------------------------------------------------

TEST(Shadow, WideShadowIsABandOfFillTwoColumnsRightAndOneRowDown) {
    TestPc pc;
    run_returning(pc, [&] {
        start();
        paint_dots(pc);
        // The box covers rows 1 to 3 and columns 1 to 4, but is not drawn itself. Its shadow takes
        // columns 5 and 6 on rows 2 to 4, and on row 4 runs from column 3 to 6. The last argument
        // is the fill character; 0 selects the narrow shadow instead.
        draw_shadow({1, 1, 3, 4}, 0x00, 0x20);
    });
    EXPECT_EQ(region_text(pc, 0, 0, 6, 9),
              ".........\n"
              ".........\n"
              ".....  ..\n"
              ".....  ..\n"
              "...    ..\n"
              ".........");
    EXPECT_EQ(pc.attribute_picture({{DOTS, '.'}, {0x00, 's'}}, 0, 0, 6, 9),
              ".........\n"
              ".........\n"
              ".....ss..\n"
              ".....ss..\n"
              "...ssss..\n"
              ".........");
}

// The narrow shadow's half blocks take the shadow's foreground above and keep
// whatever background was there below.
TEST(Shadow, NarrowShadowKeepsTheBackgroundUnderItsHalfBlocks) {
    // One background for each of the six half blocks, which land on row 5, columns 3 to 8.
    const uint8_t backgrounds[] = {0x1E, 0x4E, 0x70, 0xC3, 0x07, 0xFF};
    TestPc pc;
    run_returning(pc, [&] {
        start();
        paint_dots(pc);
        for (int i = 0; i < 6; ++i)
            paint(pc, 5, 3 + i, 'q', backgrounds[i]);
        draw_shadow({2, 2, 3, 6}, 0x08, 0);
    });
    EXPECT_EQ(region_text(pc, 2, 2, 4, 8),
              "........\n"
              "......█.\n"
              "......█.\n"
              ".▀▀▀▀▀▀.");
    for (int i = 0; i < 6; ++i) {
        // The low nibble comes from the shadow and the high nibble from the cell: C3h becomes C8h
        // and FFh becomes F8h.
        EXPECT_EQ(pc.attribute_at(5, 3 + i), (backgrounds[i] & 0xF0) | 0x08) << i;
    }
    // The column at the right is made of full blocks, which hide the background, so here the
    // shadow's attribute replaces the whole byte.
    for (int row = 3; row <= 4; ++row)
        EXPECT_EQ(pc.attribute_at(row, 8), 0x08);
    EXPECT_EQ(pc.attribute_at(2, 8), DOTS) << "the shadow starts one row down";
    EXPECT_EQ(pc.attribute_at(5, 2), DOTS) << "and one column right";
}

// ---- headings ------------------------------------------------------------------------------

TEST(Heading, CentredWhenItFitsAndCutAtTheInteriorsEdge) {
    struct Case {
        const char* heading;
        uint8_t flags;
        const char* shown;  // the interior of width 10 with one cell either side
    };
    // clang-format off
    const Case cases[] = {
        {"Menu",            WF_CENTER_HEADING, ".   Menu   ."},
        {"Menu",            0,                 ".Menu      ."},
        {"123456789",       WF_CENTER_HEADING, ".123456789 ."},  // one short: (10 - 9) / 2 = 0
        {"12345678",        WF_CENTER_HEADING, ". 12345678 ."},  // two short: one column in
        {"1234567890",      WF_CENTER_HEADING, ".1234567890."},  // exactly as wide
        {"12345678901234",  WF_CENTER_HEADING, ".1234567890."},  // too long: not centred, cut
        {"12345678901234",  0,                 ".1234567890."},
        {"",                WF_CENTER_HEADING, ".          ."},
    };
    // clang-format on
    for (const Case& c : cases) {
        // The flags are converted to int because a uint8_t would be streamed as a character.
        SCOPED_TRACE(::testing::Message() << '"' << c.heading << "\" flags " << int{c.flags});
        TestPc pc;
        WindowDef window = {.flags = c.flags};
        run_returning(pc, [&] {
            start();
            paint_dots(pc);
            // The heading area is row 3, columns 5 to 14. "Menu" centred starts (10 - 4) / 2 = 3
            // cells in, at column 8.
            draw_heading(window, {3, 5, 2, 10}, 0x4F, c.heading);
        });
        EXPECT_EQ(pc.cells_text(3, 4, 12), c.shown);
        // The attribute fills the full width of 10, whatever the heading's length. The second row
        // stays dotted although the area is two rows high: a heading uses just its first row.
        EXPECT_EQ(pc.attribute_picture({{DOTS, '.'}, {0x4F, 'h'}}, 3, 4, 2, 12),
                  ".hhhhhhhhhh.\n"
                  "............");
    }
}

// ---- the text block --------------------------------------------------------------------

// The block of these cases: rows 2 to 4, columns 3 to 10 (3 rows of 8).
struct ComposeCase {
    const char* name;
    // Lines end in a zero byte and an empty line ends the list; the literal's own terminator
    // supplies that last zero, so "AB\0" is one line. A blank row therefore needs at least one
    // space. Some literals are split because an escape would swallow the digits after it: "\x4F"
    // followed directly by CD would read as one long hex number.
    const char* texts;
    // Mode 0 gives FFh no special meaning. In modes 1 and 3 FFh is followed by one attribute byte,
    // in mode 4 by a colour pair of which the monochrome setting picks the first byte and colour
    // the second, and in modes 5 and 9 by an index into the attribute map.
    uint8_t text_mode;
    // The text gets the block's width less the margin: a margin of 2 leaves 6 columns, so ABCDEFGH
    // is cut to ABCDEF. A margin of 8 would leave none and is treated as 0.
    uint8_t left_margin;
    uint8_t mono;
    const char* shown;       // rows 2 to 4, columns 2 to 11
    // An escape colours the characters written after it, not the blanks that fill the row. In AB,
    // FFh 4Fh, CD the row reads aabbaaaa, and the next line, EF, still starts in 4Fh. Escape bytes
    // take up no column.
    const char* attributes;  // . untouched, a the block's 2Fh, b 4Fh, m 70h, c 1Ch, r 0Ch, d 07h
};

// clang-format off
const ComposeCase COMPOSE_CASES[] = {
    {"a long line is cut at the block's edge", "ABCDEFGHIJ\0XY\0", 0, 0, 0,
     ".ABCDEFGH.\n"
     ".XY      .\n"
     ".        .",
     ".aaaaaaaa.\n"
     ".aaaaaaaa.\n"
     ".aaaaaaaa."},
    {"more lines than rows show the first rows", "1\0" "2\0" "3\0" "4\0", 0, 0, 0,
     ".1       .\n"
     ".2       .\n"
     ".3       .",
     ".aaaaaaaa.\n"
     ".aaaaaaaa.\n"
     ".aaaaaaaa."},
    {"a left margin moves the block and leaves its columns alone", "ABCDEFGH\0", 0, 2, 0,
     "...ABCDEF.\n"
     "...      .\n"
     "...      .",
     "...aaaaaa.\n"
     "...aaaaaa.\n"
     "...aaaaaa."},
    {"a left margin as wide as the block is ignored", "AB\0", 0, 8, 0,
     ".AB      .\n"
     ".        .\n"
     ".        .",
     ".aaaaaaaa.\n"
     ".aaaaaaaa.\n"
     ".aaaaaaaa."},
    {"an empty list leaves the block blank", "\0", 3, 0, 0,
     ".        .\n"
     ".        .\n"
     ".        .",
     ".aaaaaaaa.\n"
     ".aaaaaaaa.\n"
     ".aaaaaaaa."},
    {"a line of one blank is a blank row", " \0X\0", 0, 0, 0,
     ".        .\n"
     ".X       .\n"
     ".        .",
     ".aaaaaaaa.\n"
     ".aaaaaaaa.\n"
     ".aaaaaaaa."},
    {"mode 0 shows the escape byte as a character", "A\xFF" "OB\0", 0, 0, 0,
     ".A\u00A0OB    .\n"
     ".        .\n"
     ".        .",
     ".aaaaaaaa.\n"
     ".aaaaaaaa.\n"
     ".aaaaaaaa."},
    {"mode 3: an attribute change carries into the next lines", "AB\xFF\x4F" "CD\0EF\0GH\xFF\x70\0", 3, 0, 0,
     ".ABCD    .\n"
     ".EF      .\n"
     ".GH      .",
     ".aabbaaaa.\n"
     ".bbaaaaaa.\n"
     ".bbaaaaaa."},
    {"mode 1 takes an escape too", "\xFF\x4F" "Q\0", 1, 0, 0,
     ".Q       .\n"
     ".        .\n"
     ".        .",
     ".baaaaaaa.\n"
     ".aaaaaaaa.\n"
     ".aaaaaaaa."},
    {"mode 4 under colour takes the second byte", "X\xFF\x70\x1C" "YZ\0", 4, 0, 0,
     ".XYZ     .\n"
     ".        .\n"
     ".        .",
     ".accaaaaa.\n"
     ".aaaaaaaa.\n"
     ".aaaaaaaa."},
    {"mode 4 under monochrome takes the first byte", "X\xFF\x70\x1C" "YZ\0", 4, 0, 1,
     ".XYZ     .\n"
     ".        .\n"
     ".        .",
     ".ammaaaaa.\n"
     ".aaaaaaaa.\n"
     ".aaaaaaaa."},
    {"mode 5 looks the index up in the attribute map", "\xFF\x0C" "R\0", 5, 0, 0,
     ".R       .\n"
     ".        .\n"
     ".        .",
     ".raaaaaaa.\n"
     ".aaaaaaaa.\n"
     ".aaaaaaaa."},
    {"mode 9 as mode 5, under monochrome", "\xFF\x0C" "R\0", 9, 0, 1,
     ".R       .\n"
     ".        .\n"
     ".        .",
     ".daaaaaaa.\n"
     ".aaaaaaaa.\n"
     ".aaaaaaaa."},
    // The rest of a line past the block's edge is never read, escapes included.
    {"an escape in the cut-off part of a line has no effect", "ABCDEFGH\xFF\x4F" "IJ\0KL\0", 3, 0, 0,
     ".ABCDEFGH.\n"
     ".KL      .\n"
     ".        .",
     ".aaaaaaaa.\n"
     ".aaaaaaaa.\n"
     ".aaaaaaaa."},
    {"an escape just before the edge still counts", "ABCDEFG\xFF\x4F" "HIJ\0KL\0", 3, 0, 0,
     ".ABCDEFGH.\n"
     ".KL      .\n"
     ".        .",
     ".aaaaaaab.\n"
     ".bbaaaaaa.\n"
     ".aaaaaaaa."},
    {"an escape cut short by the end of its line changes nothing", "AB\xFF\0CD\0", 3, 0, 0,
     ".AB      .\n"
     ".CD      .\n"
     ".        .",
     ".aaaaaaaa.\n"
     ".aaaaaaaa.\n"
     ".aaaaaaaa."},
};
// clang-format on

const std::map<uint8_t, char> COMPOSE_LEGEND = {{DOTS, '.'}, {0x2F, 'a'}, {0x4F, 'b'}, {0x70, 'm'},
                                                {0x1C, 'c'}, {0x0C, 'r'}, {0x07, 'd'}};

TEST(ComposeTexts, LaysTheLinesOutInTheBlock) {
    for (const ComposeCase& c : COMPOSE_CASES) {
        SCOPED_TRACE(c.name);
        TestPc pc;
        run_returning(pc, [&] {
            start({.mono = c.mono});
            paint_dots(pc);
            compose_texts({2, 3, 3, 8}, c.left_margin, ' ', 0x2F, c.text_mode, c.texts);
        });
        // The picture runs from column 2 to 11, one cell beyond the block on either side, so a row
        // that spills over sideways fails here.
        EXPECT_EQ(region_text(pc, 2, 2, 3, 10), c.shown);
        EXPECT_EQ(pc.attribute_picture(COMPOSE_LEGEND, 2, 2, 3, 10), c.attributes);
        // The rows directly above and below the block must still be dots, even when the list holds
        // more lines than the block has rows.
        EXPECT_EQ(region_text(pc, 1, 2, 1, 10), "..........");
        EXPECT_EQ(region_text(pc, 5, 2, 1, 10), "..........");
    }
}

TEST(ComposeTexts, FillZeroIsABlankAndAttributeZeroTheDefault) {
    TestPc pc;
    run_returning(pc, [&] {
        start();
        paint_dots(pc);
        // The block is one row of four. After "ab" the zero fill must give two spaces, and the
        // zero attribute must give 07h on all four cells, text and fill alike.
        compose_texts({0, 0, 1, 4}, 0, 0, 0, 0, "ab\0");
    });
    EXPECT_EQ(pc.cells_text(0, 0, 5), "ab  .");
    EXPECT_EQ(pc.attribute_picture({{DOTS, '.'}, {0x07, 'd'}}, 0, 0, 1, 5), "dddd.");
}

TEST(ComposeTexts, ABlockWithoutRowsOrColumnsDrawsNothing) {
    TestPc pc;
    run_returning(pc, [&] {
        start();
        paint_dots(pc);
        // The text is not empty, so an unchanged screen shows that the zero height or the zero
        // width alone stops the drawing.
        const ScreenImage before = snapshot(pc);
        compose_texts({2, 2, 0, 5}, 0, ' ', 0x2F, 0, "abc\0");
        compose_texts({2, 2, 5, 0}, 0, ' ', 0x2F, 0, "abc\0");
        EXPECT_EQ(snapshot(pc), before);
    });
}

// A block larger than the scratch buffer keeps the whole rows the buffer
// holds; nothing is written past the buffer.
TEST(ComposeTexts, ABlockLargerThanTheScratchBufferIsCutToWholeRows) {
    struct Case {
        uint16_t scratch_size;
        int rows_shown;  // of a 5 x 40 block, 80 bytes a row
    };
    // A row of 40 cells takes 80 bytes, so the rows shown are the size divided by 80, rounded down
    // and at most 5: 160 gives 2, 240 gives 3, and 64 cannot hold even one.
    const Case cases[] = {{4000, 5}, {160, 2}, {240, 3}, {64, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "scratch " << c.scratch_size);
        TestPc pc;
        run_returning(pc, [&] {
            start({.scratch_size = c.scratch_size});
            // The guard bytes are placed by this size, so the test stops here if start() did not
            // take it over.
            ASSERT_EQ(video_state.scratch_size, c.scratch_size);
            paint_dots(pc);
            uint8_t* after_scratch =
                pc.machine().memory() + linear(video_state.scratch_buffer) + c.scratch_size;
            // The guard begins at the first byte after the buffer, so even an overrun by one byte
            // changes it. It is filled before the block is composed and checked straight
            // afterwards.
            for (int i = 0; i < 256; ++i)
                after_scratch[i] = 0xA5;
            compose_texts({1, 0, 5, 40}, 0, ' ', 0x2F, 0,
                          "1\0"
                          "2\0"
                          "3\0"
                          "4\0"
                          "5\0");
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ(after_scratch[i], 0xA5) << i;
        });
        for (int row = 0; row < 5; ++row) {
            const bool shown = row < c.rows_shown;
            // Line n of the text is the digit n, so column 0 tells which line landed on the row.
            // Column 39 then shows that the row was put out to its full width; rows that did not
            // fit keep their dots.
            EXPECT_EQ(pc.character_at(1 + row, 0), shown ? '1' + row : '.') << row;
            EXPECT_EQ(pc.attribute_at(1 + row, 39), shown ? 0x2F : DOTS) << row;
        }
    }
}

TEST(ComposeTexts, NothingIsWrittenPastTheScreen) {
    TestPc pc;
    run_returning(pc, [&] {
        start();
        paint_dots(pc);
        // A segment times 16 is its linear address, and 25 rows of 80 two-byte cells make 4000
        // bytes, so this points just past the visible page.
        uint8_t* past = pc.machine().memory() + uint32_t{video_state.screen_segment} * 16 + 4000;
        for (int i = 0; i < 800; ++i)
            past[i] = 0xA5;
        // Rows 23 and 24 are on the screen; rows 25 and 26 would start at offsets 4000 and 4160,
        // inside the guarded bytes.
        compose_texts({23, 0, 4, 10}, 0, ' ', 0x2F, 0, "A\0B\0C\0D\0");  // two rows too many
        // Columns 75 to 79 hold 01234. Without the cut, 56789 would land at the start of row 6,
        // which is why that row is read back below.
        compose_texts({5, 75, 2, 10}, 0, ' ', 0x2F, 0, "0123456789\0");  // five columns too many
        for (int i = 0; i < 800; ++i)
            ASSERT_EQ(past[i], 0xA5) << i;
    });
    EXPECT_EQ(pc.cells_text(23, 0, 11), "A         .");
    EXPECT_EQ(pc.cells_text(24, 0, 11), "B         .");
    EXPECT_EQ(pc.cells_text(5, 74, 6), ".01234");
    EXPECT_EQ(pc.cells_text(6, 0, 2), "..") << "no wrap into the next row";
}

// ---- retrace waits on a CGA that shows snow ------------------------------------------------

TEST(Snow, OneRetraceWaitPerRunAndPerRow) {
    struct Case {
        const char* name;
        std::function<void()> draw;
        // One wait is expected for each run of cells written together. The frame costs 3 for the
        // top, 3 for the bottom and 1 for each side, 8 in all, although it is six rows high.
        uint32_t waits;
    };
    const Case cases[] = {
        {"a frame: three runs on top and bottom, one a side",
         [] {
             draw_box({2, 2, 6, 20}, FRAME_SINGLE, 0x1F, false);
         },
         8},
        {"a frame in characters only",
         [] {
             draw_box({2, 2, 6, 20}, FRAME_DOUBLE, 0x1F, true);
         },
         8},
        {"a separator: tee, run, tee", [] { draw_separator(4, 2, 20, FRAME_SINGLE, 0x1F, false); },
         3},
        {"a wide shadow: below, then each column",
         [] {
             draw_shadow({2, 2, 6, 20}, 0x00, 0x20);
         },
         3},
        {"a narrow shadow: characters, attributes, column",
         [] {
             draw_shadow({2, 2, 6, 20}, 0x08, 0);
         },
         3},
        {"saving seven rows", [] { push_window(2, 2, 7, 22); }, 7},
        {"a heading: its blanks and its text in one burst",
         [] {
             const WindowDef window = {.flags = WF_CENTER_HEADING};
             draw_heading(window, {3, 5, 2, 20}, 0x1F, "head");
         },
         1},
        {"a text block of four rows",
         [] {
             compose_texts({2, 2, 4, 20}, 0, ' ', 0x1F, 0, "x\0");
         },
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestPc pc;
        run_returning(pc, [&] {
            start({.snow = true});
            // The counter is read after start(), so waits spent on setting up are not charged to
            // the drawing.
            const uint32_t before = pc.machine().retrace_waits();
            c.draw();
            EXPECT_EQ(pc.machine().retrace_waits() - before, c.waits);
            EXPECT_TRUE(pc.machine().interrupts_enabled()) << "every masked burst unmasks";
        });
    }
}

// The drawing steps of a window take, with snow, one wait per saved row, per
// frame, separator and shadow run, two for the heading (blank the row, write
// the heading), one per interior row (blank it) and one per text block row
// (put it).  Opening composes the heading row and the whole interior (margins
// and block) off the screen instead: one wait for the heading and one per
// interior row, never more than those steps.
TEST(Snow, OpeningAWindowWaitsNoMoreThanItsDrawingSteps) {
    struct Case {
        const char* name;
        uint8_t mono;
        uint8_t height;
        uint8_t shadow_fill;
        const char* heading;
        uint8_t margin;
        const char* texts;
        // For the first case: 11 saved rows (10 and one of shadow), 8 for the frame, 3 for the
        // separator, 3 for the shadow, 2 for the heading, 6 interior rows and 4 text rows, 37 in
        // all. Under monochrome the shadow's 3 waits and its saved row drop out, which leaves 33.
        uint32_t drawing_steps;
        // The first case again: 11 + 8 + 3 + 3 stay as they are, the heading costs 1 and the 6
        // interior rows already contain the text, so 32.
        uint32_t waits;
    };
    // clang-format off
    const Case cases[] = {
        // name                                     mono h  fill  heading  margin texts       steps waits
        {"10 x 20, heading, wide shadow, margins 1", 0, 10, 0x20, "Head",  1,     "A\0B\0\0", 37,   32},
        {"the same under /L: no shadow",            1, 10, 0x20, "Head",  1,     "A\0B\0\0", 33,   28},
        {"narrow shadow, no heading, no margins",   0, 6,  0,    nullptr, 0,     "A\0B\0\0", 26,   22},
        {"heading, no texts",                       0, 10, 0x20, "Head",  0,     nullptr,     33,   32},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestPc pc;
        // The window holds pointers to this byte, so it has to outlive the call that opens the
        // window. Both pointers lead to the same value, so the monochrome case differs in its
        // shadow and not in its attribute.
        const uint8_t white = 0x1F;
        WindowDef window = {.left_column = 4,
                            .top_row = 3,
                            .height = c.height,
                            .width = 20,
                            .flags = WF_SHADOW,
                            .mono_attribute = &white,
                            .color_attribute = &white,
                            .left_margin = c.margin,
                            .right_margin = c.margin,
                            .top_margin = c.margin,
                            .bottom_margin = c.margin,
                            .texts = c.texts,
                            .heading = c.heading,
                            .shadow_fill = c.shadow_fill};
        run_returning(pc, [&] {
            start({.snow = true, .mono = c.mono});
            const uint32_t before = pc.machine().retrace_waits();
            ASSERT_TRUE(open_window(window));
            const uint32_t waits = pc.machine().retrace_waits() - before;
            EXPECT_EQ(waits, c.waits);
            EXPECT_LE(waits, c.drawing_steps);
        });
    }
}

TEST(Snow, RestoringAWindowWaitsOncePerRow) {
    TestPc pc;
    run_returning(pc, [&] {
        start({.snow = true});
        ASSERT_TRUE(push_window(2, 2, 7, 22));
        // Read after push_window, whose seven waits for saving the rows would otherwise be counted
        // along with the seven for putting them back.
        const uint32_t before = pc.machine().retrace_waits();
        ASSERT_TRUE(close_window());
        EXPECT_EQ(pc.machine().retrace_waits() - before, 7u);
    });
}

TEST(Snow, NoRetraceWaitWithoutSnow) {
    TestPc pc;
    run_returning(pc, [&] {
        start();
        const uint8_t white = 0x1F;
        WindowDef window = {.left_column = 2,
                            .top_row = 2,
                            .height = 8,
                            .width = 20,
                            .flags = WF_SHADOW,
                            .mono_attribute = &white,
                            .color_attribute = &white,
                            .texts = "text\0",
                            .heading = "head"};
        ASSERT_TRUE(open_window(window));
        ASSERT_TRUE(close_window());
        // The full count is compared, not a difference, so start() must not have waited either.
        // The window has a shadow, a heading and text so that opening and closing it goes through
        // the various drawing steps.
        EXPECT_EQ(pc.machine().retrace_waits(), 0u);
    });
}

}  // namespace
