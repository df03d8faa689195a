// The window stack: what push_window, open_window and close_window accept and
// refuse, what they record, and how the save area is used and given back.
#include <gtest/gtest.h>

#include "toolkit_fixture.h"

namespace {

using harness::TestPc;
using namespace toolkit_tests;

constexpr uint8_t WINDOW_COLOR = 0x1F;
constexpr uint8_t WINDOW_MONO = 0x70;

// Takes top before left and height before width, as push_window does, while the record's own
// fields come in another order. Flags, texts, heading and margins keep their defaults, so each
// test sets just what it is about.
WindowDef plain_window(uint8_t top, uint8_t left, uint8_t height, uint8_t width) {
    return WindowDef{.left_column = left,
                     .top_row = top,
                     .height = height,
                     .width = width,
                     .mono_attribute = &WINDOW_MONO,
                     .color_attribute = &WINDOW_COLOR};
}

// Width comes before height here, unlike in push_window's arguments, and top_entry fills the
// fields by position.
struct SavedRectangle {
    uint8_t top_row, left_column, width, height;
    uint16_t save_offset;
};

// Makes sense while a window is open: on an empty stack top_entry is 0 and names no entry.
SavedRectangle top_entry(TestPc& pc) {
    const uint16_t entry = stack_header(pc).top_entry;
    return {stack_byte(pc, entry + SAVED_TOP_ROW), stack_byte(pc, entry + SAVED_LEFT_COLUMN),
            stack_byte(pc, entry + SAVED_WIDTH), stack_byte(pc, entry + SAVED_HEIGHT),
            stack_word(pc, entry + SAVED_SAVE_OFFSET)};
}

TEST(WindowStack, PushRecordsTheRectangleAndCursorAndCloseGivesEverythingBack) {
    TestPc pc;
    run_returning(pc, [&] {
        start();
        const StackHeader empty = stack_header(pc);
        // Room for 8 windows, none open, the next entry at byte 12, the next saved cells at 92, no
        // top entry, and the block's end at 10240. The 92 is the 12 bytes of header plus 8 entries
        // of 10 bytes.
        EXPECT_EQ(empty, (StackHeader{8, 0, 12, 92, 0, 10240}));
        paint_dots(pc);
        set_cursor_position(cursor_position(5, 7));
        set_cursor_shape(0x0607);
        const ScreenImage before = snapshot(pc);

        ASSERT_TRUE(push_window(2, 3, 4, 10));
        // One entry is used, so the next one moves from 12 to 22, and 4 * 10 cells of two bytes
        // take 80 bytes of the save area. The top entry is now the one at 12.
        EXPECT_EQ(stack_header(pc), (StackHeader{8, 1, 22, 92 + 80, 12, 10240}));
        const SavedRectangle saved = top_entry(pc);
        EXPECT_EQ(saved.top_row, 2);
        EXPECT_EQ(saved.left_column, 3);
        EXPECT_EQ(saved.width, 10);
        EXPECT_EQ(saved.height, 4);
        EXPECT_EQ(saved.save_offset, 92);
        EXPECT_EQ(stack_word(pc, 12 + SAVED_CURSOR_POSITION), cursor_position(5, 7));
        EXPECT_EQ(stack_word(pc, 12 + SAVED_CURSOR_SHAPE), 0x0607);
        EXPECT_EQ(snapshot(pc), before) << "push_window draws nothing";

        // Whatever happens to the screen and the cursor meanwhile is undone.
        fill_area(0, 0, 25, 80, 'x', 0x4F);
        set_cursor_position(cursor_position(20, 70));
        hide_cursor();
        ASSERT_TRUE(close_window());
        ScreenImage after = snapshot(pc);
        // Only the saved rectangle comes back; the rest keeps the x's.
        for (int row = 0; row < 25; ++row) {
            for (int column = 0; column < 80; ++column) {
                // The rectangle pushed above: rows 2 to 5 and columns 3 to 12.
                const bool inside = row >= 2 && row < 6 && column >= 3 && column < 13;
                EXPECT_EQ(pc.character_at(row, column), inside ? '.' : 'x') << row << "," << column;
            }
        }
        EXPECT_EQ(after.cursor_position, cursor_position(5, 7));
        EXPECT_EQ(after.cursor_shape, 0x0607);
        // The whole header is compared, so the count, both next positions and the top entry of 0
        // have to be back as well.
        EXPECT_EQ(stack_header(pc), empty);
    });
}

TEST(WindowStack, CloseOnAnEmptyStackFailsAndTouchesNothing) {
    TestPc pc;
    run_returning(pc, [&] {
        start();
        paint_dots(pc);
        // With the cursor away from the corner, a close that wrongly set it would show up in the
        // snapshot.
        set_cursor_position(cursor_position(3, 4));
        const ScreenImage before = snapshot(pc);
        const StackHeader header = stack_header(pc);
        EXPECT_FALSE(close_window());
        EXPECT_EQ(snapshot(pc), before);
        EXPECT_EQ(stack_header(pc), header);
    });
}

TEST(WindowStack, TheNinthOfEightWindowsFailsAndLeavesTheScreenAsItWas) {
    TestPc pc;
    run_returning(pc, [&] {
        start();
        paint_dots(pc);
        WindowDef windows[9];
        for (int i = 0; i < 9; ++i) {
            // Each window lies one row down and two columns right of the last, so they overlap.
            // The ninth would cover rows 8 to 12 and columns 16 to 27, well on the screen, and
            // eight saves of 120 bytes use 960 of the 10148 available. That leaves the number of
            // windows as the reason for the refusal.
            windows[i] = plain_window(static_cast<uint8_t>(i), static_cast<uint8_t>(2 * i), 5, 12);
        }
        for (int i = 0; i < 8; ++i)
            ASSERT_TRUE(open_window(windows[i])) << i;
        const ScreenImage before = snapshot(pc);
        const StackHeader header = stack_header(pc);
        EXPECT_EQ(header.count, 8);
        EXPECT_FALSE(open_window(windows[8]));
        // A single cell would fit on the screen and in the save area, so push_window has to check
        // the count too.
        EXPECT_FALSE(push_window(20, 0, 1, 1));
        EXPECT_EQ(snapshot(pc), before);
        EXPECT_EQ(stack_header(pc), header);
        // The refused record was not touched either.
        EXPECT_EQ(windows[8].attribute, 0);
        for (int i = 0; i < 8; ++i)
            ASSERT_TRUE(close_window());
        EXPECT_FALSE(close_window());
    });
}

// Rectangles at the screen's edges and without cells; every refusal leaves
// the stack and the screen alone.
TEST(WindowStack, PushAcceptsWhatFitsOnTheScreenAndHasCells) {
    // pushed is true when top + height is at most 25, left + width is at most 80 and neither size
    // is 0. The last cell, 24 + 1 and 79 + 1, just meets this.
    struct Case {
        uint8_t top, left, height, width;
        bool pushed;
    };
    // clang-format off
    const Case cases[] = {
        { 0,  0, 25, 80, true},   // the whole screen
        {24, 79,  1,  1, true},   // the last cell
        { 0,  0, 26, 80, false},  // one row past the bottom
        { 0,  0, 25, 81, false},  // one column past the right edge
        {24, 79,  2,  1, false},
        {24, 79,  1,  2, false},
        {25,  0,  1,  1, false},  // below the screen
        { 0,  0,  0,  5, false},  // no rows
        { 3,  3,  5,  0, false},  // no columns
        {25, 80,  0,  0, false},  // on the edge, empty
    };
    // clang-format on
    for (const Case& c : cases) {
        // The braces turn each uint8_t into an int; streamed as it is, it would print as a
        // character.
        SCOPED_TRACE(::testing::Message() << int{c.top} << "," << int{c.left} << " "
                                          << int{c.height} << "x" << int{c.width});
        TestPc pc;
        run_returning(pc, [&] {
            start();
            paint_dots(pc);
            const ScreenImage before = snapshot(pc);
            const StackHeader header = stack_header(pc);
            EXPECT_EQ(push_window(c.top, c.left, c.height, c.width), c.pushed);
            // Holds for accepted pushes too, since a push saves cells without drawing.
            EXPECT_EQ(snapshot(pc), before);
            if (c.pushed) {
                // Two bytes a cell, so the whole screen moves next_data on by 25 * 80 * 2 = 4000.
                EXPECT_EQ(stack_header(pc).next_data, header.next_data + c.height * c.width * 2);
            } else {
                EXPECT_EQ(stack_header(pc), header);
            }
        });
    }
}

TEST(WindowStack, TheSaveAreaHoldsExactlyWhatIsLeftOfTheBlock) {
    // 10 paragraphs for 8 entries: the save area runs from byte 92 to byte 160, 68 bytes.
    struct Case {
        const char* name;
        std::vector<std::pair<uint8_t, bool>> pushes;  // (width of a one-row rectangle, pushed)
    };
    // The pushes of one case run in turn on the same stack. 68 bytes hold 34 cells: widths 20 and
    // 14 take 40 + 28 and leave nothing, while 35 would need 70. The accepted push after a refused
    // one shows that the refusal used up no space.
    const Case cases[] = {
        {"exactly full", {{34, true}, {1, false}}},
        {"one cell too many", {{35, false}, {34, true}}},
        {"filled in steps", {{20, true}, {14, true}, {1, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestPc pc;
        run_returning(pc, [&] {
            start({.stack_paragraphs = 10});
            // 10 paragraphs of 16 bytes.
            ASSERT_EQ(stack_header(pc).block_end, 160);
            for (auto [width, pushed] : c.pushes) {
                const StackHeader header = stack_header(pc);
                EXPECT_EQ(push_window(0, 0, 1, width), pushed) << int{width};
                if (!pushed) {
                    EXPECT_EQ(stack_header(pc), header);
                }
            }
        });
    }
}

TEST(WindowStack, AFullSixtyFourKilobyteBlockCountsItsFreeSpaceModulo65536) {
    TestPc pc;
    run_returning(pc, [&] {
        // 4096 * 16 is 65536, one more than 16 bits can hold, so the end is kept as 0. The free
        // space still comes out right in wrapping subtraction: 0 - 92 gives 65444. Comparing
        // next_data directly with an end of 0 would refuse the very first push.
        start({.stack_paragraphs = 4096});
        ASSERT_EQ(stack_header(pc).block_end, 0);  // 65536 kept to 16 bits
        for (int i = 0; i < 8; ++i)
            ASSERT_TRUE(push_window(0, 0, 25, 80)) << i;
        // 92 + 32000 is 32092, so the eight entries run out long before the space does.
        EXPECT_EQ(stack_header(pc).next_data, 92 + 8 * 4000);
    });
}

TEST(WindowStack, AClosedWindowsPartOfTheSaveAreaIsUsedAgain) {
    TestPc pc;
    run_returning(pc, [&] {
        start();
        WindowDef first = plain_window(1, 1, 6, 20);
        WindowDef second = plain_window(3, 5, 8, 30);
        WindowDef third = plain_window(10, 40, 4, 10);
        ASSERT_TRUE(open_window(first));
        const StackHeader after_first = stack_header(pc);
        ASSERT_TRUE(open_window(second));
        // The first window's 6 * 20 cells take 240 bytes from 92 on, so the second one's cells
        // start at 332.
        const uint16_t second_offset = top_entry(pc).save_offset;
        const uint16_t second_entry = stack_header(pc).top_entry;
        ASSERT_TRUE(close_window());
        EXPECT_EQ(stack_header(pc), after_first);
        ASSERT_TRUE(open_window(third));
        // The third window gets both the entry and the start of the saved cells that the closed
        // second one had. It is smaller, so next_data ends at 332 + 80 = 412 and not at the second
        // window's 812.
        EXPECT_EQ(top_entry(pc).save_offset, second_offset);
        EXPECT_EQ(stack_header(pc).top_entry, second_entry);
        EXPECT_EQ(stack_header(pc).next_data, second_offset + 4 * 10 * 2);
    });
}

// The shadow's cells are saved with the window only when the shadow is drawn,
// which is only under colour attributes.
TEST(WindowStack, TheShadowMarginIsSavedOnlyUnderColorAttributes) {
    // The shadow counts when the window is checked against the screen: with a wide one, 14 + 11 is
    // 25 and 58 + 22 is 80, the furthest that fits. One step further the window is refused, not
    // opened without its shadow.
    struct Case {
        uint8_t mono;
        uint8_t top, left, shadow_fill;
        bool opened;
        uint8_t saved_height, saved_width;  // of the 10 x 20 window
    };
    // clang-format off
    const Case cases[] = {
        {0,  2,  3, 0x20, true,  11, 22},  // wide shadow: one row, two columns
        {0,  2,  3, 0x00, true,  11, 21},  // narrow shadow: one row, one column
        {1,  2,  3, 0x20, true,  10, 20},  // monochrome: no shadow, no margin
        {0, 14, 58, 0x20, true,  11, 22},  // the shadow ends on the last row and column
        {0, 14, 59, 0x20, false,  0,  0},  // one column past the right edge
        {0, 15, 58, 0x20, false,  0,  0},  // one row past the bottom
        {0, 14, 59, 0x00, true,  11, 21},  // a narrow shadow is one column narrower
        {1, 15, 60, 0x20, true,  10, 20},  // monochrome: the window alone fits
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mono " << int{c.mono} << " at " << int{c.top} << ","
                                          << int{c.left} << " fill " << int{c.shadow_fill});
        TestPc pc;
        run_returning(pc, [&] {
            start({.mono = c.mono});
            paint_dots(pc);
            const ScreenImage before = snapshot(pc);
            // The saved sizes in the table are worked out from this 10 x 20, so the two have to
            // change together.
            WindowDef window = plain_window(c.top, c.left, 10, 20);
            window.flags = WF_SHADOW;
            window.shadow_fill = c.shadow_fill;
            ASSERT_EQ(open_window(window), c.opened);
            if (!c.opened) {
                EXPECT_EQ(snapshot(pc), before);
                EXPECT_EQ(stack_header(pc).count, 0);
                // Leaves the lambda for this case; the loop goes on with the next one.
                return;
            }
            const SavedRectangle saved = top_entry(pc);
            EXPECT_EQ(saved.top_row, c.top);
            EXPECT_EQ(saved.left_column, c.left);
            EXPECT_EQ(saved.height, c.saved_height);
            EXPECT_EQ(saved.width, c.saved_width);
            ASSERT_TRUE(close_window());
            // Compares the whole screen, so the shadow's cells must come back along with the
            // window's own.
            EXPECT_EQ(snapshot(pc), before);
        });
    }
}

// Windows too small for their heading and their margins are refused whole.
TEST(WindowStack, WindowsTooSmallForHeadingOrMarginsAreRefusedUntouched) {
    // A framed window with a heading needs 5 rows: two of frame, the heading, the separator and
    // one for text. Without a frame 3 are enough. The margins come off what is left, and at least
    // one row and one column must remain: 7 rows less the frame are 5, so margins of 2 and 2 leave
    // one row, and 3 and 2 leave none.
    struct Case {
        const char* name;
        uint8_t height, width, flags;
        bool heading, texts;
        uint8_t top_margin, bottom_margin, left_margin, right_margin;
        bool opened;
    };
    // clang-format off
    const Case cases[] = {
        {"frame and heading, 5 rows",        5, 10, 0,           true,  true,  0, 0, 0, 0, true},
        {"frame and heading, 4 rows",        4, 10, 0,           true,  false, 0, 0, 0, 0, false},
        {"heading, no frame, 3 rows",        3, 10, WF_NO_FRAME, true,  true,  0, 0, 0, 0, true},
        {"heading, no frame, 2 rows",        2, 10, WF_NO_FRAME, true,  false, 0, 0, 0, 0, false},
        {"too narrow for a frame, 2 rows",   2,  2, 0,           true,  false, 0, 0, 0, 0, false},
        {"margins leave one row",            7, 10, 0,           false, true,  2, 2, 0, 0, true},
        {"margins leave no row",             7, 10, 0,           false, true,  3, 2, 0, 0, false},
        {"right margin leaves one column",   5, 10, 0,           false, true,  0, 0, 0, 7, true},
        {"right margin leaves no column",    5, 10, 0,           false, true,  0, 0, 0, 8, false},
        {"left margin too wide is ignored",  5, 10, 0,           false, true,  0, 0, 9, 0, true},
        {"margins without texts are free",   5, 10, 0,           false, false, 9, 9, 9, 9, true},
        {"heading and margins, one row",     7, 10, 0,           true,  true,  1, 1, 0, 0, true},
        {"heading and margins, no row",      6, 10, 0,           true,  true,  1, 1, 0, 0, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestPc pc;
        run_returning(pc, [&] {
            start();
            paint_dots(pc);
            const ScreenImage before = snapshot(pc);
            const StackHeader header = stack_header(pc);
            WindowDef window = plain_window(2, 2, c.height, c.width);
            window.flags = c.flags;
            window.heading = c.heading ? "Head" : nullptr;
            // The literal's own closing zero follows the written one and ends a list of one text.
            window.texts = c.texts ? "Line\0" : nullptr;
            window.top_margin = c.top_margin;
            window.bottom_margin = c.bottom_margin;
            window.left_margin = c.left_margin;
            window.right_margin = c.right_margin;
            EXPECT_EQ(open_window(window), c.opened);
            if (!c.opened) {
                EXPECT_EQ(snapshot(pc), before);
                EXPECT_EQ(stack_header(pc), header);
                return;
            }
            // An accepted window shows its text, or at least its own attribute.
            if (c.texts) {
                // Looks for a single letter because a right margin of 7 leaves one column of the 8
                // inside the frame, where just the L of Line shows. The heading has no capital L
                // that could match in its place.
                EXPECT_NE(region_text(pc, 2, 2, c.height, c.width).find("L"), std::string::npos);
            }
            // The lower right cell is the frame's corner, or part of the last text row when there
            // is no frame, so finding the attribute there shows that drawing reached the far end.
            EXPECT_EQ(pc.attribute_at(2 + c.height - 1, 2 + c.width - 1), WINDOW_COLOR);
        });
    }
}

// The record's attribute references are followed at each open.
TEST(WindowStack, TheAttributeIsTakenAfreshAtEachOpen) {
    // Of the mono values tried, 1 selects the monochrome attribute, while 0 and 2 select the
    // colour one.
    struct Case {
        uint8_t mono;
        uint8_t expected_attribute;
        uint16_t opened_in_color;
    };
    const Case cases[] = {{0, WINDOW_COLOR, 1}, {1, WINDOW_MONO, 0}, {2, WINDOW_COLOR, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mono_attributes " << int{c.mono});
        TestPc pc;
        run_returning(pc, [&] {
            start({.mono = c.mono});
            WindowDef window = plain_window(4, 4, 5, 12);
            ASSERT_TRUE(open_window(window));
            // Opening writes its results into the caller's record: the attribute it used and
            // whether that was the colour one.
            EXPECT_EQ(window.attribute, c.expected_attribute);
            EXPECT_EQ(window.opened_in_color, c.opened_in_color);
            // Row 6, column 8 lies inside the 5 x 12 window placed at row 4, column 4.
            EXPECT_EQ(pc.attribute_at(6, 8), c.expected_attribute);
            ASSERT_TRUE(close_window());

            uint8_t changed = 0x4E;
            // Just the reference in use is redirected. The record still holds the attribute from
            // the first open, so 0x4E appears below only if the second open follows the reference
            // again.
            if (c.mono == 1) {
                window.mono_attribute = &changed;
            } else {
                window.color_attribute = &changed;
            }
            ASSERT_TRUE(open_window(window));
            EXPECT_EQ(window.attribute, 0x4E);
            EXPECT_EQ(pc.attribute_at(6, 8), 0x4E);
        });
    }
}

}  // namespace
