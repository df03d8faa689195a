// The dictionary directory page: one line editor over dict_dir.
#include "app/attributes.h"
#include "app/config.h"
#include "app/pages.h"
#include "keyboard/line_editor.h"
#include "screen/bytes.h"
#include "screen/cursor.h"
#include "screen/screen.h"
#include "toolkit/window.h"

namespace {

constexpr char DIRECTORY_HEADING[] = "  Dictionary Disk & Directory";
// The field lies on the second blank line.
constexpr char DIRECTORY_TEXTS[] =
    "    ( Example: C:\\LEXIMOR )\0"
    " Enter Dictionary Directory:\0"
    " \0"
    " \0"
    " Note: if left blank, then all\0"
    " files are assumed to be in\0"
    " the same directory as the\0"
    " config file (LEXIMOR.CFG).\0"
    "  - Press Enter when done -\0";

}  // namespace

PROGRAM_STATE constinit WindowDef directory_dialog = {
    .left_column = 40,
    .top_row = 3,
    .height = 13,
    .width = 35,
    .flags = WF_SHADOW,
    .mono_attribute = &GREY_ON_BLACK,
    .color_attribute = &GREY_ON_BLUE,
    .left_margin = 1,
    .right_margin = 1,
    .texts = DIRECTORY_TEXTS,
    .heading = DIRECTORY_HEADING,
    .shadow_fill = WIDE_SHADOW_FILL,
};

namespace {

static_assert(measure_texts(DIRECTORY_TEXTS).line_count == 13 - 4);
static_assert(measure_texts(DIRECTORY_TEXTS).longest <= 35 - 2 - 1 - 1);

// From the dialog's top-left corner.
struct FieldOffset {
    uint8_t columns;
    uint8_t rows;
};
constexpr FieldOffset DIRECTORY_FIELD_OFFSET = {.columns = 2, .rows = 6};
constexpr uint8_t DIRECTORY_VIEW_WIDTH = 28;
constexpr uint8_t MIN_DIRECTORY_LENGTH = 3;
// 78 characters at most: with the closing backslash and the NUL the longest
// entry still fits the 80 bytes of dict_dir.
constexpr uint8_t DIRECTORY_MAX_LENGTH = DICT_DIR_SIZE - 1;
static_assert(DIRECTORY_MAX_LENGTH - 1 + 2 <= DICT_DIR_SIZE);
static_assert(DIRECTORY_VIEW_WIDTH <= DIRECTORY_MAX_LENGTH);

constexpr char BACKSLASH = '\\';

void clear_directory() {
    fill_bytes(config_image.dict_dir, 0, DICT_DIR_SIZE);
}

}  // namespace

// The stored directory is discarded when the page opens: it must be typed
// again.  An entry of one or two characters is no directory; the dialog then
// opens again over an empty field.
bool edit_dictionary_directory() {
    const bool cursor_saved = push_cursor();
    hide_cursor();
    bool accepted = false;
    for (bool first_open = true;; first_open = false) {
        if (!open_window(directory_dialog)) {
            if (cursor_saved) pop_cursor();
            return false;
        }
        // Cleared only once the dialog is up: a page that cannot open leaves
        // the stored directory alone.
        if (first_open) clear_directory();
        const LineEditField field = {
            .row = static_cast<uint8_t>(directory_dialog.top_row + DIRECTORY_FIELD_OFFSET.rows),
            .column =
                static_cast<uint8_t>(directory_dialog.left_column + DIRECTORY_FIELD_OFFSET.columns),
            .view_width = DIRECTORY_VIEW_WIDTH,
            .max_length = DIRECTORY_MAX_LENGTH,
            .initial_length = 0,
            .text_mode = TEXT_GIVEN_ATTRIBUTE,
            // Whatever the display, so that under colour attributes the field
            // stands out from the dialog.
            .attribute = GREY_ON_BLACK,
            .other_key_action = {.action = OTHER_KEY_IGNORE, .routine = nullptr},
        };
        const bool editor_cursor_saved = push_cursor();
        const EditResult result = edit_line(field, config_image.dict_dir);
        if (editor_cursor_saved) pop_cursor();
        // Escape keeps whatever was typed, as it stands.
        if (result == EditResult::cancelled) break;
        const uint16_t length = string_length(config_image.dict_dir);
        if (length == 0) break;  // blank: the resident dictionary looks beside LEXIMOR.CFG
        if (length < MIN_DIRECTORY_LENGTH) {
            close_window();
            clear_directory();
            continue;
        }
        if (config_image.dict_dir[length - 1] != BACKSLASH) {
            config_image.dict_dir[length] = BACKSLASH;
            config_image.dict_dir[length + 1] = '\0';
        }
        accepted = true;
        break;
    }
    close_window();
    if (cursor_saved) pop_cursor();
    return accepted;
}
