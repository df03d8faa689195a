// What a host may ask of the program, and all it may: the entry, which page
// or dialog waits for the user and where it stands, the hot key a press
// makes, and LEXIMOR.CFG as read and as a save would write it.  The record's
// own types (ConfigImage, FileSnapshot, ConfigWrite) and its reader come
// with app/config_file.h.  A host includes no other header of the program:
// the layer test holds it to this one, so that a page may move or be
// re-titled without a host noticing.
#pragma once

#include <cstdint>

#include "app/config_file.h"
#include "keyboard/hot_keys.h"

// Return codes of the process.
constexpr uint8_t EXIT_OK = 0;
// No memory for the screen, a DOS too old, LEXIMOR.CFG that cannot be made,
// or a save that failed.
constexpr uint8_t EXIT_FAILED = 1;

// The entry.  Never returns: every way out ends the process through DOS.
[[noreturn]] void run_program();

// What waits for the user's key, the newest of the program's windows.
enum class Page : uint8_t {
    none,           // no window of the program's is open
    title,          // the title screen alone
    new_file,       // the first-run dialog, or the one for a file that cannot be used
    cannot_create,  // the notice that no file can be made
    main_menu,
    color_style,
    word_processor,
    primary_hot_keys,
    alternate_hot_keys,
    dictionary_directory,
    lock_wait,     // another program holds the writers' lock: the notice or the question
    changed_file,  // the question before saving over a file another program changed
    save_failed,   // the notice of a failed save (and of the copy kept)
};

Page open_page();

struct PageItem {
    bool found;
    uint8_t item;
};
// The item the open page stands on: the bar of a menu (the main menu, the
// choice pages), the line of a hot-key page (0 Word Definition, 1 Phrase
// Capture, 2 Options menu); not found elsewhere.
PageItem current_item();
// The item the open choice page marks; not found when none is marked, or no
// choice page is open.
PageItem marked_item();
// The main menu's item that opens `page` (one of its five pages).
uint8_t main_menu_item(Page page);
// The main menu's item that saves and leaves.
uint8_t save_and_exit_item();
// The items of a choice page (color_style, word_processor) as a TextList, in
// the order of the values stored; nullptr for any other page.
const char* page_items(Page page);

// What a hot-key page makes of the key in the BIOS buffer.
HotKeyCapture capture_page_key();
// The scan code the program reads the enhanced keystroke `bios_word` as (the
// grey keys folded onto the keys they double).
uint8_t scan_code_read_as(uint16_t bios_word);

// LEXIMOR.CFG as the program last read or made it: what the read found and
// its bytes (read_config_file reads it again).
const FileSnapshot& file_read();
const uint8_t* image_read();
// The image a save would write now: the settings as the pages left them.
const ConfigImage& image_to_save();
// The result of the last save, and where it kept the new settings when
// copy_kept.
const ConfigWrite& last_save_result();
const char* kept_copy_name();
