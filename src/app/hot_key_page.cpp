// The two hot-key pages: the primary and the alternate set of three hot keys,
// chosen by pressing them and written straight into config_image.
#include "app/attributes.h"
#include "app/config.h"
#include "app/pages.h"
#include "keyboard/hot_keys.h"
#include "keyboard/key_input.h"
#include "screen/cursor.h"
#include "screen/screen.h"
#include "screen/tones.h"
#include "toolkit/window.h"

namespace {

constexpr uint8_t SLOTS_PER_PAGE = 3;

// Keys typed ahead of a refused one are thrown away with it, so that a burst
// of keys (a paste) costs one tone rather than one each; a key typed while
// the tone sounds is read as usual.
void refuse(uint8_t tone) {
    flush_keyboard();
    sound_tone(tone);
}

// A slot refers into config_image: name_field is the text of a HotKeyName,
// the byte after its capacity byte.
struct HotKeySlot {
    char* name_field;
    HotKey* record;
};

// Slots in the order Word Definition, Phrase Capture, Options menu.
struct HotKeyPage {
    const char* title;
    HotKeySlot slots[SLOTS_PER_PAGE];
};

// The heading is not centred: the leading blanks place it.
constexpr char PRIMARY_TITLE[] = "    Primary (starting) Hot Keys";
constexpr char ALTERNATE_TITLE[] = "      Alternate Hot Keys";

constexpr HotKeyPage primary_page = {
    .title = PRIMARY_TITLE,
    .slots =
        {
            {config_image.hot_key_names[0].text, &config_image.hot_keys[0]},
            {config_image.hot_key_names[1].text, &config_image.hot_keys[1]},
            {config_image.hot_key_names[2].text, &config_image.hot_keys[2]},
        },
};

constexpr HotKeyPage alternate_page = {
    .title = ALTERNATE_TITLE,
    .slots =
        {
            {config_image.hot_key_names[3].text, &config_image.hot_keys[3]},
            {config_image.hot_key_names[4].text, &config_image.hot_keys[4]},
            {config_image.hot_key_names[5].text, &config_image.hot_keys[5]},
        },
};

// Where the open page stands, for a host that asks: the page, and its line.
PROGRAM_STATE constinit const HotKeyPage* page_now = nullptr;
PROGRAM_STATE constinit uint8_t line_now = 0;

// Lines 1 to 3 label the names shown to their right.
constexpr char HOT_KEY_TEXTS[] =
    " Word Definition:\0"
    " Phrase Capture:\0"
    " Options menu:\0"
    " \xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\0"
    " Press hot key; name will appear.\0"
    " (Illegal key combinations BEEP)\0"
    " Valid Choices:\0"
    "  \x10"
    " CTRL  + letter or fn key\0"
    "  \x10"
    " ALT   + letter or fn key\0"
    "  \x10"
    " Shift + fn key\0"
    " \0"
    "  letter = A - Z\0"
    "  fn key = F1, F2 ... F12\0"
    "  Shift  = Left or Right Shift key\0"
    " \0"
    "  - Press ESCAPE when finished -\0";

}  // namespace

// Shared by both pages; each sets the heading to its title before opening.
PROGRAM_STATE constinit WindowDef hot_key_window = {
    .left_column = 39,
    .top_row = 3,
    .height = 20,
    .width = 38,
    .flags = WF_SHADOW,
    .mono_attribute = &GREY_ON_BLACK,
    .color_attribute = &GREY_ON_BLUE,
    .left_margin = 1,
    .right_margin = 1,
    .texts = HOT_KEY_TEXTS,
    .shadow_fill = WIDE_SHADOW_FILL,
};

