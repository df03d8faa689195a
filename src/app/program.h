// The program's entry: the command line, the title screen, the main menu that
// hands each choice to an option page, and the way out.
#pragma once

#include <cstdint>

#include "app/host_interface.h"
#include "screen/video.h"
#include "toolkit/menu.h"

// 1 when the command line asked for monochrome attributes (/L).
extern uint8_t mono_switch;
extern ScreenSetup screen_setup;
extern WindowDef title_window;
extern MenuDef main_menu;

// The main menu's items, in the order run_menu numbers them.
constexpr uint8_t ITEM_COLORS = 0;
constexpr uint8_t ITEM_WORD_PROCESSOR = 1;
constexpr uint8_t ITEM_PRIMARY_HOT_KEYS = 2;
constexpr uint8_t ITEM_ALTERNATE_HOT_KEYS = 3;
constexpr uint8_t ITEM_DICTIONARY_DIRECTORY = 4;
constexpr uint8_t ITEM_SAVE_AND_EXIT = 5;
constexpr uint8_t ITEM_QUIT = 6;
constexpr uint8_t PAGE_COUNT = 5;

// A page of the main menu, items 0 to 4.
using PageOperation = void (*)();
extern const PageOperation page_table[PAGE_COUNT];

// Sets mono_switch from the first word of the DOS command tail (PSP:81h).
void parse_command_line();
// Opens the full-screen title window and shades its body.
void draw_title_screen();
// Clears the screen, gives back the cursor saved at start-up, homes it and
// ends the process.
[[noreturn]] void exit_program(uint8_t return_code);
