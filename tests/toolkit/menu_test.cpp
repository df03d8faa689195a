// Menus: fitting a window to its items, the key loop with its layouts, the
// highlight bar, marks and hooks, and the bit operations on masks.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "toolkit_fixture.h"

namespace {

using harness::PhysicalKey;
using harness::TestPc;
namespace keys = harness::keys;
using namespace toolkit_tests;

// The window definition stores the addresses of these two attributes, so they sit at namespace
// scope and outlive the menus that point to them.
constexpr uint8_t MENU_COLOR = 0x1F;
constexpr uint8_t MENU_MONO = 0x07;
// Has to differ from MENU_COLOR and MENU_MONO, because bar_item recognises the bar by its
// attribute alone.
constexpr uint8_t DEFAULT_BAR = 0x70;
// The check mark of code page 437, which cells_text shows as √.
constexpr uint8_t MARK = 0xFB;

// Six items with a leading blank for the mark, the longest 8 characters.
const char ITEMS[] = " Alpha\0 Bravo\0 Charlie\0 Delta\0 Echo\0 Foxtrot\0";
// ITEMS has six strings, each with its own NUL; the literal's implicit NUL then gives the empty
// string that ends the list.
constexpr int ITEM_COUNT = 6;
// Holds for a menu without heading and top margin. bar_item and marked_items count rows from here,
// so they fit six_item_menu() as built and not a menu with a heading, whose items start at row 5.
constexpr int FIRST_ITEM_ROW = 3;  // top row 2, below the frame
constexpr int ITEMS_COLUMN = 11;   // left column 10, inside the frame
constexpr int BAR_WIDTH = 8;

// Builds the shared menu without linking window and menu: the result is returned by value, so the
// link has to be made on the caller's own object. Height and width stay 0, which leaves the size
// to fit_menu_to_items, and enabled_items stays 0, which makes all six items reachable.
MenuDef six_item_menu() {
    MenuDef menu = {};
    menu.window = WindowDef{.left_column = 10,
                            .top_row = 2,
                            .frame_style = FRAME_SINGLE,
                            .mono_attribute = &MENU_MONO,
                            .color_attribute = &MENU_COLOR,
                            .texts = ITEMS};
    return menu;
}

// Fits and opens the menu the way the pages do.
void open_menu(MenuDef& menu) {
    // The toolkit calls receive just the window, so this link has to be in place before fitting,
    // which writes the item rows, columns and bar width into the menu.
    menu.window.menu = &menu.menu;
    fit_menu_to_items(menu.window, 0);
    // A failed ASSERT returns from this helper and not from the test that called it.
    ASSERT_TRUE(open_window(menu.window));
}

// The item the bar stands on; -1 for none, -2 for more than one.
int bar_item(const TestPc& pc, uint8_t bar_attribute = DEFAULT_BAR) {
    // A row counts as bar when all eight cells carry the attribute, so a half-drawn bar reads as
    // none. With bars on items 1 and 4, found goes from -1 to 1 to -2, and further bars leave it
    // at -2.
    int found = -1;
    for (int item = 0; item < ITEM_COUNT; ++item) {
        bool bar = true;
        for (int column = ITEMS_COLUMN; column < ITEMS_COLUMN + BAR_WIDTH; ++column) {
            bar = bar && pc.attribute_at(FIRST_ITEM_ROW + item, column) == bar_attribute;
        }
        if (bar) found = found == -1 ? item : -2;
    }
    return found;
}

// Lists the marked items as digits in ascending order, so marks on items 1 and 3 give "13". It
// looks at the first item column, which is where marks land while mark_column is 0.
std::string marked_items(const TestPc& pc) {
    std::string marked;
    for (int item = 0; item < ITEM_COUNT; ++item) {
        if (pc.character_at(FIRST_ITEM_ROW + item, ITEMS_COLUMN) == MARK) {
            marked += std::to_string(item);
        }
    }
    return marked;
}

// ---- fit_menu_to_items ----------------------------------------------------------------------

TEST(FitMenu, GrowsTheWindowToItsItemsAndLaysOutTheMenu) {
    struct Case {
        const char* name;
        // 0 lets both sizes grow, 1 just the width, and the cases with 2 and 255 leave both as
        // given. The item positions are worked out in all of these modes.
        uint8_t fit_mode;
        bool heading;
        // Sizes before fitting. Six items and two frame rows need a height of 8; eight characters
        // and two frame columns need a width of 10. Larger values are kept.
        uint8_t height, width;
        // Margins of 2 and 1 give a width of 8 + 2 + 1 + 2 = 13 and an items column of 10 + 1 + 2
        // = 13. The top margin moves the first item from row 3 to row 4 but adds nothing to the
        // height.
        uint8_t left_margin, right_margin, top_margin;
        uint8_t layout;
        // expected
        uint8_t fitted_height, fitted_width, items_column, first_item_row, fitted_layout;
    };
    // clang-format off
    const Case cases[] = {
        {"grows both",                  0, false,  0,  0, 0, 0, 0, 0,  8, 10, 11, 3, 0},
        {"heading adds two rows only",  0, true,   0,  0, 0, 0, 0, 0, 10, 10, 11, 5, 0},
        {"margins widen, never heighten", 0, false, 0, 0, 2, 1, 1, 0,  8, 13, 13, 4, 0},
        {"never shrinks",               0, false, 20, 40, 0, 0, 0, 0, 20, 40, 11, 3, 0},
        {"exactly as needed stays",     0, false,  8, 10, 0, 0, 0, 0,  8, 10, 11, 3, 0},
        {"mode 1 grows the width only", 1, false,  3,  4, 0, 0, 0, 0,  3, 10, 11, 3, 0},
        {"mode 2 grows neither",        2, false,  3,  4, 0, 0, 0, 0,  3,  4, 11, 3, 0},
        {"mode 255 grows neither",    255, true,   3,  4, 1, 0, 0, 1,  3,  4, 12, 5, 1},
        {"layout 2 stays",              0, false,  0,  0, 0, 0, 0, 2,  8, 10, 11, 3, 2},
        {"layout 3 becomes 0",          0, false,  0,  0, 0, 0, 0, 3,  8, 10, 11, 3, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuDef menu = six_item_menu();
        menu.window.menu = &menu.menu;
        // The text is much wider than the items, so a fitted width of 10 shows that the heading is
        // not measured.
        menu.window.heading = c.heading ? "A heading far longer than any item" : nullptr;
        menu.window.height = c.height;
        menu.window.width = c.width;
        menu.window.left_margin = c.left_margin;
        menu.window.right_margin = c.right_margin;
        menu.window.top_margin = c.top_margin;
        menu.menu.layout = c.layout;
        fit_menu_to_items(menu.window, c.fit_mode);
        EXPECT_EQ(menu.window.height, c.fitted_height);
        EXPECT_EQ(menu.window.width, c.fitted_width);
        EXPECT_EQ(menu.menu.items_column, c.items_column);
        EXPECT_EQ(menu.menu.first_item_row, c.first_item_row);
        // Count and bar width come from the list itself, so they are the same for all cases,
        // including those where the window does not grow.
        EXPECT_EQ(menu.menu.item_count, ITEM_COUNT);
        EXPECT_EQ(menu.menu.bar_width, BAR_WIDTH);
        EXPECT_EQ(menu.menu.layout, c.fitted_layout);
    }
}

// The side column adds its width plus 2: 10 + 8 + 2 = 20 with the default width, 10 + 3 + 2 = 15
// with a given one. A nonzero offset is replaced by the width before widening plus 1, here 11,
// except in the edge-exit layout.
TEST(FitMenu, ASideColumnWidensTheWindowUpToTheScreenWidth) {
    struct Case {
        const char* name;
        uint16_t shown;
        // With a width of 75 the sum is 75 + 8 + 2 = 85, which is cut to 80, while the offset
        // still follows from the old width: 75 + 1 = 76.
        uint8_t offset, side_width, layout, width;
        uint8_t fitted_width, fitted_offset;
    };
    // clang-format off
    const Case cases[] = {
        {"default width 8",              1, 5, 0, 0,  0, 20, 11},
        {"given width",                  1, 5, 3, 1,  0, 15, 11},
        {"offset 0 stays 0",             1, 0, 3, 0,  0, 15,  0},
        {"edge-exit layout keeps offset",1, 5, 3, 2,  0, 15,  5},
        {"capped at 80 columns",         1, 5, 0, 0, 75, 80, 76},
        {"not shown: nothing",           0, 5, 3, 0,  0, 10,  5},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuDef menu = six_item_menu();
        SideColumn side = {.side_column_shown = c.shown,
                           .side_column_offset = c.offset,
                           .side_column_width = c.side_width};
        menu.window.menu = &menu.menu;
        menu.window.width = c.width;
        menu.menu.layout = c.layout;
        // Fitting reaches the side column through this pointer and writes the new offset back into
        // it, so side has to live until the checks below.
        menu.menu.item_hook_data = &side;
        fit_menu_to_items(menu.window, 0);
        EXPECT_EQ(menu.window.width, c.fitted_width);
        EXPECT_EQ(side.side_column_offset, c.fitted_offset);
    }
}

TEST(FitMenu, ListsThatCannotBeMeasuredLeaveEverythingUntouched) {
    // Built from std::string pieces because the list needs NULs inside it. The short second line
    // shows that one overlong line rejects the whole list, even when a valid line follows.
    const std::string long_line = std::string(256, 'x') + '\0' + "ok" + '\0' + '\0';
    // 255 is the largest length that a byte-sized bar width can hold, so this line is the last one
    // that fits.
    const std::string line_of_255 = std::string(255, 'x') + '\0' + '\0';
    struct Case {
        const char* name;
        // The c_str() pointers stay valid because the two strings above are declared before the
        // cases and outlive them.
        const char* texts;
        bool fitted;
    };
    const Case cases[] = {{"a line of 256 characters", long_line.c_str(), false},
                          {"an empty list", "\0", false},
                          {"no list", nullptr, false},
                          {"a line of 255 characters fits", line_of_255.c_str(), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuDef menu = six_item_menu();
        menu.window.menu = &menu.menu;
        menu.window.texts = c.texts;
        menu.window.height = 4;
        menu.window.width = 6;
        // Layout 7 and column 99 are values that fitting would visibly replace; a successful fit
        // of this window sets the column to 11.
        menu.menu.layout = 7;
        menu.menu.items_column = 99;
        fit_menu_to_items(menu.window, 0);
        if (c.fitted) {
            EXPECT_EQ(menu.window.width, 255) << "255 + 2 is kept to a byte";
            EXPECT_EQ(menu.menu.bar_width, 255);
            EXPECT_EQ(menu.menu.item_count, 1);
            // The remaining checks are for rejected lists.
            continue;
        }
        EXPECT_EQ(menu.window.height, 4);
        EXPECT_EQ(menu.window.width, 6);
        EXPECT_EQ(menu.menu.layout, 7);
        EXPECT_EQ(menu.menu.items_column, 99);
        // Zero is what six_item_menu() left in these three fields, so any partial result written
        // before the list was rejected would show.
        EXPECT_EQ(menu.menu.first_item_row, 0);
        EXPECT_EQ(menu.menu.item_count, 0);
        EXPECT_EQ(menu.menu.bar_width, 0);
    }
}

// ---- navigation ---------------------------------------------------------------------------

struct NavigationCase {
    const char* name;
    uint8_t layout;
    // Bit n makes item n reachable; 0 puts no restriction on the items.
    uint16_t enabled;
    uint8_t first;
    // The test adds no closing key, so the list has to end with one that ends the menu: Enter,
    // Esc, or a key that leaves in the given layout.
    std::vector<PhysicalKey> keys;
    // Chosen flag, item and code, in that order. When a key leaves the menu, the item is the one
    // the bar stood on; after Esc it is NO_ITEM.
    MenuResult expected;
};

// 0x02 + 0x08 + 0x10 for items 1, 3 and 4. Both the first and the last item are disabled, so Home,
// End, wrapping and the edge exits all have to search for a reachable item.
constexpr uint16_t ITEMS_1_3_4 = 0x001A;

// clang-format off
const NavigationCase NAVIGATION_CASES[] = {
    {"wrap: Down twice",               MENU_WRAP, 0, 0, {keys::DOWN, keys::DOWN, keys::ENTER},  {true, 2, 0}},
    {"wrap: Down on the last item",    MENU_WRAP, 0, 5, {keys::DOWN, keys::ENTER},              {true, 0, 0}},
    {"wrap: Up on the first item",     MENU_WRAP, 0, 0, {keys::UP, keys::ENTER},                {true, 5, 0}},
    {"wrap: Right is Down",            MENU_WRAP, 0, 5, {keys::RIGHT, keys::ENTER},             {true, 0, 0}},
    {"wrap: Left is Up",               MENU_WRAP, 0, 1, {keys::LEFT, keys::LEFT, keys::ENTER},  {true, 5, 0}},
    {"wrap: PgUp",                     MENU_WRAP, 0, 3, {keys::PAGE_UP, keys::ENTER},           {true, 0, 0}},
    {"wrap: Home",                     MENU_WRAP, 0, 3, {keys::HOME, keys::ENTER},              {true, 0, 0}},
    {"wrap: PgDn",                     MENU_WRAP, 0, 2, {keys::PAGE_DOWN, keys::ENTER},         {true, 5, 0}},
    {"wrap: End",                      MENU_WRAP, 0, 2, {keys::END, keys::ENTER},               {true, 5, 0}},
    {"wrap: keypad arrows",            MENU_WRAP, 0, 0, {keys::PAD_2, keys::PAD_2, keys::PAD_8, keys::ENTER}, {true, 1, 0}},
    {"wrap: disabled items skipped",   MENU_WRAP, ITEMS_1_3_4, 1, {keys::DOWN, keys::DOWN, keys::ENTER}, {true, 4, 0}},
    {"wrap: skipping wraps round",     MENU_WRAP, ITEMS_1_3_4, 4, {keys::DOWN, keys::ENTER},    {true, 1, 0}},
    {"wrap: Up skips back round",      MENU_WRAP, ITEMS_1_3_4, 1, {keys::UP, keys::ENTER},      {true, 4, 0}},
    {"wrap: Home finds the first reachable", MENU_WRAP, ITEMS_1_3_4, 4, {keys::HOME, keys::ENTER}, {true, 1, 0}},
    {"wrap: End finds the last reachable",   MENU_WRAP, ITEMS_1_3_4, 1, {keys::END, keys::ENTER},  {true, 4, 0}},
    {"Esc cancels",                    MENU_WRAP, 0, 3, {keys::DOWN, keys::ESC},               {false, NO_ITEM, MENU_CANCELLED}},
    {"side: Right leaves",             MENU_SIDE_EXIT, 0, 2, {keys::DOWN, keys::RIGHT},        {false, 3, MENU_EXIT_RIGHT}},
    {"side: Left leaves",              MENU_SIDE_EXIT, 0, 2, {keys::LEFT},                     {false, 2, MENU_EXIT_LEFT}},
    {"side: Down wraps",               MENU_SIDE_EXIT, 0, 5, {keys::DOWN, keys::ENTER},        {true, 0, 0}},
    {"side: End",                      MENU_SIDE_EXIT, ITEMS_1_3_4, 1, {keys::END, keys::ENTER}, {true, 4, 0}},
    {"edge: Down steps",               MENU_EDGE_EXIT, 0, 2, {keys::DOWN, keys::ENTER},        {true, 3, 0}},
    {"edge: Down past the last",       MENU_EDGE_EXIT, 0, 5, {keys::DOWN},                     {false, 5, MENU_EXIT_BOTTOM}},
    {"edge: Up past the first",        MENU_EDGE_EXIT, 0, 1, {keys::UP, keys::UP},             {false, 0, MENU_EXIT_TOP}},
    {"edge: no reachable item below",  MENU_EDGE_EXIT, ITEMS_1_3_4, 3, {keys::DOWN, keys::DOWN}, {false, 4, MENU_EXIT_BOTTOM}},
    {"edge: no reachable item above",  MENU_EDGE_EXIT, ITEMS_1_3_4, 3, {keys::UP, keys::UP},   {false, 1, MENU_EXIT_TOP}},
    {"edge: Right and Left stay",      MENU_EDGE_EXIT, 0, 2, {keys::RIGHT, keys::LEFT, keys::ENTER}, {true, 2, 0}},
    {"edge: PgUp",                     MENU_EDGE_EXIT, 0, 2, {keys::PAGE_UP},                  {false, 2, MENU_EXIT_PAGE_UP}},
    {"edge: PgDn",                     MENU_EDGE_EXIT, 0, 2, {keys::PAGE_DOWN},                {false, 2, MENU_EXIT_PAGE_DOWN}},
    {"edge: Home",                     MENU_EDGE_EXIT, 0, 2, {keys::HOME},                     {false, 2, MENU_EXIT_HOME}},
    {"edge: End",                      MENU_EDGE_EXIT, 0, 2, {keys::END},                      {false, 2, MENU_EXIT_END}},
};
// clang-format on

// Run with the bar kept, so that where it stands at the end shows that a
// navigation key that ends the menu does not move it.
TEST(RunMenu, NavigationByLayout) {
    for (const NavigationCase& c : NAVIGATION_CASES) {
        SCOPED_TRACE(c.name);
        TestPc pc;
        // The whole key script is queued before the menu runs.
        for (PhysicalKey key : c.keys)
            pc.key(key);
        MenuDef menu = six_item_menu();
        menu.menu.layout = c.layout;
        menu.menu.enabled_items = c.enabled;
        MenuResult result = {};
        run_returning(pc, [&] {
            start();
            open_menu(menu);
            result = run_menu(menu.window, c.first, true);
            // One entry for the menu window and one for its bar.
            EXPECT_EQ(stack_header(pc).count, 2) << "the bar is kept";
        });
        EXPECT_EQ(result.chosen, c.expected.chosen);
        EXPECT_EQ(result.item, c.expected.item);
        EXPECT_EQ(result.code, c.expected.code);
        // A cancelled menu reports no item, so there is no position to compare the bar with.
        if (c.expected.item != NO_ITEM) {
            EXPECT_EQ(bar_item(pc), c.expected.item);
        }
        // A menu that ended before its last key would leave steps in the script.
        EXPECT_EQ(pc.steps_left(), 0u);
    }
}

TEST(RunMenu, EveryFormOfEnterChoosesAndOtherKeysAreIgnored) {
    struct Case {
        const char* name;
        std::function<void(TestPc&)> script;
        uint8_t item;
    };
    // Each script moves down before Enter, so the expected item differs from the starting item 0
    // and a result left at its initial value cannot pass.
    const Case cases[] = {
        {"Enter", [](TestPc& pc) { pc.key(keys::DOWN).key(keys::ENTER); }, 1},
        {"keypad Enter", [](TestPc& pc) { pc.key(keys::DOWN).key(keys::PAD_ENTER); }, 1},
        {"Ctrl-M", [](TestPc& pc) { pc.key(keys::DOWN).key(keys::M, harness::FLAG_CTRL); }, 1},
        {"Ctrl+Break is not a navigation key",
         [](TestPc& pc) { pc.key(keys::DOWN).code(0x0000).key(keys::ENTER); }, 1},
        {"letters, Tab and function keys are ignored",
         [](TestPc& pc) {
             // The two Downs around the ignored keys add up to item 2, so a key between them that
             // moved the bar or ended the menu would change the result.
             pc.key(keys::DOWN)
                 .key(keys::X)
                 .key(keys::TAB)
                 .key(keys::F1)
                 .key(keys::DOWN)
                 .key(keys::ENTER);
         },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestPc pc;
        c.script(pc);
        MenuDef menu = six_item_menu();
        MenuResult result = {};
        run_returning(pc, [&] {
            start();
            open_menu(menu);
            result = run_menu(menu.window, 0, false);
        });
        EXPECT_TRUE(result.chosen);
        EXPECT_EQ(result.item, c.item);
        EXPECT_EQ(result.code, MENU_CHOSEN);
    }
}

// ---- the bar ---------------------------------------------------------------------------------

TEST(RunMenu, TheBarTakesTheMenusAttributeOrTheDefault) {
    // The menu stores pointers to these bytes, so they are static and not temporaries of one case.
    static const uint8_t given_mono = 0x0F;
    static const uint8_t given_color = 0x4E;
    struct Case {
        const char* name;
        uint8_t mono;
        bool given;
        // Used when the menu gives no attribute of its own. The value 0x2A in the last case shows
        // that the byte is read from video_state and is not a constant in the menu code.
        uint8_t default_color;
        uint8_t bar;
    };
    const Case cases[] = {
        {"default, colour", 0, false, DEFAULT_BAR, DEFAULT_BAR},
        {"default, monochrome", 1, false, DEFAULT_BAR, DEFAULT_BAR},
        {"given, colour", 0, true, DEFAULT_BAR, given_color},
        {"given, monochrome", 1, true, DEFAULT_BAR, given_mono},
        {"the default is the video state's byte", 0, false, 0x2A, 0x2A},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestPc pc;
        MenuDef menu = six_item_menu();
        if (c.given) {
            menu.menu.bar_mono_attribute = &given_mono;
            menu.menu.bar_color_attribute = &given_color;
        }
        // A check runs at its place in the script, here after the bar is drawn on item 2 and
        // before Esc is read.
        pc.check([&](TestPc& p) {
            EXPECT_EQ(bar_item(p, c.bar), 2);
            // The bar recolours; the characters stay.
            EXPECT_EQ(p.cells_text(FIRST_ITEM_ROW + 2, ITEMS_COLUMN, BAR_WIDTH), " Charlie");
            // Column 11 + 8 = 19 is the right frame of the ten-column window, so the bar must end
            // just before it.
            EXPECT_EQ(p.attribute_at(FIRST_ITEM_ROW + 2, ITEMS_COLUMN + BAR_WIDTH),
                      c.mono ? MENU_MONO : MENU_COLOR);
        });
        pc.key(keys::ESC);
        run_returning(pc, [&] {
            start({.mono = c.mono});
            // Set after start() and before run_menu, which draws the bar.
            video_state.default_bar_attribute_color = c.default_color;
            open_menu(menu);
            run_menu(menu.window, 2, false);
        });
        EXPECT_EQ(bar_item(pc, c.bar), -1) << "the bar is gone at the end";
    }
}

TEST(RunMenu, MovingTheBarChangesOnlyTheTwoBarRows) {
    TestPc pc;
    MenuDef menu = six_item_menu();
    // Declared outside the checks because the first one fills it and the second one compares
    // against it.
    ScreenImage before;
    pc.check([&](TestPc& p) {
        before = snapshot(p);
        // Drops the records of opening the window and drawing the first bar, so that the counts
        // below cover just the move.
        p.machine().reset_video_records();
    });
    pc.key(keys::DOWN).check([&](TestPc& p) {
        const ScreenImage after = snapshot(p);
        const std::vector<uint32_t> counts = page_write_counts(p);
        for (int row = 0; row < 25; ++row) {
            for (int column = 0; column < 80; ++column) {
                // A row is 160 bytes, two per cell, the character first and its attribute after
                // it. Row 3, column 11 gives 3 * 160 + 22 = 502 for the character and 503 for the
                // attribute.
                const int at = row * 160 + column * 2;
                // The move goes from item 1 to item 2, which are screen rows 4 and 5.
                const bool bar_cell = (row == FIRST_ITEM_ROW + 1 || row == FIRST_ITEM_ROW + 2) &&
                                      column >= ITEMS_COLUMN && column < ITEMS_COLUMN + BAR_WIDTH;
                // Outside the two bar rows the write counts must be zero as well, so rewriting a
                // cell with the value it already has also fails.
                if (!bar_cell) {
                    EXPECT_EQ(after.cells[at + 1], before.cells[at + 1]) << row << "," << column;
                    EXPECT_EQ(counts[at] + counts[at + 1], 0u) << row << "," << column;
                }
                EXPECT_EQ(after.cells[at], before.cells[at]) << "characters never change";
            }
        }
        EXPECT_EQ(bar_item(p), 2);
        EXPECT_EQ(p.attribute_at(FIRST_ITEM_ROW + 1, ITEMS_COLUMN), MENU_COLOR);
    });
    pc.key(keys::ESC);
    run_returning(pc, [&] {
        start();
        open_menu(menu);
        run_menu(menu.window, 1, false);
    });
}

TEST(RunMenu, AnIgnoredKeyRedrawsNothing) {
    TestPc pc;
    MenuDef menu = six_item_menu();
    // Reset once the menu is waiting for its first key, when the bar has already been drawn.
    pc.check([](TestPc& p) { p.machine().reset_video_records(); });
    pc.key(keys::X).code(0x0000).check(
        [](TestPc& p) { EXPECT_EQ(p.machine().video_writes(), 0u); });
    pc.key(keys::ESC);
    run_returning(pc, [&] {
        start();
        open_menu(menu);
        run_menu(menu.window, 1, false);
    });
}

// Position and shape are set before the menu opens and compared after run_menu, while the check in
// the script looks at the shape in between.
TEST(RunMenu, TheCursorIsHiddenWhileTheMenuRunsAndRestoredAfter) {
    TestPc pc;
    MenuDef menu = six_item_menu();
    pc.check([](TestPc& p) { EXPECT_EQ(p.cursor_shape(), HIDDEN_CURSOR_SHAPE); });
    pc.key(keys::ENTER);
    run_returning(pc, [&] {
        start();
        set_cursor_position(cursor_position(20, 5));
        set_cursor_shape(0x0607);
        open_menu(menu);
        // Taken after the window is open, so equality at the end means that just the bar came and
        // went.
        const StackHeader open = stack_header(pc);
        run_menu(menu.window, 0, false);
        EXPECT_EQ(pc.cursor_shape(), 0x0607);
        EXPECT_EQ(pc.cursor_position(), cursor_position(20, 5));
        EXPECT_EQ(stack_header(pc), open) << "the menu removed its bar and nothing else";
    });
}

// Without room for the bar the menu still answers keys, and closes nothing.
TEST(RunMenu, WithoutRoomForTheBarTheMenuRunsBarless) {
    struct Case {
        const char* name;
        // Twelve paragraphs are 192 bytes. The menu's 8 by 10 cells take 160 of them to save, so
        // in that case the second entry is free but there are no bytes left to save what lies
        // under a bar.
        StartOptions options;
        // Seven small windows and the menu itself fill the eight entries, which leaves none for
        // the bar.
        int windows_below;
        bool keep_bar;
    };
    const Case cases[] = {
        {"all eight entries in use", {}, 7, false},
        {"all eight entries in use, bar kept", {}, 7, true},
        // 12 paragraphs for 2 entries: a save area of exactly the menu's 160 bytes.
        {"the save area used up", {.stack_paragraphs = 12, .capacity = 2}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestPc pc;
        MenuDef menu = six_item_menu();
        // Checked after the first Down, so a bar that appeared only on a move would also be
        // caught.
        pc.key(keys::DOWN).check([](TestPc& p) { EXPECT_EQ(bar_item(p), -1); });
        pc.key(keys::DOWN).key(keys::ENTER);
        MenuResult result = {};
        run_returning(pc, [&] {
            start(c.options);
            // A single cell at column 40, clear of the menu's columns 10 to 19. The same
            // definition is opened repeatedly, one entry each time.
            WindowDef below = {.left_column = 40, .top_row = 10, .height = 1, .width = 1};
            for (int i = 0; i < c.windows_below; ++i)
                ASSERT_TRUE(open_window(below));
            open_menu(menu);
            const StackHeader open = stack_header(pc);
            const ScreenImage shown = snapshot(pc);
            result = run_menu(menu.window, 0, c.keep_bar);
            // The bar was not pushed, so run_menu must not pop anything at the end, and asking to
            // keep the bar changes nothing here.
            EXPECT_EQ(stack_header(pc), open);
            EXPECT_EQ(snapshot(pc), shown);
        });
        EXPECT_TRUE(result.chosen);
        EXPECT_EQ(result.item, 2);
    }
}

// A hook that takes the bar away itself leaves the menu's window alone.
bool close_the_bar(WindowDef&, uint8_t, uint8_t) {
    // While the menu runs the bar is the top entry, so this closes the bar and not the menu
    // window. Returning true ends the menu with the current item chosen.
    close_window();
    return true;
}

TEST(RunMenu, AMenuNeverClosesAnEntryItDidNotPush) {
    TestPc pc;
    MenuDef menu = six_item_menu();
    // The key hook is called only when this is nonzero.
    menu.menu.key_hook_data = 1;
    menu.menu.key_hook = close_the_bar;
    pc.key(keys::X);
    run_returning(pc, [&] {
        start();
        open_menu(menu);
        const StackHeader open = stack_header(pc);
        MenuResult result = run_menu(menu.window, 3, false);
        EXPECT_TRUE(result.chosen);
        EXPECT_EQ(result.item, 3);
        // The hook has already removed the bar. A second close at the end of run_menu would take
        // the menu window, and the header would then differ from the one taken after opening.
        EXPECT_EQ(stack_header(pc), open);
    });
    EXPECT_EQ(bar_item(pc), -1);
}

TEST(RunMenu, AKeptBarIsTheCallersToClose) {
    TestPc pc;
    MenuDef menu = six_item_menu();
    pc.key(keys::DOWN).key(keys::ENTER);
    run_returning(pc, [&] {
        start();
        open_menu(menu);
        const StackHeader open = stack_header(pc);
        run_menu(menu.window, 0, true);
        // With keep_bar set the bar stays as the top entry, so the caller's first close_window
        // removes the bar and leaves the menu window open.
        EXPECT_EQ(stack_header(pc).count, open.count + 1);
        EXPECT_EQ(bar_item(pc), 1);
        ASSERT_TRUE(close_window());
        EXPECT_EQ(bar_item(pc), -1);
        EXPECT_EQ(stack_header(pc), open);
    });
}

// ---- marks ------------------------------------------------------------------------------------

TEST(RunMenu, MarksWithALimitOfOneActAsRadioButtonsThatCanBeCleared) {
    TestPc pc;
    MenuDef menu = six_item_menu();
    // A nonzero limit changes what Enter does: it marks or unmarks the current item and the menu
    // goes on. That is why this script needs Esc to end it.
    menu.menu.mark_limit = 1;
    menu.menu.marks = set_bit(0, 4);
    // Marks set beforehand are drawn before the first key is read; the mark takes the place of the
    // item's leading blank.
    pc.check([](TestPc& p) {
        EXPECT_EQ(marked_items(p), "4");
        EXPECT_EQ(p.cells_text(FIRST_ITEM_ROW + 4, ITEMS_COLUMN, 5), "√Echo");
    });
    // Two Downs reach item 2. Marking it would make two marks, so the mark on item 4 is dropped to
    // stay within the limit of one.
    pc.key(keys::DOWN).key(keys::DOWN).key(keys::ENTER).check([](TestPc& p) {
        EXPECT_EQ(marked_items(p), "2");
        EXPECT_EQ(bar_item(p), 2) << "the bar is back on the item";
    });
    pc.key(keys::DOWN).check([](TestPc& p) {
        // The mark was drawn under no bar: it keeps the window's colours.
        EXPECT_EQ(p.character_at(FIRST_ITEM_ROW + 2, ITEMS_COLUMN), MARK);
        EXPECT_EQ(p.attribute_at(FIRST_ITEM_ROW + 2, ITEMS_COLUMN), MENU_COLOR);
    });
    pc.key(keys::ENTER).check([](TestPc& p) { EXPECT_EQ(marked_items(p), "3"); });
    // Enter on an item that is already marked clears it, so the menu can end up with no mark at
    // all.
    pc.key(keys::ENTER).check([](TestPc& p) { EXPECT_EQ(marked_items(p), ""); });
    pc.key(keys::ESC);
    MenuResult result = {};
    run_returning(pc, [&] {
        start();
        open_menu(menu);
        result = run_menu(menu.window, 0, false);
    });
    EXPECT_FALSE(result.chosen);
    EXPECT_EQ(result.item, NO_ITEM);
    // run_menu keeps the marks in the menu itself, so the caller reads them there even when the
    // menu was cancelled.
    EXPECT_EQ(menu.menu.marks, 0);
    EXPECT_FALSE(lowest_set_bit(menu.menu.marks, 16).found);
    EXPECT_EQ(marked_items(pc), "") << "marks stay on the window after the menu";
}

// Enter on item 5 would make three marks, so item 1, the lowest, goes and 3 and 5 remain. Enter on
// 3 then clears it, and Enter on 2 finds one mark left and drops nothing.
TEST(RunMenu, MarksWithALimitOfTwoDropTheLowestMarkedItem) {
    TestPc pc;
    MenuDef menu = six_item_menu();
    menu.menu.mark_limit = 2;
    menu.menu.marks = set_bit(set_bit(0, 1), 3);
    pc.check([](TestPc& p) { EXPECT_EQ(marked_items(p), "13"); });
    pc.key(keys::ENTER).check([](TestPc& p) { EXPECT_EQ(marked_items(p), "35"); });
    pc.key(keys::UP).key(keys::UP).key(keys::ENTER).check([](TestPc& p) {
        EXPECT_EQ(marked_items(p), "5");
    });
    pc.key(keys::UP).key(keys::ENTER).check([](TestPc& p) { EXPECT_EQ(marked_items(p), "25"); });
    pc.key(keys::ESC);
    run_returning(pc, [&] {
        start();
        open_menu(menu);
        run_menu(menu.window, 5, false);
    });
    // Bits 2 and 5: 0x04 + 0x20.
    EXPECT_EQ(menu.menu.marks, 0x0024);
}

// Marks are written characters only, so a mark on a cell of another colour takes that colour.
TEST(RunMenu, MarksTakeTheColorsOfTheCellTheyLandOn) {
    TestPc pc;
    MenuDef menu = six_item_menu();
    menu.menu.mark_limit = 1;
    // Counted from the items column: 11 + 9 = 20, one column past the right frame at 19.
    menu.menu.mark_column = 9;  // outside the window, on the background
    menu.menu.mark_row = 0;
    pc.key(keys::ENTER).check([](TestPc& p) {
        EXPECT_EQ(p.character_at(FIRST_ITEM_ROW, ITEMS_COLUMN + 9), MARK);
        EXPECT_EQ(p.attribute_at(FIRST_ITEM_ROW, ITEMS_COLUMN + 9), 0x5A);
        EXPECT_EQ(p.character_at(FIRST_ITEM_ROW + 1, ITEMS_COLUMN + 9), ' ');
    });
    pc.key(keys::ESC);
    run_returning(pc, [&] {
        start();
        // Painted before the menu opens, so that the window lies over the background and the
        // mark's cell keeps the attribute 0x5A.
        paint_dots(pc, 0x5A);
        open_menu(menu);
        run_menu(menu.window, 0, false);
    });
}

// ---- hooks --------------------------------------------------------------------------------------

std::vector<std::pair<int, int>> hook_calls;

// The call at the start is recorded too, so the second Enter is the third call. Returning false
// lets the menu go on, true ends it with the item chosen.
bool end_on_second_enter(WindowDef&, uint8_t item, uint8_t reason) {
    hook_calls.emplace_back(item, reason);
    return hook_calls.size() >= 3;
}

// Returns false for X, so the menu reads on, and true for the key code 0x0000, whose scan code is
// 0.
bool end_on_ctrl_break(WindowDef&, uint8_t item, uint8_t scan_code) {
    hook_calls.emplace_back(item, scan_code);
    return scan_code == 0;
}

TEST(RunMenu, TheItemHookIsCalledAtTheStartAndOnEnter) {
    // The hooks are free functions and record into one shared vector, so calls left from an
    // earlier test would upset the comparison.
    hook_calls.clear();
    TestPc pc;
    MenuDef menu = six_item_menu();
    // side_column_shown is 0, so fitting does not widen the window for a side column.
    SideColumn data = {};
    menu.menu.item_hook_data = &data;
    menu.menu.item_hook = end_on_second_enter;
    pc.key(keys::DOWN).key(keys::ENTER).check([](TestPc& p) {
        EXPECT_EQ(bar_item(p), 1) << "the hook went on: the bar is redrawn in place";
    });
    pc.key(keys::DOWN).key(keys::ENTER);
    MenuResult result = {};
    run_returning(pc, [&] {
        start();
        open_menu(menu);
        result = run_menu(menu.window, 0, false);
    });
    // The start call carries NO_ITEM. The Downs leave no entry: moving the bar does not call the
    // hook.
    const std::vector<std::pair<int, int>> expected = {
        {NO_ITEM, ITEM_HOOK_START}, {1, ITEM_HOOK_ENTER}, {2, ITEM_HOOK_ENTER}};
    EXPECT_EQ(hook_calls, expected);
    EXPECT_TRUE(result.chosen);
    EXPECT_EQ(result.item, 2);
}

TEST(RunMenu, TheKeyHookGetsUnhandledKeysScanCodes) {
    struct Case {
        const char* name;
        uint16_t key_hook_data;
        // 0x2D is the scan code of X. Down is missing from the list because the menu handles it
        // itself.
        std::vector<std::pair<int, int>> calls;
        bool chosen;
        uint8_t item;
    };
    const Case cases[] = {
        {"with key hook data", 1, {{1, 0x2D}, {1, 0x00}}, true, 1},
        {"without key hook data the hook is not called", 0, {}, false, NO_ITEM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hook_calls.clear();
        TestPc pc;
        MenuDef menu = six_item_menu();
        menu.menu.key_hook_data = c.key_hook_data;
        menu.menu.key_hook = end_on_ctrl_break;
        // With the hook active the menu ends at the code 0x0000 and does not need Esc. Without it,
        // X and 0x0000 are ignored and Esc cancels, which gives NO_ITEM.
        pc.key(keys::DOWN).key(keys::X).code(0x0000).key(keys::ESC);
        MenuResult result = {};
        run_returning(pc, [&] {
            start();
            open_menu(menu);
            result = run_menu(menu.window, 0, false);
        });
        EXPECT_EQ(hook_calls, c.calls);
        EXPECT_EQ(result.chosen, c.chosen);
        EXPECT_EQ(result.item, c.item);
    }
}

// ---- bit operations -----------------------------------------------------------------------------

TEST(Bits, IndexesAreTakenModulo16AndCountsOf0OrAbove16MeanAll) {
    // 17 modulo 16 is bit 1. In the same way 16 below is bit 0 and 18 is bit 2.
    EXPECT_EQ(set_bit(0, 17), 0x0002);
    EXPECT_EQ(set_bit(0x0001, 15), 0x8001);
    EXPECT_EQ(clear_bit(0xFFFF, 16), 0xFFFE);
    EXPECT_EQ(clear_bit(0x0000, 3), 0x0000);
    EXPECT_TRUE(test_bit(0x0004, 18));
    EXPECT_FALSE(test_bit(0x0004, 3));

    struct SearchCase {
        uint16_t mask;
        // How many bits are searched, starting from bit 0. With a count of 8, bit 8 of 0x0100 lies
        // just outside; with 9 it is found.
        uint8_t count;
        bool found;
        // 0xFF when no bit is found within the count.
        uint8_t index;
        uint8_t set_bits;
        // The whole mask with the found bit cleared, including bits beyond the count: 0x00FF with
        // a count of 4 gives 0x00FE. With nothing found the mask comes back unchanged.
        uint16_t cleared;
    };
    // clang-format off
    const SearchCase cases[] = {
        {0x0000, 16, false, 0xFF,  0, 0x0000},
        {0x0110, 16, true,  4,     2, 0x0100},
        {0x0100,  8, false, 0xFF,  0, 0x0100},  // only the lowest 8 bits are searched
        {0x0100,  9, true,  8,     1, 0x0000},
        {0x0100,  0, true,  8,     1, 0x0000},  // 0 means 16
        {0x8000, 17, true,  15,    1, 0x0000},  // above 16 means 16
        {0xFFFF,  0, true,  0,    16, 0xFFFE},
        {0xFFFF, 20, true,  0,    16, 0xFFFE},
        {0x00F0,  4, false, 0xFF,  0, 0x00F0},
        {0x00FF,  4, true,  0,     4, 0x00FE},
    };
    // clang-format on
    for (const SearchCase& c : cases) {
        // The count is a uint8_t, which a stream would print as a character, hence the conversion
        // to int.
        SCOPED_TRACE(::testing::Message() << std::hex << c.mask << " " << std::dec << int{c.count});
        const BitSearch lowest = lowest_set_bit(c.mask, c.count);
        EXPECT_EQ(lowest.found, c.found);
        EXPECT_EQ(lowest.index, c.index);
        EXPECT_EQ(count_set_bits(c.mask, c.count), c.set_bits);
        // Reports the same found flag and index as lowest_set_bit and adds the new mask; the mask
        // passed in is const and stays as it was.
        const BitSearch cleared = clear_lowest_set_bit(c.mask, c.count);
        EXPECT_EQ(cleared.found, c.found);
        EXPECT_EQ(cleared.index, c.index);
        EXPECT_EQ(cleared.mask, c.cleared);
    }
}

}  // namespace
