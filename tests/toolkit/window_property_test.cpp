// Random nested windows: whatever is opened, closing it puts every cell of
// the screen and the cursor back exactly; nothing is drawn outside the saved
// rectangle; a refused window changes nothing.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "toolkit_fixture.h"

namespace {

using harness::TestPc;
using namespace toolkit_tests;

// Storage that outlives an open window: its record, its texts and the bytes
// its references name.
struct RandomWindow {
    // The record refers to the strings and attribute bytes stored beside it, so a copied
    // RandomWindow would still point into the original.
    WindowDef window;
    std::string texts;
    std::string heading;
    uint8_t mono_attribute;
    uint8_t color_attribute;
    uint8_t shadow_attribute;
};

// Every draw comes from one generator, so a seed repeats a whole run as long as the calls keep
// their order. Adding or removing a draw changes the windows that follow under the same seed.
class WindowMaker {
public:
    explicit WindowMaker(uint32_t seed) : random_(seed) {}

    // Needs n of at least 1, because the range runs from 0 to n - 1. That is why make adds 1 to a
    // slack that may be 0.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    bool chance(int percent) { return below(100) < percent; }
    uint8_t any_byte() { return static_cast<uint8_t>(below(256)); }

    void make(RandomWindow& made) {
        WindowDef& w = made.window;
        w = WindowDef{};
        w.height = static_cast<uint8_t>(1 + below(chance(20) ? 25 : 12));
        w.width = static_cast<uint8_t>(1 + below(chance(20) ? 80 : 40));
        // Now and then one cell past the screen, to be refused.
        const int slack_rows = 25 - w.height + (chance(10) ? 1 : 0);
        const int slack_columns = 80 - w.width + (chance(10) ? 1 : 0);
        // A window 20 rows high has a slack of 5, so top_row is 0 to 5 and the last choice ends on
        // row 24. With the extra row it can be 6, which runs off the screen. The shadow is not
        // allowed for here, so its margin can lead to a refusal as well.
        w.top_row = static_cast<uint8_t>(below(slack_rows + 1));
        w.left_column = static_cast<uint8_t>(below(slack_columns + 1));
        w.frame_style =
            static_cast<uint8_t>(below(8) | (chance(20) ? FRAME_CHARS_ONLY_STYLE_BIT : 0));
        w.flags = 0;
        if (chance(50)) w.flags |= WF_SHADOW;
        if (chance(15)) w.flags |= WF_FRAME_CHARS_ONLY;
        if (chance(20)) w.flags |= WF_NO_FRAME;
        if (chance(50)) w.flags |= WF_CENTER_HEADING;
        made.mono_attribute = any_byte();
        made.color_attribute = any_byte();
        made.shadow_attribute = any_byte();
        w.mono_attribute = &made.mono_attribute;
        w.color_attribute = &made.color_attribute;
        w.shadow_attribute = chance(70) ? &made.shadow_attribute : nullptr;
        w.shadow_fill = chance(50) ? 0x20 : (chance(50) ? 0 : any_byte());
        // The margins are drawn without regard to the window's size, so a small window with texts
        // may have no room left and be refused.
        w.left_margin = static_cast<uint8_t>(below(4));
        w.right_margin = static_cast<uint8_t>(below(4));
        w.top_margin = static_cast<uint8_t>(below(3));
        w.bottom_margin = static_cast<uint8_t>(below(3));
        w.text_mode = static_cast<uint8_t>(below(7));

        made.heading.clear();
        for (int i = below(chance(20) ? 90 : 15); i > 0; --i) {
            made.heading += static_cast<char>(' ' + below(95));
        }
        // The pointer is taken once the string is finished, since appending may move its storage.
        // A heading that is not null may still be empty.
        w.heading = chance(50) ? made.heading.c_str() : nullptr;

        made.texts.clear();
        const int lines = below(8);
        for (int line = 0; line < lines; ++line) {
            const int length = 1 + below(chance(20) ? 90 : 20);
            for (int i = 0; i < length; ++i) {
                // Any byte but the terminator, escapes included.
                uint8_t byte = chance(8) ? 0xFF : static_cast<uint8_t>(1 + below(255));
                made.texts += static_cast<char>(byte);
            }
            made.texts += '\0';
        }
        // This zero is the empty string that ends the list. With no lines it is the whole list,
        // and texts is then either that empty list or null.
        made.texts += '\0';
        w.texts = lines > 0 || chance(50) ? made.texts.c_str() : nullptr;
    }

    void random_screen(TestPc& pc) {
        for (int row = 0; row < 25; ++row) {
            for (int column = 0; column < 80; ++column)
                paint(pc, row, column, any_byte(), any_byte());
        }
    }

    void random_cursor() {
        set_cursor_position(
            cursor_position(static_cast<uint8_t>(below(25)), static_cast<uint8_t>(below(80))));
        const CursorShape shapes[] = {0x0607, 0x0007, HIDDEN_CURSOR_SHAPE, 0x0C0D, 0x0305};
        set_cursor_shape(shapes[below(5)]);
    }

private:
    std::mt19937 random_;
};

// saved_area fills this by position, and with four ints a changed field order would still compile.
struct SavedArea {
    int top, left, height, width;
};

// Needs an open window, since it reads the entry that top_entry names.
SavedArea saved_area(TestPc& pc) {
    const uint16_t entry = stack_header(pc).top_entry;
    return {stack_byte(pc, entry + SAVED_TOP_ROW), stack_byte(pc, entry + SAVED_LEFT_COLUMN),
            stack_byte(pc, entry + SAVED_HEIGHT), stack_byte(pc, entry + SAVED_WIDTH)};
}

bool same_outside(const ScreenImage& a, const ScreenImage& b, const SavedArea& area) {
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            const bool inside = row >= area.top && row < area.top + area.height &&
                                column >= area.left && column < area.left + area.width;
            const int i = row * 160 + column * 2;
            if (!inside && (a.cells[i] != b.cells[i] || a.cells[i + 1] != b.cells[i + 1])) {
                return false;
            }
        }
    }
    return true;
}

