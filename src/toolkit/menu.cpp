// Menus: fitting a menu window to its items, and the key loop that moves the
// highlight bar, ticks marks and calls the owner's hooks.
#include "toolkit/menu.h"

#include "keyboard/key_input.h"
#include "screen/cursor.h"
#include "screen/screen.h"
#include "screen/video.h"

namespace {

// The item the running menu stands on, for running_menu_item.
PROGRAM_STATE constinit uint8_t item_now = NO_ITEM;

constexpr uint8_t DEFAULT_SIDE_COLUMN_WIDTH = 8;
constexpr uint8_t WIDEST_SCREEN = pc::TEXT_COLUMNS;

// Only ever widens: a need below `current` keeps `current`. The cap comes before the cast, so a
// need of 300 gives 255 instead of wrapping to 44.
uint8_t grown(uint8_t current, int needed) {
    if (needed > 0xFF) needed = 0xFF;
    return needed >= current ? static_cast<uint8_t>(needed) : current;
}

// One menu run: the menu, its current item and the bar entry it owns.
class MenuRun {
public:
    explicit MenuRun(MenuState& menu) : menu_(menu) {}

    uint8_t item_count() const {
        return menu_.item_count > MAX_MENU_ITEMS ? MAX_MENU_ITEMS : menu_.item_count;
    }

    // An empty mask means that every item is enabled, so a menu cannot disable all its items
    // through it.
    bool reachable(uint8_t item) const {
        return menu_.enabled_items == 0 || test_bit(menu_.enabled_items, item);
    }

    // The next reachable item after `from` (before it when `backward`);
    // NO_ITEM when the search passes an end without `wrap`, or finds none.
    uint8_t step(uint8_t from, bool backward, bool wrap) const {
        // Since k stops at the count, one correction by the count is enough for a wrap: from item
        // 4 of 5, forward, k = 1 gives 5, which becomes 0. With `wrap` the last candidate is
        // `from` itself, so a lone reachable item finds itself.
        int count = item_count();
        for (int k = 1; k <= count; ++k) {
            int item = backward ? from - k : from + k;
            if (item < 0 || item >= count) {
                if (!wrap) return NO_ITEM;
                item = backward ? item + count : item - count;
            }
            if (reachable(static_cast<uint8_t>(item))) return static_cast<uint8_t>(item);
        }
        return NO_ITEM;
    }

    uint8_t first() const {
        if (item_count() == 0) return NO_ITEM;
        // step() never looks at its starting item without wrapping, so item 0 is tested on its own
        // first.
        return reachable(0) ? 0 : step(0, false, false);
    }

    uint8_t last() const {
        if (item_count() == 0) return NO_ITEM;
        uint8_t end = static_cast<uint8_t>(item_count() - 1);
        return reachable(end) ? end : step(end, true, false);
    }

    void remove_bar() {
        if (!bar_on_stack_) return;
        // Cleared before the check below: a bar whose entry is no longer the newest is given up
        // for good, and later calls do not try again.
        bar_on_stack_ = false;
        // Only the entry this run pushed is closed, and only while it is the newest.
        if (open_window_count() != bar_entry_count_ || newest_window_entry() != bar_entry_) return;
        close_window();
    }

    // Without room on the stack the menu runs on without a bar.
    void push_bar(uint8_t item) {
        // Set before the push, so running_menu_item() is right even when the stack has no room for
        // a bar.
        item_now = item;
        uint8_t row = static_cast<uint8_t>(menu_.first_item_row + item);
        uint8_t column = static_cast<uint8_t>(menu_.items_column + menu_.bar_offset);
        // The entry is pushed before the row is recoloured, so what it saves is the row without
        // the bar.
        if (!push_window(row, column, 1, menu_.bar_width)) return;
        bar_on_stack_ = true;
        bar_entry_count_ = open_window_count();
        bar_entry_ = newest_window_entry();
        modify_attributes(row, column, menu_.bar_width, 0x00, bar_attribute());
        // The hidden cursor stands on the bar, for what follows the cursor
        // (a screen reader, a magnifier) to follow the choice.
        set_cursor_position(cursor_position(row, column));
    }

