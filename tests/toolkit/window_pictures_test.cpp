// Whole windows as open_window draws them, against literal pictures, and the
// cost of drawing them in writes to video memory.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "toolkit_fixture.h"

namespace {

using harness::TestPc;
using namespace toolkit_tests;

// Attribute of the cells that paint_dots lays down, shown as a dot wherever nothing was redrawn.
// It differs from WHITE_ON_BLUE in the low four bits alone, so the two need separate letters to be
// told apart.
constexpr uint8_t DOTS = 0x1E;
constexpr uint8_t WHITE_ON_BLUE = 0x1F;
constexpr uint8_t BLACK_ON_GREY = 0x70;
constexpr uint8_t DARK_GREY = 0x08;

// Maps attribute bytes to picture letters, so the keys have to stay distinct. The last key keeps
// the dots' background and takes a dark grey foreground: 0x1E & 0xF0 is 0x10, and with 0x08 that
// makes 0x18.
const std::map<uint8_t, char> LEGEND = {{DOTS, '.'},          {WHITE_ON_BLUE, 'w'},
                                        {BLACK_ON_GREY, 'm'}, {0x00, 's'},
                                        {DARK_GREY, 'g'},     {(DOTS & 0xF0) | DARK_GREY, 'h'}};

// A framed menu-like window: centred heading, three lines, a left margin, a wide shadow.
WindowDef headed_window() {
    // The record points at the attribute constants, which have static storage and so outlive this
    // call. The texts are strings laid end to end; the literal's own closing zero adds the empty
    // string that ends the list. Seven rows are just enough: two of frame, the heading, the
    // separator and three lines.
    return WindowDef{.left_column = 2,
                     .top_row = 1,
                     .height = 7,
                     .width = 16,
                     .frame_style = FRAME_SINGLE,
                     .flags = WF_SHADOW | WF_CENTER_HEADING,
                     .mono_attribute = &BLACK_ON_GREY,
                     .color_attribute = &WHITE_ON_BLUE,
                     .left_margin = 1,
                     .texts = "One\0Two\0Three\0",
                     .heading = "Title",
                     .shadow_fill = 0x20};
}

TEST(WindowPicture, FramedWithHeadingTextsAndWideShadowInColor) {
    TestPc pc;
    WindowDef window = headed_window();
    // An ASSERT inside the lambda leaves the lambda, not the test, so the pictures below are
    // compared even when the open was refused.
    run_returning(pc, [&] {
        start();
        paint_dots(pc);
        ASSERT_TRUE(open_window(window));
    });
    // The heading is centred in the 14 interior columns: five letters leave nine blanks, four
    // before and five after. The wide shadow blanks the dots it covers, its fill being 0x20.
    EXPECT_EQ(region_text(pc, 0, 0, 10, 22),
              "......................\n"
              "..┌──────────────┐....\n"
              "..│    Title     │  ..\n"
              "..├──────────────┤  ..\n"
              "..│ One          │  ..\n"
              "..│ Two          │  ..\n"
              "..│ Three        │  ..\n"
              "..└──────────────┘  ..\n"
              "....                ..\n"
              "......................");
    // The shadow lies one row down and two columns right: columns 18 and 19 from row 2, then
    // columns 4 to 19 of row 8. The record sets no shadow_attribute, and the shadow comes out as
    // 0x00.
    EXPECT_EQ(pc.attribute_picture(LEGEND, 0, 0, 10, 22),
              "......................\n"
              "..wwwwwwwwwwwwwwww....\n"
              "..wwwwwwwwwwwwwwwwss..\n"
              "..wwwwwwwwwwwwwwwwss..\n"
              "..wwwwwwwwwwwwwwwwss..\n"
              "..wwwwwwwwwwwwwwwwss..\n"
              "..wwwwwwwwwwwwwwwwss..\n"
              "..wwwwwwwwwwwwwwwwss..\n"
              "....ssssssssssssssss..\n"
              "......................");
}

TEST(WindowPicture, TheSameWindowInMonochromeHasNoShadow) {
    TestPc pc;
    WindowDef window = headed_window();
    run_returning(pc, [&] {
        // The record still carries WF_SHADOW; the monochrome start suppresses the shadow and
        // selects mono_attribute.
        start({.mono = 1});
        paint_dots(pc);
        ASSERT_TRUE(open_window(window));
    });
    EXPECT_EQ(region_text(pc, 0, 0, 10, 22),
              "......................\n"
              "..┌──────────────┐....\n"
              "..│    Title     │....\n"
              "..├──────────────┤....\n"
              "..│ One          │....\n"
              "..│ Two          │....\n"
              "..│ Three        │....\n"
              "..└──────────────┘....\n"
              "......................\n"
              "......................");
    // Starts at column 7, inside the window, so the window's columns 7 to 17 give eleven m's.
    EXPECT_EQ(pc.attribute_picture(LEGEND, 0, 7, 10, 22 - 7),
              "...............\n"
              "mmmmmmmmmmm....\n"
              "mmmmmmmmmmm....\n"
              "mmmmmmmmmmm....\n"
              "mmmmmmmmmmm....\n"
              "mmmmmmmmmmm....\n"
              "mmmmmmmmmmm....\n"
              "mmmmmmmmmmm....\n"
              "...............\n"
              "...............");
}

// Double frame in characters only, every margin, a narrow shadow, a heading
// too long for the interior and a line too long for the block.
TEST(WindowPicture, MarginsNarrowShadowAndCutTexts) {
    TestPc pc;
    // Twelve columns less the frame leave 10, so the heading is cut to ten characters and starts
    // at the left edge despite the centring flag. Margins of 2 and 1 leave 7 columns for the
    // lines, hence abcdefg. Of the six rows under the separator the margins take two, and the
    // three lines fill three of the other four.
    WindowDef window = {.left_column = 1,
                        .top_row = 1,
                        .height = 10,
                        .width = 12,
                        .frame_style = FRAME_DOUBLE | FRAME_CHARS_ONLY_STYLE_BIT,
                        .flags = WF_SHADOW | WF_CENTER_HEADING,
                        .mono_attribute = &BLACK_ON_GREY,
                        .color_attribute = &WHITE_ON_BLUE,
                        .left_margin = 2,
                        .right_margin = 1,
                        .top_margin = 1,
                        .bottom_margin = 1,
                        .texts = "abcdefghijk\0xy\0z\0",
                        .heading = "A long heading",
                        .shadow_attribute = &DARK_GREY,
                        .shadow_fill = 0};
    run_returning(pc, [&] {
        start();
        paint_dots(pc);
        ASSERT_TRUE(open_window(window));
    });
    // A shadow_fill of 0 gives the narrow shadow: full blocks in one column at the right, and
    // upper half blocks below. A half block leaves the lower half of its cell showing the
    // background, which is why that row's attributes keep theirs.
    EXPECT_EQ(region_text(pc, 0, 0, 13, 15),
              "...............\n"
              ".╔══════════╗..\n"
              ".║A long hea║█.\n"
              ".╠══════════╣█.\n"
              ".║          ║█.\n"
              ".║  abcdefg ║█.\n"
              ".║  xy      ║█.\n"
              ".║  z       ║█.\n"
              ".║          ║█.\n"
              ".║          ║█.\n"
              ".╚══════════╝█.\n"
              "..▀▀▀▀▀▀▀▀▀▀▀▀.\n"
              "...............");
    // The frame kept the dots' attribute; the half blocks kept their blue background.
    EXPECT_EQ(pc.attribute_picture(LEGEND, 0, 0, 13, 15),
              "...............\n"
              "...............\n"
              "..wwwwwwwwww.g.\n"
              ".............g.\n"
              "..wwwwwwwwww.g.\n"
              "..wwwwwwwwww.g.\n"
              "..wwwwwwwwww.g.\n"
              "..wwwwwwwwww.g.\n"
              "..wwwwwwwwww.g.\n"
              "..wwwwwwwwww.g.\n"
              ".............g.\n"
              "..hhhhhhhhhhhh.\n"
              "...............");
}

// Without a frame the heading's second row is skipped and keeps the screen.
TEST(WindowPicture, UnframedHeadingSkipsTheSeparatorRow) {
    TestPc pc;
    // Without a frame the heading sits on the window's first row, row 2, and the texts begin on
    // row 4. The last row has no text and is still cleared to the window's attribute.
    WindowDef window = {.left_column = 3,
                        .top_row = 2,
                        .height = 5,
                        .width = 8,
                        .flags = WF_NO_FRAME | WF_SHADOW,
                        .mono_attribute = &BLACK_ON_GREY,
                        .color_attribute = &WHITE_ON_BLUE,
                        .texts = "line\0two\0",
                        .heading = "Head",
                        .shadow_fill = 0x20};
    run_returning(pc, [&] {
        start();
        paint_dots(pc);
        ASSERT_TRUE(open_window(window));
        // The 10 is the width of 8 plus two columns for a wide shadow, although the pictures below
        // show that no shadow is drawn.
        EXPECT_EQ(stack_byte(pc, stack_header(pc).top_entry + SAVED_WIDTH), 10)
            << "the shadow margin is saved even without a frame";
    });
    EXPECT_EQ(region_text(pc, 1, 2, 7, 12),
              "............\n"
              ".Head    ...\n"
              "............\n"
              ".line    ...\n"
              ".two     ...\n"
              ".        ...\n"
              "............");
    EXPECT_EQ(pc.attribute_picture(LEGEND, 1, 2, 7, 12),
              "............\n"
              ".wwwwwwww...\n"
              "............\n"
              ".wwwwwwww...\n"
              ".wwwwwwww...\n"
              ".wwwwwwww...\n"
              "............");
}

// ---- cost in video writes -------------------------------------------------------------

// Opening writes each cell's character and attribute once; only the two frame
// cells under the separator's tees are written twice, frame first.
TEST(WindowCost, OpeningWritesEachCellOnce) {
    struct Case {
        const char* name;
        uint8_t mono;
        uint8_t frame_style;
        uint8_t shadow_fill;
    };
    const Case cases[] = {
        {"colour, wide shadow", 0, FRAME_SINGLE, 0x20},
        {"colour, narrow shadow", 0, FRAME_SINGLE, 0},
        {"monochrome", 1, FRAME_SINGLE, 0x20},
        {"frame in characters only", 0, FRAME_SINGLE | FRAME_CHARS_ONLY_STYLE_BIT, 0x20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestPc pc;
        // Frame and margins leave 30 - 2 - 2 - 3 = 23 columns for text, so the second line is cut.
        // Cells with text are expected to count the same as blank ones, so clearing the block
        // first and writing the text over it would fail.
        WindowDef window = {.left_column = 10,
                            .top_row = 3,
                            .height = 12,
                            .width = 30,
                            .frame_style = c.frame_style,
                            .flags = WF_SHADOW | WF_CENTER_HEADING,
                            .mono_attribute = &BLACK_ON_GREY,
                            .color_attribute = &WHITE_ON_BLUE,
                            .left_margin = 2,
                            .right_margin = 3,
                            .top_margin = 1,
                            .bottom_margin = 2,
                            .texts = "First line\0Second line, long enough to be cut\0\0",
                            .heading = "Heading",
                            .shadow_fill = c.shadow_fill};
        run_returning(pc, [&] {
            start({.mono = c.mono});
            paint_dots(pc);
            // Has to follow paint_dots, whose own writes to the page would be counted otherwise.
            pc.machine().reset_video_records();
            ASSERT_TRUE(open_window(window));
            const std::vector<uint32_t> counts = page_write_counts(pc);
            const bool shadow = c.mono == 0;
            const bool chars_only = (c.frame_style & FRAME_CHARS_ONLY_STYLE_BIT) != 0;
            int wrong = 0;
            for (int row = 0; row < 25; ++row) {
                for (int column = 0; column < 80; ++column) {
                    const bool in_window = row >= 3 && row < 15 && column >= 10 && column < 40;
                    // Row 5 is the separator, under the heading on row 4; the other rows and
                    // columns are the window's outer edges.
                    const bool frame = in_window && (row == 3 || row == 14 || row == 5 ||
                                                     column == 10 || column == 39);
                    const bool tee = row == 5 && (column == 10 || column == 39);
                    const int shadow_right = c.shadow_fill != 0 ? 41 : 40;
                    // The bottom part is shifted by the shadow's width, so it has 30 cells either
                    // way: columns 12 to 41 or 11 to 40. The side part starts at row 4, one below
                    // the window's top.
                    const bool in_shadow =
                        shadow &&
                        ((row == 15 && column >= (c.shadow_fill != 0 ? 12 : 11) &&
                          column <= shadow_right) ||
                         (row >= 4 && row <= 14 && column >= 40 && column <= shadow_right));
                    // Cells outside both are expected at 0, so a stray write fails too.
                    uint32_t character = in_window || in_shadow ? 1 : 0;
                    uint32_t attribute = character;
                    if (tee) character = attribute = 2;
                    // Has to come after the tee rule: with a frame in characters only, a tee
                    // expects two character writes and no attribute write.
                    if (frame && chars_only) attribute = 0;
                    // Two bytes a cell, character first, and 160 bytes a row: the tee at row 5,
                    // column 10 has its character at 820 and its attribute at 821.
                    const int at = row * 160 + column * 2;
                    if (counts[at] != character || counts[at + 1] != attribute) {
                        // Five cells are reported in detail at most; the count goes on for the
                        // check after the loops.
                        if (++wrong <= 5) {
                            ADD_FAILURE()
                                << row << "," << column << " written " << counts[at] << "/"
                                << counts[at + 1] << ", expected " << character << "/" << attribute;
                        }
                    }
                }
            }
            EXPECT_EQ(wrong, 0);
        });
    }
}

}  // namespace
