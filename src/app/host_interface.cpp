// The program's answers to a host, from its own records: the window stack
// says which record waits for the key, the menu and the hot-key page where
// they stand.
#include "app/host_interface.h"

#include "app/config.h"
#include "app/pages.h"
#include "app/program.h"
#include "keyboard/key_input.h"
#include "toolkit/menu.h"
#include "toolkit/window.h"

namespace {

// Ties a window record to the page a host is told about. The answers below build on this table:
// open_page matches the open windows against it by address, and current_item and marked_item start
// from what open_page returns. Nothing is cached here, so an answer holds only until the program
// moves on. Several records may share a page, but each record stands once, since the first match
// wins.
struct PageOfRecord {
    const WindowDef* record;
    Page page;
};

// clang-format off
constexpr PageOfRecord PAGE_OF_RECORD[] = {
//   record                     page
    {&title_window,             Page::title},
    {&new_config_dialog,        Page::new_file},
    {&invalid_file_dialog,      Page::new_file},
    {&creation_error_dialog,    Page::cannot_create},
    {&main_menu.window,         Page::main_menu},
    {&color_menu.window,        Page::color_style},
    {&wp_menu.window,           Page::word_processor},
    {&hot_key_window,           Page::primary_hot_keys},  // or alternate: the page says
    {&directory_dialog,         Page::dictionary_directory},
    {&lock_wait_notice,         Page::lock_wait},
    {&lock_held_dialog,         Page::lock_wait},
    {&changed_file_dialog,      Page::changed_file},
    {&save_error_dialog,        Page::save_failed},
    {&kept_copy_dialog,         Page::save_failed},
};
// clang-format on

// The menu record of a choice page.
const MenuDef* choice_menu_of(Page page) {
    if (page == Page::color_style) return &color_menu;
    if (page == Page::word_processor) return &wp_menu;
    return nullptr;
}

}  // namespace

Page open_page() {
    for (uint16_t depth = 0; depth < open_window_count(); ++depth) {
        const WindowDef* record = open_window_record(depth);
        for (const PageOfRecord& known : PAGE_OF_RECORD) {
            // A window that is not in the table does not end the search; the next depth is tried,
            // so the answer is then the page of a window further along.
            if (known.record != record) continue;
            // Both hot-key pages open the one hot_key_window, so its address cannot tell them
            // apart.
            if (known.page == Page::primary_hot_keys && open_hot_key_page().alternate)
                return Page::alternate_hot_keys;
            return known.page;
        }
    }
    return Page::none;
}

PageItem current_item() {
    const Page page = open_page();
    // These pages keep their line in line_now, not in a menu, so running_menu_item is not asked.
    if (page == Page::primary_hot_keys || page == Page::alternate_hot_keys)
        return {true, open_hot_key_page().line};
    const uint8_t item = running_menu_item();
    // Item 0 is also a real item, so callers must test found before using the number.
    if (item == NO_ITEM) return {false, 0};
    return {true, item};
}

PageItem marked_item() {
    const MenuDef* menu = choice_menu_of(open_page());
    if (menu == nullptr) return {false, 0};
    // With several marks set the lowest is reported: marks on items 2 and 4 give 2.
    const BitSearch mark = lowest_set_bit(menu->menu.marks, menu->menu.item_count);
    return {mark.found, mark.found ? mark.index : uint8_t{0}};
}

uint8_t main_menu_item(Page page) {
    switch (page) {
        case Page::color_style:
            return ITEM_COLORS;
        case Page::word_processor:
            return ITEM_WORD_PROCESSOR;
        case Page::primary_hot_keys:
            return ITEM_PRIMARY_HOT_KEYS;
        case Page::alternate_hot_keys:
            return ITEM_ALTERNATE_HOT_KEYS;
        case Page::dictionary_directory:
            return ITEM_DICTIONARY_DIRECTORY;
        default:
            return NO_ITEM;
    }
}

uint8_t save_and_exit_item() {
    return ITEM_SAVE_AND_EXIT;
}

const char* page_items(Page page) {
    const MenuDef* menu = choice_menu_of(page);
    return menu != nullptr ? menu->window.texts : nullptr;
}

HotKeyCapture capture_page_key() {
    detect_enhanced_keyboard();
    return capture_hot_key();
}

uint8_t scan_code_read_as(uint16_t bios_word) {
    return scan_code_of(fold_enhanced_key(bios_word));
}

const FileSnapshot& file_read() {
    return seen_file;
}

const uint8_t* image_read() {
    return seen_bytes;
}

const ConfigImage& image_to_save() {
    // This is the live record, so its checksum field may be out of date until write_config_file
    // fills it in.
    return config_image;
}

const ConfigWrite& last_save_result() {
    return last_save;
}

// An overload without parameters, distinct from the one in config_file.h that builds a name.
const char* kept_copy_name() {
    return kept_copy;
}
