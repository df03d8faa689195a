// The option pages of the main menu, one per item 0 to 4.
#pragma once

#include <cstdint>

#include "toolkit/menu.h"
#include "toolkit/window.h"

void choose_color_style();
void choose_word_processor();
void edit_primary_hot_keys();
void edit_alternate_hot_keys();
// Which hot-key page is open, and the line it stands on (0 Word Definition,
// 1 Phrase Capture, 2 Options menu).
struct HotKeyPageAt {
    bool open;
    bool alternate;
    uint8_t line;
};
HotKeyPageAt open_hot_key_page();
// Returns true when a directory of three or more characters was entered.
bool edit_dictionary_directory();

// The pages' windows.  Item i of the two choice menus is the value stored:
// color_style and wp_index.
extern MenuDef color_menu;
extern MenuDef wp_menu;
extern WindowDef hot_key_window;  // heading: the page's title while it runs
extern WindowDef directory_dialog;