    void move_bar(uint8_t item) {
        // The old bar goes first, or moving to the same item would save highlighted cells under
        // the new bar.
        remove_bar();
        push_bar(item);
    }

    // The first byte of a mark is its attribute and the text follows it. A zero attribute writes
    // one character and leaves the cell's colours alone.
    void draw_mark(uint8_t item, const char* mark) {
        uint8_t row = static_cast<uint8_t>(menu_.first_item_row + item + menu_.mark_row);
        uint8_t column = static_cast<uint8_t>(menu_.items_column + menu_.mark_column);
        uint8_t attribute = static_cast<uint8_t>(mark[0]);
        if (attribute == 0) {
            write_text(row, column, mark + 1, 1, TEXT_CHARACTERS_ONLY, 0);
        } else {
            write_text(row, column, mark + 1, 0, TEXT_GIVEN_ATTRIBUTE, attribute);
        }
    }

    void draw_marks() {
        for (uint8_t item = 0; item < item_count(); ++item) {
            draw_mark(item, test_bit(menu_.marks, item) ? MARK_ON : MARK_OFF);
        }
    }

    // At the limit a new tick pushes out the lowest-numbered marked item, whatever the order of
    // ticking. With a limit of 2 and items 0 and 2 marked (binary 0101), ticking item 3 drops item
    // 0 and leaves 1100. A limit of 1 therefore works like radio buttons.
    void toggle_mark(uint8_t item) {
        if (test_bit(menu_.marks, item)) {
            menu_.marks = clear_bit(menu_.marks, item);
            draw_mark(item, MARK_OFF);
            return;
        }
        if (count_set_bits(menu_.marks, menu_.item_count) >= menu_.mark_limit) {
            BitSearch oldest = clear_lowest_set_bit(menu_.marks, menu_.item_count);
            menu_.marks = oldest.mask;
            if (oldest.found) draw_mark(oldest.index, MARK_OFF);
        }
        menu_.marks = set_bit(menu_.marks, item);
        draw_mark(item, MARK_ON);
    }

    bool has_item_hook() const {
        return menu_.item_hook_data != nullptr && menu_.item_hook != nullptr;
    }
    bool has_key_hook() const { return menu_.key_hook_data != 0 && menu_.key_hook != nullptr; }

private:
    // Looked up at every push, so a changed attribute shows at the next move of the bar. A null
    // pointer in the menu selects the screen-wide default.
    uint8_t bar_attribute() const {
        if (is_mono_attributes()) {
            return menu_.bar_mono_attribute != nullptr ? *menu_.bar_mono_attribute
                                                       : video_state.default_bar_attribute_mono;
        }
        return menu_.bar_color_attribute != nullptr ? *menu_.bar_color_attribute
                                                    : video_state.default_bar_attribute_color;
    }

    MenuState& menu_;
    bool bar_on_stack_ = false;
    // These two mean something only while bar_on_stack_ is true; remove_bar() compares both with
    // the top of the stack.
    uint16_t bar_entry_count_ = 0;
    uint16_t bar_entry_ = 0;
};

// What a navigation key does: a new current item, or the end of the menu.
struct Navigation {
    // False passes the key on to the key hook in run_menu().
    bool handled;
    bool ends;
    uint8_t item;
    // Read only when `ends` is true.
    uint8_t code;
};

// Decides without drawing or changing the menu; run_menu() carries the answer out. Any layout
// other than the edge and side ones wraps in all four directions.
Navigation navigate(const MenuRun& run, uint8_t layout, uint8_t current, KeyCode key) {
    auto go = [current](uint8_t item) {
        // A search that finds nothing leaves the current item where it is, yet the key still
        // counts as handled.
        return Navigation{true, false, item == NO_ITEM ? current : item, MENU_CHOSEN};
    };
    auto end = [current](uint8_t code) { return Navigation{true, true, current, code}; };
    bool edge = layout == MENU_EDGE_EXIT;
    bool side = layout == MENU_SIDE_EXIT;
    switch (key) {
        case KEY_RIGHT:
            if (side) return end(MENU_EXIT_RIGHT);
            return go(edge ? current : run.step(current, false, true));
        case KEY_DOWN:
            if (edge) {
                // No wrap here: on item 3 of items 0 to 3 the search passes the end and the menu
                // ends with MENU_EXIT_BOTTOM. The same happens when only disabled items follow.
                uint8_t next = run.step(current, false, false);
                return next == NO_ITEM ? end(MENU_EXIT_BOTTOM) : go(next);
            }
            return go(run.step(current, false, true));
        case KEY_UP:
            if (edge) {
                uint8_t previous = run.step(current, true, false);
                return previous == NO_ITEM ? end(MENU_EXIT_TOP) : go(previous);
            }
            return go(run.step(current, true, true));
        case KEY_LEFT:
            if (side) return end(MENU_EXIT_LEFT);
            return go(edge ? current : run.step(current, true, true));
        case KEY_HOME:
            return edge ? end(MENU_EXIT_HOME) : go(run.first());
        case KEY_END:
            return edge ? end(MENU_EXIT_END) : go(run.last());
        case KEY_PAGE_UP:
            return edge ? end(MENU_EXIT_PAGE_UP) : go(run.first());
        case KEY_PAGE_DOWN:
            return edge ? end(MENU_EXIT_PAGE_DOWN) : go(run.last());
        default:
            return Navigation{false, false, current, MENU_CHOSEN};
    }
}

}  // namespace