namespace {

static_assert(measure_texts(HOT_KEY_TEXTS).line_count == 20 - 4);
static_assert(measure_texts(HOT_KEY_TEXTS).longest <= 38 - 2 - 1 - 1);
static_assert(string_length(PRIMARY_TITLE) <= 38 - 2);

// The names stand right of the three labels, from column 60 on rows 6 to 8.
constexpr uint8_t NAME_COLUMN_OFFSET = 21;
constexpr uint8_t NAME_ROW_OFFSET = 3;
constexpr uint8_t NAME_DISPLAY_WIDTH = 16;
constexpr char BLANKS_16[] = "                ";
static_assert(string_length(BLANKS_16) == NAME_DISPLAY_WIDTH);
static_assert(HOT_KEY_NAME_CAPACITY <= NAME_DISPLAY_WIDTH);

constexpr uint8_t row_of(CursorPosition position) {
    return static_cast<uint8_t>(position >> 8);
}
constexpr uint8_t column_of(CursorPosition position) {
    return static_cast<uint8_t>(position & 0xFF);
}
constexpr CursorPosition line_below(CursorPosition position, uint8_t lines) {
    return cursor_position(static_cast<uint8_t>(row_of(position) + lines), column_of(position));
}

// A name fills its 12 text bytes without a NUL when it is 12 characters long
// (the NUL is then the field's terminator), and a damaged file may have none
// at all: never read past the 12.
uint16_t name_length(const char* name_field) {
    uint16_t length = 0;
    while (length < HOT_KEY_NAME_CAPACITY && name_field[length] != '\0')
        ++length;
    return length;
}

// Characters only, so the window's attribute stays; the 16 cells are blanked
// first so that a shorter name leaves nothing of a longer one behind.
void show_name(const char* name_field, CursorPosition position) {
    const uint8_t row = row_of(position);
    const uint8_t column = column_of(position);
    write_text(row, column, BLANKS_16, NAME_DISPLAY_WIDTH, TEXT_CHARACTERS_ONLY, 0);
    const uint16_t length = name_length(name_field);
    if (length != 0) write_text(row, column, name_field, length, TEXT_CHARACTERS_ONLY, 0);
}

void show_hot_key_names(const HotKeyPage& page, CursorPosition first_name) {
    for (uint8_t line = 0; line < SLOTS_PER_PAGE; ++line) {
        show_name(page.slots[line].name_field, line_below(first_name, line));
    }
}

// A refused keystroke leaves the slot and the screen as they were.
HotKeyCapture capture_into_slot(const HotKeySlot& slot, CursorPosition name_position) {
    const HotKeyCapture capture = capture_hot_key_named(slot.name_field);
    if (!capture.accepted) return capture;
    show_name(slot.name_field, name_position);
    *slot.record = capture.key;
    return capture;
}

bool same_key(const HotKey& a, const HotKey& b) {
    return a.shift_mask == b.shift_mask && a.scan_code == b.scan_code;
}

// The resident dictionary could not tell two equal keys of one set apart;
// keys of the other set do not count.
bool keys_all_different(const HotKeyPage& page) {
    const HotKey& first = *page.slots[0].record;
    const HotKey& second = *page.slots[1].record;
    const HotKey& third = *page.slots[2].record;
    return !same_key(first, second) && !same_key(first, third) && !same_key(second, third);
}

uint8_t next_line(uint8_t line) {
    return line + 1 == SLOTS_PER_PAGE ? 0 : line + 1;
}
uint8_t previous_line(uint8_t line) {
    return line == 0 ? SLOTS_PER_PAGE - 1 : line - 1;
}

// Navigation keys are recognised only among the refused keystrokes, so any
// refused combination with their scan code navigates (Ctrl-Enter as Enter).
void run_hot_key_page(const HotKeyPage& page) {
    const bool cursor_saved = push_cursor();
    hot_key_window.heading = page.title;
    if (!open_window(hot_key_window)) {
        if (cursor_saved) pop_cursor();
        return;
    }
    const CursorPosition first_name =
        cursor_position(static_cast<uint8_t>(hot_key_window.top_row + NAME_ROW_OFFSET),
                        static_cast<uint8_t>(hot_key_window.left_column + NAME_COLUMN_OFFSET));
    show_hot_key_names(page, first_name);
    set_block_cursor();
    page_now = &page;
    uint8_t line = 0;
    for (;;) {
        line_now = line;
        const CursorPosition name_position = line_below(first_name, line);
        set_cursor_position(name_position);
        const HotKeyCapture capture = capture_into_slot(page.slots[line], name_position);
        if (capture.accepted) {
            line = next_line(line);
            continue;
        }
        switch (capture.scan_code) {
            case scan_code_of(KEY_ESCAPE):
                if (keys_all_different(page)) {
                    page_now = nullptr;
                    close_window();
                    if (cursor_saved) pop_cursor();
                    return;
                }
                refuse(TONE_DUPLICATE_KEYS);
                break;
            case scan_code_of(KEY_UP):
                line = previous_line(line);
                break;
            case scan_code_of(KEY_DOWN):
            case scan_code_of(KEY_ENTER):
                line = next_line(line);
                break;
            default:
                refuse(TONE_REFUSE_KEY);
                break;
        }
    }
}

}  // namespace

HotKeyPageAt open_hot_key_page() {
    if (page_now == nullptr) return {false, false, 0};
    return {true, page_now == &alternate_page, line_now};
}

void edit_primary_hot_keys() {
    run_hot_key_page(primary_page);
}

void edit_alternate_hot_keys() {
    run_hot_key_page(alternate_page);
}
