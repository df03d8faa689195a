// The entry, the main menu and the way out.
#include "app/program.h"

#include "app/attributes.h"
#include "app/config.h"
#include "app/pages.h"
#include "keyboard/key_input.h"
#include "screen/cursor.h"
#include "screen/screen.h"
#include "screen/video.h"
#include "toolkit/menu.h"
#include "toolkit/window.h"

namespace {

// The body of the title window below its heading and separator.
constexpr uint8_t SHADE_CHARACTER = 0xB1;  // medium shade
constexpr uint8_t SHADE_TOP_ROW = 3;
constexpr uint8_t SHADE_LEFT_COLUMN = 1;
constexpr uint8_t SHADE_HEIGHT = 21;
constexpr uint8_t SHADE_WIDTH = 78;

constexpr uint8_t FIT_HEIGHT_AND_WIDTH = 0;
constexpr bool REMOVE_BAR = false;

constexpr uint8_t LOWER_CASE_BIT = 0x20;

// Without the window stack no window can open; the program says so the plain
// DOS way instead.
constexpr char NO_MEMORY_MESSAGE[] = "Not enough memory to run LXCONFIG.\r\n";

// Without 5Bh, the create that never opens an existing file, no save is safe:
// the oldest DOS the program runs on is pc::DOS_CREATE_NEW_VERSION.
constexpr char OLD_DOS_MESSAGE[] = "LXCONFIG needs DOS 3.0 or later.\r\n";

constexpr char TITLE_HEADING[] = "Leximor(tm) (View or change configurations)";

constexpr char MAIN_MENU_HEADING[] = "   Configuration options";
constexpr char MAIN_MENU_ITEMS[] =
    "  Choose colors\0"                   // 0 ITEM_COLORS
    "  Word Processor\0"                  // 1 ITEM_WORD_PROCESSOR
    "  Primary hot keys\0"                // 2 ITEM_PRIMARY_HOT_KEYS
    "  Alternate hot keys\0"              // 3 ITEM_ALTERNATE_HOT_KEYS
    "  Dictionary Directory    \0"        // 4 ITEM_DICTIONARY_DIRECTORY
    "  Save, then exit\0"                 // 5 ITEM_SAVE_AND_EXIT
    "  Quit, (do not save)\0";            // 6 ITEM_QUIT
constexpr uint8_t MAIN_MENU_HEIGHT = 11;  // frame, heading with separator, seven items
constexpr uint8_t MAIN_MENU_WIDTH = 28;   // frame and the widest item
static_assert(measure_texts(MAIN_MENU_ITEMS).line_count == ITEM_QUIT + 1);
static_assert(MAIN_MENU_HEIGHT == 2 + 2 + measure_texts(MAIN_MENU_ITEMS).line_count);
static_assert(MAIN_MENU_WIDTH == 2 + measure_texts(MAIN_MENU_ITEMS).longest);

// Returns only when the user chose not to save over a file another program
// changed, or not to wait longer for another program's lock: nothing was
// written, and the main menu runs again.
void save_and_exit() {
    ConfigWrite saved = save_config();
    if (saved.ok()) exit_program(EXIT_OK);
    if (saved.failure == SaveFailure::changed_elsewhere || saved.failure == SaveFailure::busy)
        return;
    report_save_failure(saved);
    exit_program(EXIT_FAILED);
}

[[noreturn]] void run_main_menu() {
    uint8_t first_item = ITEM_COLORS;
    for (;;) {
        MenuResult choice = run_menu(main_menu.window, first_item, REMOVE_BAR);
        if (!choice.chosen || choice.item >= ITEM_QUIT) exit_program(EXIT_OK);
        if (choice.item == ITEM_SAVE_AND_EXIT) {
            save_and_exit();
            first_item = ITEM_SAVE_AND_EXIT;
            continue;
        }
        page_table[choice.item]();
        // The menu stayed on the screen under the page; only the bar moves on.
        first_item = static_cast<uint8_t>(choice.item + 1);
    }
}

}  // namespace

PROGRAM_STATE constinit uint8_t mono_switch = 0;

// Every field not given is 0: detect the adapter, 80 x 25, the segment of
// the adapter, allocate the scratch buffer.
PROGRAM_STATE constinit ScreenSetup screen_setup = {
    .adapter_type = ADAPTER_NONE,
    .window_stack_paragraphs = 640,  // 10,240 bytes
    .scratch_segment = 0,
    .scratch_size = pc::TEXT_PAGE_BYTES,  // one screen of cells
    .window_capacity = 8,
};