// Mode 0 may grow both height and width, mode 1 only the width, and other modes neither; the
// menu's own fields are set in every mode. Texts that are null or cannot be measured leave
// everything untouched.
void fit_menu_to_items(WindowDef& window, uint8_t fit_mode) {
    if (window.texts == nullptr) return;
    TextMeasure measure = measure_texts(window.texts);
    if (!measure.ok) return;
    const int heading_rows = window.heading != nullptr ? 2 : 0;
    if (fit_mode == 0) {
        // Six lines under a heading need 6 + 2 + 2 = 10 rows.
        window.height = grown(window.height, measure.line_count + 2 + heading_rows);
    }
    if (fit_mode == 0 || fit_mode == 1) {
        window.width =
            grown(window.width, measure.longest + 2 + window.left_margin + window.right_margin);
    }
    MenuState* menu = window.menu;
    if (menu == nullptr) return;
    // Absolute screen positions, worked out from where the window stands now; the bar and the
    // marks are placed from them.
    menu->items_column = static_cast<uint8_t>(window.left_column + 1 + window.left_margin);
    menu->first_item_row =
        static_cast<uint8_t>(window.top_row + 1 + window.top_margin + heading_rows);
    menu->item_count = measure.line_count;
    menu->bar_width = measure.longest;
    if (menu->layout > MENU_EDGE_EXIT) menu->layout = MENU_WRAP;

    // The item hook's data doubles as the description of the side column.
    SideColumn* side = menu->item_hook_data;
    if (side == nullptr || side->side_column_shown == 0) return;
    const int width = window.width;
    const int side_width =
        side->side_column_width != 0 ? side->side_column_width : DEFAULT_SIDE_COLUMN_WIDTH;
    // A width of 20 with the default side column becomes 20 + 1 + 8 + 1 = 30. The sum is an int,
    // so it is capped before it is narrowed to a byte.
    int widened = width + 1 + side_width + 1;
    window.width = static_cast<uint8_t>(widened > WIDEST_SCREEN ? WIDEST_SCREEN : widened);
    // A nonzero offset is replaced by the place just past the old width, 21 for a width of 20;
    // zero stays zero.
    if (menu->layout <= MENU_SIDE_EXIT && side->side_column_offset != 0) {
        side->side_column_offset = static_cast<uint8_t>(width + 1);
    }
}

