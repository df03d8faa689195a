// Menus: a window whose text lines are its items, a highlight bar that is one
// more entry on the window stack, and item marks.
#pragma once

#include <cstdint>

#include "toolkit/window.h"

constexpr uint8_t MAX_MENU_ITEMS = 16;

// layout
constexpr uint8_t MENU_WRAP = 0;
constexpr uint8_t MENU_SIDE_EXIT = 1;
constexpr uint8_t MENU_EDGE_EXIT = 2;

// MenuExitCode
constexpr uint8_t MENU_CHOSEN = 0;
constexpr uint8_t MENU_EXIT_RIGHT = 1;  // MENU_SIDE_EXIT
constexpr uint8_t MENU_EXIT_LEFT = 0xFF;
constexpr uint8_t MENU_EXIT_TOP = 1;  // MENU_EDGE_EXIT
constexpr uint8_t MENU_EXIT_BOTTOM = 2;
constexpr uint8_t MENU_EXIT_PAGE_UP = 3;
constexpr uint8_t MENU_EXIT_PAGE_DOWN = 4;
constexpr uint8_t MENU_EXIT_HOME = 5;
constexpr uint8_t MENU_EXIT_END = 6;
constexpr uint8_t MENU_CANCELLED = 0xFF;
constexpr uint8_t NO_ITEM = 0xFF;

// The item marks, each led by its attribute byte: 0 writes exactly one
// character, characters only, so that a mark takes the colours of the cell it
// lands on; any other value writes the whole text in that attribute.
inline constexpr char MARK_ON[] = {0x00, static_cast<char>(0xFB), 0x00};  // √
inline constexpr char MARK_OFF[] = {0x00, ' ', 0x00};

// item_hook reasons
constexpr uint8_t ITEM_HOOK_START = 0;
constexpr uint8_t ITEM_HOOK_ENTER = 1;

struct SideColumn {
    uint16_t side_column_shown = 0;
    uint8_t side_column_offset = 0;
    uint8_t side_column_width = 0;  // 0 means 8
};

// Hooks answer true to end the menu.
using ItemHook = bool (*)(WindowDef& menu, uint8_t item, uint8_t reason);
using KeyHook = bool (*)(WindowDef& menu, uint8_t item, uint8_t scan_code);

struct MenuState {
    uint8_t items_column = 0;
    uint8_t first_item_row = 0;
    uint8_t item_count = 0;
    uint8_t layout = MENU_WRAP;
    uint16_t enabled_items = 0;  // 0: every item can be reached
    SideColumn* item_hook_data = nullptr;
    uint16_t key_hook_data = 0;
    const uint8_t* bar_mono_attribute = nullptr;   // none: default_bar_attribute_mono
    const uint8_t* bar_color_attribute = nullptr;  // none: default_bar_attribute_color
    uint8_t bar_offset = 0;
    uint8_t bar_width = 0;
    uint8_t mark_limit = 0;  // 0: no marks
    uint8_t mark_column = 0;
    uint8_t mark_row = 0;
    uint16_t marks = 0;
    ItemHook item_hook = nullptr;
    KeyHook key_hook = nullptr;
};

// A menu's record: the WindowDef directly followed by its MenuState.
struct MenuDef {
    WindowDef window = {};
    MenuState menu = {};
};

// The `menu` field of a menu record's own window: `.menu = own_menu_state(&record)`.
// Through a function: clang takes a member named in its own object's
// initializer for a read of it.
constexpr MenuState* own_menu_state(MenuDef* record) {
    return &record->menu;
}

struct MenuResult {
    bool chosen;   // Enter or a hook ended the menu
    uint8_t item;  // NO_ITEM when cancelled
    uint8_t code;  // MENU_CHOSEN, a MenuExitCode, or MENU_CANCELLED
};

void fit_menu_to_items(WindowDef& window, uint8_t fit_mode);
MenuResult run_menu(WindowDef& window, uint8_t first_item, bool keep_bar);
// The item the highlight of the menu that runs now stands on; NO_ITEM when
// no menu runs.
uint8_t running_menu_item();

// ---- bit operations on 16-bit masks (an index is taken modulo 16; a count of
// 0 or above 16 means all 16 bits) ----------------------------------------------
struct BitSearch {
    bool found;
    uint8_t index;  // FFh when not found
    uint16_t mask;  // clear_lowest_set_bit: the mask after clearing
};
uint16_t set_bit(uint16_t mask, uint8_t index);
uint16_t clear_bit(uint16_t mask, uint8_t index);
bool test_bit(uint16_t mask, uint8_t index);
BitSearch lowest_set_bit(uint16_t mask, uint8_t count);
uint8_t count_set_bits(uint16_t mask, uint8_t count);
BitSearch clear_lowest_set_bit(uint16_t mask, uint8_t count);
