// The word processor page: the one-item mark over wp_index.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/config.h"
#include "app/pages.h"
#include "page_fixture.h"

namespace {

using namespace page_test;

// Screen rows and columns count from 0. Item 0 stands in row 6 and item 12, "Other", in row 18.
constexpr int FIRST_ITEM_ROW = 6;
// The first cell inside the window's left border, which stands in column 42. The mark is drawn
// here, two blanks before the item's name.
constexpr int ITEMS_COLUMN = 43;
constexpr int ITEM_COUNT = 13;
// The bar covers columns 43 to 67, so the last cell before the right border, column 68, keeps the
// window's own colour.
constexpr int BAR_WIDTH = 25;
// The square root sign of code page 437, which screen text shows as "√".
constexpr uint8_t MARK_ON = 0xFB;

// The marked items by number, "" when none is marked.
std::string marked_items(const TestPc& pc) {
    // Every item is looked at, so a second mark left behind by mistake gives "2,12" and fails the
    // comparison instead of going unnoticed.
    std::string marked;
    for (int item = 0; item < ITEM_COUNT; ++item) {
        if (pc.character_at(FIRST_ITEM_ROW + item, ITEMS_COLUMN) == MARK_ON) {
            if (!marked.empty()) marked += ',';
            marked += std::to_string(item);
        }
    }
    return marked;
}

// The row the highlight bar stands on, -1 when none.
int bar_item(const TestPc& pc) {
    // The result is an item number, not a screen row: a bar in screen row 8 gives 2.
    for (int item = 0; item < ITEM_COUNT; ++item) {
        // Both ends of the bar must have its colour, so a bar drawn too short does not count.
        if (pc.attribute_at(FIRST_ITEM_ROW + item, ITEMS_COLUMN) == BLACK_ON_GREY &&
            pc.attribute_at(FIRST_ITEM_ROW + item, ITEMS_COLUMN + BAR_WIDTH - 1) == BLACK_ON_GREY) {
            return item;
        }
    }
    return -1;
}

TEST(WordProcessorPage, NewConfigurationMarksOtherWithTheBarOnTheFirstItem) {
    TestPc pc;
    // The check is a step of the script. It runs when the page has used up the steps before it,
    // here none, so it sees the page as it opens.
    pc.check([](TestPc& p) {
        EXPECT_EQ(marked_items(p), "12");
        EXPECT_EQ(p.cells_text(FIRST_ITEM_ROW + 12, ITEMS_COLUMN, 8), "√  Other");
        EXPECT_EQ(bar_item(p), 0);
        EXPECT_EQ(open_window_count(), WINDOWS_UNDER_A_PAGE + 2);
    });
    // Queued after the check, so the page is still open when the check looks and then has a key to
    // end on.
    pc.key(keys::ESC);
    EXPECT_EQ(pc.run([] {
                    start_like_program(false);
                    choose_word_processor();
                }).ending,
              Ending::returned);
    // Leaving without Enter keeps the index the configuration started with.
    EXPECT_EQ(config_image.wp_index, 12);
}

// Each row holds the stored index, the keys, the marks at the start, the marks after the keys and
// the index stored at the end. Only the low four bits of the index count: 28 is 11100 in binary,
// which leaves 12, and 30 leaves 14. Values 13 to 15 mark nothing. The bar starts on item 0
// whatever is marked, and Up from there wraps to 12, so Up twice gives 11. Enter on the marked
// item removes the mark but leaves the index as it was.
const MarkCase MARK_CASES[] = {
    {12, {keys::DOWN, keys::DOWN, keys::ENTER}, "12", "2", 2},
    {12, {keys::UP, keys::UP, keys::ENTER}, "12", "11", 11},
    {12, {keys::END, keys::ENTER}, "12", "", 12},  // End reaches "Other"; Enter unmarks it
    {2, {keys::DOWN, keys::DOWN, keys::ENTER}, "2", "", 2},
    {13, {}, "", "", 13},
    {15, {keys::ENTER}, "", "0", 0},
    {16, {}, "0", "0", 0},
    {28, {}, "12", "12", 12},
    {30, {}, "", "", 14},
};

TEST(WordProcessorPage, MarkFollowsStoredIndexAndEnter) {
    for (const MarkCase& row : MARK_CASES)
        run_mark_case(row, config_image.wp_index, choose_word_processor, marked_items);
}

// The name beside the index belongs to the resident dictionary.
TEST(WordProcessorPage, LeavesTheNameAlone) {
    TestPc pc;
    // Enter on item 2 moves the index from 12 to 2, so the name is checked after a real change.
    pc.key(keys::DOWN).key(keys::DOWN).key(keys::ENTER).key(keys::ESC);
    char name_before[WP_NAME_SIZE] = {};
    pc.run([&] {
        start_like_program(false);
        // Copied once the start has set up the configuration and before the page can touch it.
        std::memcpy(name_before, config_image.wp_name, WP_NAME_SIZE);
        choose_word_processor();
    });
    EXPECT_EQ(config_image.wp_index, 2);
    EXPECT_STREQ(config_image.wp_name, "Other");
    // The string comparison stops at the terminating zero; this one covers the whole field,
    // including the bytes after it.
    EXPECT_EQ(std::memcmp(config_image.wp_name, name_before, WP_NAME_SIZE), 0);
}

TEST(WordProcessorPage, ClosesWhatItOpenedAndNothingWhenItCannotOpen) {
    // With 0 free entries the page cannot open its windows; with 8 it can.
    for (uint16_t free_entries : {0, 8}) {
        SCOPED_TRACE("free entries " + std::to_string(free_entries));
        TestPc pc;
        // Without room no key is queued, so the page has to return without waiting for one.
        if (free_entries != 0) pc.key(keys::DOWN).key(keys::ENTER).key(keys::ESC);
        Screen before{};
        uint16_t windows_before = 0;
        EXPECT_EQ(pc.run([&] {
                        start_like_program(false);
                        fill_window_stack(free_entries);
                        // Both baselines are taken after the stack is filled, so what filling it
                        // leaves behind is not blamed on the page.
                        windows_before = open_window_count();
                        before = screen_of(pc);
                        choose_word_processor();
                        EXPECT_EQ(open_window_count(), windows_before);
                    }).ending,
                  Ending::returned);
        EXPECT_EQ(screen_of(pc), before);
        // One Down and Enter store item 1; a page that could not open leaves 12.
        EXPECT_EQ(config_image.wp_index, free_entries != 0 ? 1 : 12);
    }
}

TEST(WordProcessorPage, GoldenScreenInColor) {
    TestPc pc;
    // No Enter follows, so the bar stands on item 2 while the mark stays at "Other".
    pc.key(keys::DOWN).key(keys::DOWN);
    pc.check([](TestPc& p) {
        EXPECT_EQ(p.screen_text(), golden(R"(
┌──────────────────────────────────────────────────────────────────────────────┐
│                                Stand-in title                                │
├──────────────────────────────────────────────────────────────────────────────┤
│  ┌──────────────────┐                   ┌──────────────────────────┐         │
│  │ Stand-in menu    │                   │ Select a word processor  │         │
│  ├──────────────────┤                   ├──────────────────────────┤         │
│  │  item            │                   │   Display Write 4        │         │
│  └──────────────────┘                   │   Lotus 1-2-3            │         │
│                                         │   Microsoft Word         │         │
│                                         │   Multimate              │         │
│                                         │   Professional Write     │         │
│                                         │   Q&A Write              │         │
│                                         │   Sprint                 │         │
│                                         │   Volkswriter            │         │
│                                         │   WordPerfect 4.2        │         │
│                                         │   WordPerfect 5.x        │         │
│                                         │   Wordstar Professional  │         │
│                                         │   Wordstar 2000          │         │
│                                         │√  Other                  │         │
│                                         └──────────────────────────┘         │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
└──────────────────────────────────────────────────────────────────────────────┘)"));
        // One letter per cell. The bar has the same letter as the background, so in row 8 it shows
        // as 25 W between the window's b cells. The dots are the shadow, two columns to the right
        // and one row down.
        EXPECT_EQ(attribute_picture(p), golden(R"(
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWbbbbbbbbbbbbbbbbbbbbWWWWWWWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbbbbbbWWWWWWWWWW
WWWbbbbbbbbbbbbbbbbbbbb..WWWWWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbbbbbb..WWWWWWWW
WWWbbbbbbbbbbbbbbbbbbbb..WWWWWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbbbbbb..WWWWWWWW
WWWbbbbbbbbbbbbbbbbbbbb..WWWWWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbbbbbb..WWWWWWWW
WWWbbbbbbbbbbbbbbbbbbbb..WWWWWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbbbbbb..WWWWWWWW
WWWWW....................WWWWWWWWWWWWWWWWWbWWWWWWWWWWWWWWWWWWWWWWWWWbb..WWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbbbbbb..WWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbbbbbb..WWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbbbbbb..WWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbbbbbb..WWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbbbbbb..WWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbbbbbb..WWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbbbbbb..WWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbbbbbb..WWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbbbbbb..WWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbbbbbb..WWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbbbbbb..WWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW............................WWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW)"));
    });
    pc.key(keys::ESC);
    pc.run([] {
        start_like_program(false);
        choose_word_processor();
    });
    // A step left over would mean that the check or the Escape never ran, and the golden
    // comparisons could have been skipped without a failure.
    EXPECT_EQ(pc.steps_left(), 0u);
}

}  // namespace