PROGRAM_STATE constinit WindowDef title_window = {
    .height = 25,
    .width = 80,
    .flags = WF_CENTER_HEADING,
    .mono_attribute = &GREY_ON_BLACK,
    .color_attribute = &BLACK_ON_GREY,
    .heading = TITLE_HEADING,
    .shadow_fill = WIDE_SHADOW_FILL,
};

// Its MenuState all 0 at load: MENU_WRAP, every item enabled, no hooks, the
// default bar, no marks; fit_menu_to_items lays it out.
PROGRAM_STATE constinit MenuDef main_menu = {
    .window =
        {
            .left_column = 3,
            .top_row = 3,
            .height = MAIN_MENU_HEIGHT,
            .width = MAIN_MENU_WIDTH,
            .flags = WF_SHADOW,
            .mono_attribute = &GREY_ON_BLACK,
            .color_attribute = &GREY_ON_BLUE,
            .texts = MAIN_MENU_ITEMS,
            .heading = MAIN_MENU_HEADING,
            .menu = own_menu_state(&main_menu),
            .shadow_fill = WIDE_SHADOW_FILL,
        },
};

// clang-format off
constexpr PageOperation page_table[PAGE_COUNT] = {
    choose_color_style,                       // 0 ITEM_COLORS
    choose_word_processor,                    // 1 ITEM_WORD_PROCESSOR
    edit_primary_hot_keys,                    // 2 ITEM_PRIMARY_HOT_KEYS
    edit_alternate_hot_keys,                  // 3 ITEM_ALTERNATE_HOT_KEYS
    [] { edit_dictionary_directory(); },      // 4 ITEM_DICTIONARY_DIRECTORY: result not used
};
// clang-format on

void run_program() {
    running_dos_version = pc::dos_version();
    if (running_dos_version < pc::DOS_CREATE_NEW_VERSION) {
        pc::dos_write(pc::STDOUT_HANDLE, OLD_DOS_MESSAGE, sizeof(OLD_DOS_MESSAGE) - 1);
        pc::dos_terminate(EXIT_FAILED);
    }
    parse_command_line();
    detect_enhanced_keyboard();
    if (start_screen(START_NEW, screen_setup) != SCREEN_STARTED) {
        pc::dos_write(pc::STDOUT_HANDLE, NO_MEMORY_MESSAGE, sizeof(NO_MEMORY_MESSAGE) - 1);
        pc::dos_terminate(EXIT_FAILED);
    }
    // The switch alone decides, whatever the adapter suggested.
    set_mono_attributes(mono_switch);
    clear_screen(GREY_ON_BLACK);
    push_cursor();
    draw_title_screen();
    if (load_config() == LoadOutcome::must_exit) exit_program(EXIT_FAILED);
    fit_menu_to_items(main_menu.window, FIT_HEIGHT_AND_WIDTH);
    if (!open_window(main_menu.window)) exit_program(EXIT_FAILED);
    run_main_menu();
}

void parse_command_line() {
    uint16_t psp = pc::dos_psp_segment();
    for (uint16_t offset = pc::PSP_COMMAND_TAIL; offset < pc::PSP_SIZE; ++offset) {
        uint8_t c = pc::read_byte(pc::far_address(psp, offset));
        if (c == ' ') continue;
        // Only the first word counts: a control character (the closing CR, a
        // tab) or anything but a slash ends the scan.
        if (c < ' ' || c != '/') return;
        if (offset + 1 < pc::PSP_SIZE) {
            uint8_t letter = pc::read_byte(pc::far_address(psp, offset + 1));
            if ((letter | LOWER_CASE_BIT) == 'l') mono_switch = 1;
        }
        return;
    }
}

void draw_title_screen() {
    if (!open_window(title_window)) return;
    uint8_t shade = is_mono_attributes() ? GREY_ON_BLACK : BLACK_ON_GREY;
    fill_area(SHADE_TOP_ROW, SHADE_LEFT_COLUMN, SHADE_HEIGHT, SHADE_WIDTH, SHADE_CHARACTER, shade);
}

void exit_program(uint8_t return_code) {
    // The open windows are not closed one by one: the clear replaces them.
    clear_screen(GREY_ON_BLACK);
    pop_cursor();
    set_cursor_position(cursor_position(0, 0));
    pc::dos_terminate(return_code);
}