// Keeps its own stack of screens beside the window stack: under gets the snapshot from before each
// successful open, and each close is compared with the latest one.
void exercise(uint32_t seed, const StartOptions& options) {
    TestPc pc;
    WindowMaker maker(seed);
    run_returning(pc, [&] {
        start(options);
        maker.random_screen(pc);
        maker.random_cursor();
        const ScreenImage initial = snapshot(pc);

        std::array<RandomWindow, 9> windows;  // one a depth, the refused ninth included
        std::vector<ScreenImage> under;       // what each open window covered
        int opened = 0;
        for (int step = 0; step < 80; ++step) {
            // With nothing open the step has to open. At a depth of 8 it may still try, which is
            // how a ninth window comes to be refused.
            const bool open = under.empty() || (under.size() < 9 && maker.chance(55));
            if (open) {
                // The slot goes by depth, so a new record replaces one that was closed or refused
                // and leaves those of the open windows alone.
                RandomWindow& made = windows[under.size()];
                maker.make(made);
                const ScreenImage before = snapshot(pc);
                const StackHeader header = stack_header(pc);
                if (!open_window(made.window)) {
                    ASSERT_EQ(snapshot(pc), before)
                        << "refused window drew: " << differences(snapshot(pc), before);
                    ASSERT_EQ(stack_header(pc), header);
                    continue;
                }
                ++opened;
                ASSERT_LT(under.size(), 8u) << "a ninth window opened";
                ASSERT_EQ(stack_header(pc).count, under.size() + 1);
                const ScreenImage after = snapshot(pc);
                ASSERT_EQ(after.cursor_position, before.cursor_position) << "open moved the cursor";
                ASSERT_EQ(after.cursor_shape, before.cursor_shape);
                const SavedArea area = saved_area(pc);
                ASSERT_TRUE(same_outside(before, after, area))
                    << "drawn outside the saved rectangle, step " << step;
                under.push_back(before);
                // Moving the cursor after the open makes the close bring back the recorded
                // position and shape, and gives the next window a different cursor to save.
                if (maker.chance(50)) maker.random_cursor();
                if (maker.chance(20)) {
                    // What the window's owner draws over it goes when it closes.
                    fill_area(static_cast<uint8_t>(area.top), static_cast<uint8_t>(area.left),
                              static_cast<uint8_t>(area.height), static_cast<uint8_t>(area.width),
                              'z', 0x5A);
                }
            } else {
                ASSERT_TRUE(close_window());
                const ScreenImage now = snapshot(pc);
                // The whole screen is compared, not just the closed rectangle. That holds because
                // whatever was drawn since the open stayed inside saved rectangles.
                ASSERT_EQ(now, under.back())
                    << "step " << step << ": " << differences(now, under.back());
                under.pop_back();
                ASSERT_EQ(stack_header(pc).count, under.size());
            }
        }
        // The steps may end with windows still open; closing them in turn leads back to the
        // initial screen.
        while (!under.empty()) {
            ASSERT_TRUE(close_window());
            ASSERT_EQ(snapshot(pc), under.back());
            under.pop_back();
        }
        EXPECT_FALSE(close_window());
        EXPECT_EQ(snapshot(pc), initial);
        // Keeps a run from passing merely because nearly everything was refused.
        EXPECT_GT(opened, 10) << "the random windows should mostly open";
    });
}

TEST(WindowProperty, NestedRandomWindowsRestoreScreenAndCursorInColor) {
    for (uint32_t seed = 1; seed <= 25; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        exercise(seed, {});
        // An ASSERT in exercise ends only its lambda, so the failure has to be asked for here to
        // stop the remaining seeds.
        if (::testing::Test::HasFatalFailure()) return;
    }
}

TEST(WindowProperty, NestedRandomWindowsRestoreScreenAndCursorInMonochrome) {
    for (uint32_t seed = 101; seed <= 115; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        exercise(seed, {.mono = 1});
        if (::testing::Test::HasFatalFailure()) return;
    }
}

TEST(WindowProperty, NestedRandomWindowsRestoreScreenAndCursorOnASnowyCga) {
    for (uint32_t seed = 201; seed <= 210; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        exercise(seed, {.snow = true});
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// A small block makes the save area run out often.
TEST(WindowProperty, NestedRandomWindowsRestoreWithASmallSaveArea) {
    for (uint32_t seed = 301; seed <= 310; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        // 200 paragraphs are 3200 bytes. The 12-byte header and six entries of 10 bytes leave
        // 3128, or 1564 cells, so a full screen of 2000 cells cannot be saved at all.
        exercise(seed, {.stack_paragraphs = 200, .capacity = 6});
        if (::testing::Test::HasFatalFailure()) return;
    }
}

}  // namespace
