// The colour style page: the one-item mark over color_style, the samples.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/config.h"
#include "app/pages.h"
#include "page_fixture.h"

namespace {

using namespace page_test;

// Rows count from 0: the menu's frame starts at row 3, its title is row 4 and the rule under it
// row 5, so items A, B and C are rows 6, 7 and 8.
constexpr int FIRST_ITEM_ROW = 6;
// The cell just inside the menu's left border, which is column 42 of the golden screen below.
constexpr int MARK_COLUMN = 43;
// The check mark of code page 437, which the golden screens show as √.
constexpr uint8_t MARK_ON = 0xFB;

// The marked items as letters, "" when none is marked.
std::string marked_items(const TestPc& pc) {
    // Two marks at once would come back as two letters, such as "AB", so a comparison with one
    // letter also proves that the other two items are unmarked.
    std::string marked;
    for (int item = 0; item < 3; ++item) {
        if (pc.character_at(FIRST_ITEM_ROW + item, MARK_COLUMN) == MARK_ON) {
            marked += static_cast<char>('A' + item);
        }
    }
    return marked;
}

// The highlight always starts on A; Enter moves the mark to the highlighted
// item or takes it off the item that has it; only Esc leaves.
const MarkCase MARK_CASES[] = {
    {0, {}, "A", "A", 0},
    {1, {}, "B", "B", 1},
    {2, {}, "C", "C", 2},
    {0, {keys::DOWN, keys::ENTER}, "A", "B", 1},
    {0, {keys::DOWN, keys::ENTER, keys::DOWN, keys::ENTER}, "A", "C", 2},
    {2, {keys::UP, keys::UP, keys::ENTER}, "C", "B", 1},
    // Enter on the marked item removes the mark; the stored value stays.
    {0, {keys::ENTER}, "A", "", 0},
    {1, {keys::DOWN, keys::ENTER}, "B", "", 1},
    // Out of range but below 16: nothing is marked, and the value survives
    // unless an item is marked.
    {3, {}, "", "", 3},
    {15, {}, "", "", 15},
    {7, {keys::DOWN, keys::DOWN, keys::ENTER}, "", "C", 2},
    // marks is 16 bits wide: 16 and above are taken modulo 16, and the
    // smaller value is stored back even when the user only looks.
    {17, {}, "B", "B", 1},
    {20, {}, "", "", 4},
    {16, {keys::ENTER}, "A", "", 16},
    {255, {}, "", "", 15},
};

// In the row {0, {DOWN, ENTER}, "A", "B", 1} style 0 is stored and A is marked at first; the keys
// move the mark to B, and 1 is stored at the end. In {255, {}, "", "", 15} the value is 255 modulo
// 16, which is 15: no item has it, yet 15 is what is stored afterwards.
TEST(ColorPage, MarkFollowsStoredStyleAndEnter) {
    for (const MarkCase& row : MARK_CASES)
        run_mark_case(row, config_image.color_style, choose_color_style, marked_items);
}

// Keys other than Enter, Esc and the arrows neither leave nor mark.
TEST(ColorPage, OnlyEscapeLeaves) {
    TestPc pc;
    // The highlight starts on A, so Down and Enter put the mark on B. The five keys after them
    // must neither move it nor end the page, which the check behind them then looks at.
    pc.key(keys::DOWN).key(keys::ENTER).text("a").key(keys::TAB).key(keys::F1).key(keys::SPACE);
    pc.check([](TestPc& p) {
        // Three samples, the menu and its bar make five windows: with all of them still open, none
        // of the keys has ended the page.
        EXPECT_EQ(open_window_count(), WINDOWS_UNDER_A_PAGE + 5);
        EXPECT_EQ(marked_items(p), "B");
    });
    // Steps are carried out in the order they are queued, so this Esc comes after the check and is
    // what lets the run below return.
    pc.key(keys::ESC);
    EXPECT_EQ(pc.run([] {
                    start_like_program(false);
                    choose_color_style();
                }).ending,
              Ending::returned);
    // B is item 1 counted from 0. The mark on the screen and the stored value have to agree once
    // the page is left.
    EXPECT_EQ(config_image.color_style, 1);
}

// Under colour attributes the three samples lie under the menu and its bar;
// under monochrome attributes there are none, and leaving closes only the
// menu.  Either way the page leaves the screen and the cursor as it found them.
TEST(ColorPage, SamplesOnlyUnderColorAttributes) {
    // The same script runs twice. Only the sample windows differ between the two passes: they are
    // expected when mono is false and must be missing when it is true.
    for (bool mono : {false, true}) {
        SCOPED_TRACE(mono ? "monochrome attributes" : "colour attributes");
        TestPc pc;
        // Filled inside the run, after the program's start has drawn its screen and before the
        // page opens, so that the comparison at the end covers the page's own drawing and nothing
        // else.
        Screen before{};
        pc.check([&](TestPc& p) {
            // With colour attributes three samples, the menu and its bar are open, 5 windows; with
            // monochrome ones only the menu and its bar, 2.
            EXPECT_EQ(open_window_count(), WINDOWS_UNDER_A_PAGE + (mono ? 2 : 5));
            // The samples' top border is row 16, so row 17 is their first line of text.
            const std::string sample_row = p.row_text(17);
            EXPECT_EQ(sample_row.find("main word") != std::string::npos, !mono) << sample_row;
        });
        pc.key(keys::ESC);
        EXPECT_EQ(pc.run([&] {
                        start_like_program(mono);
                        before = screen_of(pc);
                        choose_color_style();
                        // Counted inside the run, right after the page returns: it has to close
                        // the 5 or 2 windows that it opened and none of those under it.
                        EXPECT_EQ(open_window_count(), WINDOWS_UNDER_A_PAGE);
                    }).ending,
                  Ending::returned);
        // The window count alone would not show a cell that a closed window failed to restore, nor
        // a cursor left elsewhere.
        EXPECT_EQ(screen_of(pc), before);
    }
}

// A page that cannot open all its windows closes those it did open and
// returns without reading a key.
TEST(ColorPage, WindowStackTooFullLeavesEverythingAsItWas) {
    // Free entries: none; room for samples A, B; for the samples but not the menu.
    for (uint16_t free_entries : {0, 2, 3}) {
        // With 3 free entries the samples take all of them and the menu finds none, so the page
        // has three windows to close again; with 0 it has none.
        SCOPED_TRACE("free entries " + std::to_string(free_entries));
        TestPc pc;
        Screen before{};
        uint16_t windows_before = 0;
        EXPECT_EQ(pc.run([&] {
                        start_like_program(false);
                        // The stack is filled before the count and the picture are taken, so that
                        // whatever the filling itself changes is already part of the state to be
                        // kept.
                        fill_window_stack(free_entries);
                        windows_before = open_window_count();
                        before = screen_of(pc);
                        // A page that opens stores 17 back as 1, as the mark cases show. The value
                        // is therefore a probe: if it is still 17 at the end, the page gave up
                        // before it touched the setting.
                        config_image.color_style = 17;
                        choose_color_style();
                        EXPECT_EQ(open_window_count(), windows_before);
                    }).ending,
                  Ending::returned);
        EXPECT_EQ(screen_of(pc), before);
        EXPECT_EQ(config_image.color_style, 17);
    }
}

// The script's check runs while the page waits for its first key, so the pictures show the page as
// it opens, with style 1 stored.
TEST(ColorPage, GoldenScreenInColor) {
    TestPc pc;
    pc.check([](TestPc& p) {
        // The check mark stands beside B, the stored style. The samples are numbered by the
        // letters in their bottom borders and show the same text three times; only their colours
        // differ.
        EXPECT_EQ(p.screen_text(), golden(R"(
┌──────────────────────────────────────────────────────────────────────────────┐
│                                Stand-in title                                │
├──────────────────────────────────────────────────────────────────────────────┤
│  ┌──────────────────┐                   ┌──────────────────────┐             │
│  │ Stand-in menu    │                   │ Select a color style │             │
│  ├──────────────────┤                   ├──────────────────────┤             │
│  │  item            │                   │  A: white on blue    │             │
│  └──────────────────┘                   │√ B: black on white   │             │
│                                         │  C: white on black   │             │
│                                         └──────────────────────┘             │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│  ┌───────────────────┐     ┌───────────────────┐     ┌───────────────────┐   │
│  │ main word         │     │ main word         │     │ main word         │   │
│  │                   │     │                   │     │                   │   │
│  │  noun             │     │  noun             │     │  noun             │   │
│  │   A color sample  │     │   A color sample  │     │   A color sample  │   │
│  │  Usage: colors    │     │  Usage: colors    │     │  Usage: colors    │   │
│  └──────── A ────────┘     └──────── B ────────┘     └──────── C ────────┘   │
│                                                                              │
└──────────────────────────────────────────────────────────────────────────────┘)"));
        // The bar lies over row 6, item A, though the mark is on B: the highlight does not follow
        // the stored style. In the samples the heading, "noun" and "Usage:" have colours of their
        // own, digits 1 to 3 for A, 4 to 6 for B and 7 to 9 for C. Dots are the shadows of the two
        // menus; the samples cast none.
        EXPECT_EQ(attribute_picture(p), golden(R"(
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWbbbbbbbbbbbbbbbbbbbbWWWWWWWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbbWWWWWWWWWWWWWW
WWWbbbbbbbbbbbbbbbbbbbb..WWWWWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbb..WWWWWWWWWWWW
WWWbbbbbbbbbbbbbbbbbbbb..WWWWWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbb..WWWWWWWWWWWW
WWWbbbbbbbbbbbbbbbbbbbb..WWWWWWWWWWWWWWWWWbWWWWWWWWWWWWWWWWWWWWWWb..WWWWWWWWWWWW
WWWbbbbbbbbbbbbbbbbbbbb..WWWWWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbb..WWWWWWWWWWWW
WWWWW....................WWWWWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbb..WWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbb..WWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW........................WWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWbbbbbbbbbbbbbbbbbbbbbWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWgggggggggggggggggggggWWWW
WWWbb111111111bbbbbbbbbbWWWWWWW444444444WWWWWWWWWWWWWWWgg777777777ggggggggggWWWW
WWWbbbbbbbbbbbbbbbbbbbbbWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWgggggggggggggggggggggWWWW
WWWbbb2222bbbbbbbbbbbbbbWWWWWWWW5555WWWWWWWWWWWWWWWWWWWggg8888ggggggggggggggWWWW
WWWbbbbbbbbbbbbbbbbbbbbbWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWgggggggggggggggggggggWWWW
WWWbbb333333bbbbbbbbbbbbWWWWWWWW666666WWWWWWWWWWWWWWWWWggg999999ggggggggggggWWWW
WWWbbbbbbbbbLLLbbbbbbbbbWWWWWWWWWWWWWWLLLWWWWWWWWWWWWWWgggggggggLLLgggggggggWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW)"));
    });
    pc.key(keys::ESC);
    pc.run([] {
        start_like_program(false);
        // Set after the start and before the page opens, since the page takes its mark from the
        // value it finds then.
        config_image.color_style = 1;
        choose_color_style();
    });
    // A page that came back early would leave the check unrun and the pictures uncompared; no step
    // left over proves that both the check and the Esc were used.
    EXPECT_EQ(pc.steps_left(), 0u);
}

// The same page and the same stored style as in the colour picture, but started with monochrome
// attributes.
TEST(ColorPage, GoldenScreenUnderMonochromeAttributes) {
    TestPc pc;
    pc.check([](TestPc& p) {
        // Rows 16 to 22, where the samples would be, stay empty; the menu stands in the same place
        // as under colour.
        EXPECT_EQ(p.screen_text(), golden(R"(
┌──────────────────────────────────────────────────────────────────────────────┐
│                                Stand-in title                                │
├──────────────────────────────────────────────────────────────────────────────┤
│  ┌──────────────────┐                   ┌──────────────────────┐             │
│  │ Stand-in menu    │                   │ Select a color style │             │
│  ├──────────────────┤                   ├──────────────────────┤             │
│  │  item            │                   │  A: white on blue    │             │
│  └──────────────────┘                   │√ B: black on white   │             │
│                                         │  C: white on black   │             │
│                                         └──────────────────────┘             │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
└──────────────────────────────────────────────────────────────────────────────┘)"));
        // Everything is grey on black except the bar over item A, which is the reverse. The menus
        // cast no shadow here, so no cell has attribute 00h.
        EXPECT_EQ(attribute_picture(p), golden(R"(
gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
gggggggggggggggggggggggggggggggggggggggggggWWWWWWWWWWWWWWWWWWWWWWggggggggggggggg
gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg)"));
    });
    pc.key(keys::ESC);
    pc.run([] {
        // True asks for the monochrome attributes; the page itself is not told and has to find out
        // from the state that the start leaves.
        start_like_program(true);
        config_image.color_style = 1;
        choose_color_style();
    });
    // As in the colour test, this shows that the check really ran.
    EXPECT_EQ(pc.steps_left(), 0u);
}

}  // namespace