// The window must have a menu, and `first_item` is used as given, without a test that it is
// enabled. Every way out of the loop is a break, so the cursor pushed here is popped again.
MenuResult run_menu(WindowDef& window, uint8_t first_item, bool keep_bar) {
    MenuState& menu = *window.menu;
    MenuRun run(menu);
    uint8_t current = first_item;
    MenuResult result = {false, NO_ITEM, MENU_CANCELLED};

    push_cursor();
    hide_cursor();
    // Marks and the start hook's drawing come before the first bar, so that the bar saves them
    // beneath it.
    if (menu.mark_limit != 0) run.draw_marks();
    if (run.has_item_hook()) menu.item_hook(window, NO_ITEM, ITEM_HOOK_START);
    run.move_bar(current);

    for (;;) {
        KeyCode key = read_key();
        if (char_code_of(key) == CHAR_ENTER) {
            // In a menu with marks Enter only ticks; it never chooses an item or reaches the item
            // hook.
            if (menu.mark_limit != 0) {
                // The bar is off the screen while the mark is drawn, so the
                // mark lands on the real cells and is saved under the new bar.
                run.remove_bar();
                run.toggle_mark(current);
                run.push_bar(current);
                continue;
            }
            if (run.has_item_hook()) {
                if (menu.item_hook(window, current, ITEM_HOOK_ENTER)) {
                    result = {true, current, MENU_CHOSEN};
                    break;
                }
                // The hook declined to end the menu. Moving the bar to the same item redraws it
                // and sets item_now again, which a menu run inside the hook would have left at
                // NO_ITEM.
                run.move_bar(current);
                continue;
            }
            result = {true, current, MENU_CHOSEN};
            break;
        }
        // Tested before navigation and the key hook, so neither can take Escape over.
        if (key == KEY_ESCAPE) {
            result = {false, NO_ITEM, MENU_CANCELLED};
            break;
        }
        Navigation navigation = navigate(run, menu.layout, current, key);
        if (navigation.handled) {
            if (navigation.ends) {
                // Not a choice, but the item is still reported, so the caller knows where the bar
                // stood.
                result = {false, current, navigation.code};
                break;
            }
            current = navigation.item;
            run.move_bar(current);
            continue;
        }
        // Sees only the keys that navigate() left alone, and by scan code only. When it returns
        // false the key is dropped.
        if (run.has_key_hook() && menu.key_hook(window, current, scan_code_of(key))) {
            result = {true, current, MENU_CHOSEN};
            break;
        }
    }

    // A kept bar stays on the window stack after this run is gone, and closing it falls to the
    // caller.
    if (!keep_bar) run.remove_bar();
    pop_cursor();
    item_now = NO_ITEM;
    return result;
}

uint8_t running_menu_item() {
    return item_now;
}

// ---- bit operations --------------------------------------------------------------

namespace {
// Zero, or a count above 16, stands for the whole mask.
constexpr uint8_t searched_bits(uint8_t count) {
    return count == 0 || count > 16 ? 16 : count;
}
}  // namespace

// The index wraps at 16, here and in the two functions below: 17 means bit 1.
uint16_t set_bit(uint16_t mask, uint8_t index) {
    return static_cast<uint16_t>(mask | 1u << (index % 16));
}

uint16_t clear_bit(uint16_t mask, uint8_t index) {
    return static_cast<uint16_t>(mask & ~(1u << (index % 16)));
}

bool test_bit(uint16_t mask, uint8_t index) {
    return (mask >> (index % 16) & 1u) != 0;
}

BitSearch lowest_set_bit(uint16_t mask, uint8_t count) {
    uint8_t bits = searched_bits(count);
    for (uint8_t index = 0; index < bits; ++index) {
        if (test_bit(mask, index)) return BitSearch{true, index, mask};
    }
    // Without a set bit the index is 0xFF, so `found` must be tested before the index is used.
    return BitSearch{false, 0xFF, mask};
}

uint8_t count_set_bits(uint16_t mask, uint8_t count) {
    uint8_t bits = searched_bits(count);
    uint8_t set = 0;
    for (uint8_t index = 0; index < bits; ++index)
        set += test_bit(mask, index) ? 1 : 0;
    return set;
}

// The caller's mask is not changed; the new one comes back in the result. Binary 0110 gives index
// 1 and mask 0100, and a mask with no bit found comes back as it was.
BitSearch clear_lowest_set_bit(uint16_t mask, uint8_t count) {
    BitSearch lowest = lowest_set_bit(mask, count);
    if (lowest.found) lowest.mask = clear_bit(mask, lowest.index);
    return lowest;
}
