// LEXIMOR.CFG's dialogs: the first-run dialog that has a new one made, the
// notices of a failed save, the question before saving over a file another
// program changed, and the wait for another program's lock.
#include "app/config.h"

#include "app/attributes.h"
#include "keyboard/key_input.h"
#include "screen/bytes.h"
#include "screen/cursor.h"
#include "screen/screen.h"
#include "screen/tones.h"
#include "toolkit/window.h"

namespace {

constexpr char NEW_CONFIG_HEADING[] = " Running LXCONFIG for first time.";

constexpr char FIRST_RUN_TEXTS[] =
    "     Creating New CONFIG file.\0"
    " \0"
    "     - Press Enter to continue -\0"
    "       - Press ESC to cancel -\0";

constexpr char INVALID_FILE_TEXTS[] =
    "  Previous config file is invalid.\0"
    "     Creating New CONFIG file.\0"
    " \0"
    "     - Press Enter to continue -\0"
    "       - Press ESC to cancel -\0";

// The fourth line is 38 characters, the dialog's whole width inside the
// frame: this variant is shown without side margins.
constexpr char CREATION_ERROR_TEXTS[] =
    "  Error creating new config file\0"
    "  (Disk full or write protected)\0"
    " \0"
    "   Press any key to exit, then correct\0"
    "     error and re-run this program\0";
constexpr uint8_t CREATION_ERROR_MARGIN = 0;

constexpr char SAVE_ERROR_TEXTS[] =
    "  Error saving config file\0"
    "  (Disk full or write protected)\0"
    " \0"
    "     Press any key to exit\0";

// When the old file was already gone or changed as the save failed, the user
// learns where the new settings are: the line names the kept copy.
constexpr char KEPT_COPY_HEAD[] =
    "  Error saving config file\0"
    "  (Disk full or write protected)\0"
    " \0"
    "  Settings kept in ";
constexpr char KEPT_COPY_TAIL[] = "\0     Press any key to exit\0";
constexpr uint8_t KEPT_COPY_BOTTOM_MARGIN = 1;  // one more line in the same rows

// Asked when the file is no longer the one read at start-up (or at the last
// time this was asked).
constexpr char CHANGED_FILE_TEXTS[] =
    "  LEXIMOR.CFG was changed by\0"
    "  another program since it was read.\0"
    " \0"
    "   - Press Enter to save over it -\0"
    "   - Press ESC for the main menu -\0";

// While another program holds the writers' lock, and once the wait is over.
constexpr char LOCK_WAIT_TEXTS[] =
    "  Waiting for another program\0"
    "  to finish with LEXIMOR.CFG.\0";
constexpr char LOCK_HELD_TEXTS[] =
    "  LEXIMOR.CFG is held by\0"
    "  another program.\0"
    " \0"
    "   - Press Enter to try again -\0"
    "   - Press ESC for the main menu -\0";

// Inside the frame: 38 columns; below the heading, its separator and the top
// margin: 5 rows.
constexpr uint8_t DIALOG_COLUMNS = 38;
constexpr uint8_t DIALOG_TEXT_ROWS = 5;
constexpr uint8_t DIALOG_MARGIN = 1;
static_assert(measure_texts(FIRST_RUN_TEXTS).longest <= DIALOG_COLUMNS - 2 * DIALOG_MARGIN);
static_assert(measure_texts(INVALID_FILE_TEXTS).longest <= DIALOG_COLUMNS - 2 * DIALOG_MARGIN);
static_assert(measure_texts(SAVE_ERROR_TEXTS).longest <= DIALOG_COLUMNS - 2 * DIALOG_MARGIN);
static_assert(measure_texts(CHANGED_FILE_TEXTS).longest <= DIALOG_COLUMNS - 2 * DIALOG_MARGIN);
static_assert(measure_texts(CHANGED_FILE_TEXTS).line_count == DIALOG_TEXT_ROWS);
static_assert(measure_texts(LOCK_WAIT_TEXTS).longest <= DIALOG_COLUMNS - 2 * DIALOG_MARGIN);
static_assert(measure_texts(LOCK_HELD_TEXTS).longest <= DIALOG_COLUMNS - 2 * DIALOG_MARGIN);
static_assert(measure_texts(LOCK_HELD_TEXTS).line_count == DIALOG_TEXT_ROWS);
static_assert(string_length("  Settings kept in ") + KEPT_NAME_LENGTH <=
              DIALOG_COLUMNS - 2 * DIALOG_MARGIN);
static_assert(measure_texts(CREATION_ERROR_TEXTS).longest ==
              DIALOG_COLUMNS - 2 * CREATION_ERROR_MARGIN);
static_assert(measure_texts(INVALID_FILE_TEXTS).line_count == DIALOG_TEXT_ROWS);
static_assert(measure_texts(CREATION_ERROR_TEXTS).line_count == DIALOG_TEXT_ROWS);

// The dialogs of the file's troubles: one place, frame and colours, red on a
// colour screen; the margins set where the lines stand inside the frame.
constexpr WindowDef file_dialog(const char* texts, const char* heading, uint8_t top_margin,
                                uint8_t bottom_margin, uint8_t side_margin = DIALOG_MARGIN) {
    return WindowDef{
        .left_column = 20,
        .top_row = 8,
        .height = 10,
        .width = 40,
        .frame_style = FRAME_DOUBLE,
        .flags = WF_SHADOW,
        .mono_attribute = &GREY_ON_BLACK,
        .color_attribute = &GREY_ON_RED,
        .left_margin = side_margin,
        .right_margin = side_margin,
        .top_margin = top_margin,
        .bottom_margin = bottom_margin,
        .texts = texts,
        .heading = heading,
        .shadow_fill = WIDE_SHADOW_FILL,
    };
}

// Waits for a key in a dialog; a dialog that did not open is not waited on.
void show_notice(WindowDef& dialog) {
    if (!open_window(dialog)) return;
    read_key();
    close_window();
}

// Asks a question of Enter or Esc; true for Enter.  A dialog that cannot be
// shown cannot ask: false.
bool ask(WindowDef& dialog) {
    hide_cursor();
    if (!open_window(dialog)) return false;
    uint8_t scan_code = 0;
    do {
        scan_code = scan_code_of(read_key());
    } while (scan_code != scan_code_of(KEY_ENTER) && scan_code != scan_code_of(KEY_ESCAPE));
    close_window();
    return scan_code == scan_code_of(KEY_ENTER);
}

constexpr uint16_t NORMAL_FILE = 0;  // 3Ch, 5Bh: no attribute

}  // namespace

PROGRAM_STATE constinit char
    kept_copy_texts[sizeof(KEPT_COPY_HEAD) + TEMPORARY_NAME_SIZE + sizeof(KEPT_COPY_TAIL)] = {};

PROGRAM_STATE constinit WindowDef new_config_dialog =
    file_dialog(FIRST_RUN_TEXTS, NEW_CONFIG_HEADING, 1, 0);
PROGRAM_STATE constinit WindowDef invalid_file_dialog =
    file_dialog(INVALID_FILE_TEXTS, NEW_CONFIG_HEADING, 1, 0);
PROGRAM_STATE constinit WindowDef creation_error_dialog =
    file_dialog(CREATION_ERROR_TEXTS, NEW_CONFIG_HEADING, 1, 0, CREATION_ERROR_MARGIN);

// No heading, so the four lines sit in the middle of the eight rows inside the frame.
PROGRAM_STATE constinit WindowDef save_error_dialog = file_dialog(SAVE_ERROR_TEXTS, nullptr, 2, 2);
// The same rows with one line more: the name of the copy.
PROGRAM_STATE constinit WindowDef kept_copy_dialog =
    file_dialog(kept_copy_texts, nullptr, 2, KEPT_COPY_BOTTOM_MARGIN);

// The question of a save that finds the file changed: five lines.
PROGRAM_STATE constinit WindowDef changed_file_dialog =
    file_dialog(CHANGED_FILE_TEXTS, nullptr, 2, 1);

// Two lines in the middle of the eight rows; then five lines, as above.
PROGRAM_STATE constinit WindowDef lock_wait_notice = file_dialog(LOCK_WAIT_TEXTS, nullptr, 3, 3);
PROGRAM_STATE constinit WindowDef lock_held_dialog = file_dialog(LOCK_HELD_TEXTS, nullptr, 2, 1);

PROGRAM_STATE constinit ConfigWrite last_save = {SaveFailure::none, 0, false};

// ---- loading ------------------------------------------------------------------------

LoadOutcome load_config() {
    ConfigRead read = read_config_file(CONFIG_FILE_NAME);
    if (read.ok()) return LoadOutcome::loaded;
    return offer_new_config(read.failure);
}

LoadOutcome offer_new_config(ReadFailure reason) {
    // A file that opened but could not be read is told as an invalid one:
    // the file is there, and its bytes cannot be used.
    const bool there = reason == ReadFailure::invalid || reason == ReadFailure::cannot_read;
    // A dialog that cannot be shown cannot ask: nothing is made, the defaults stay.
    if (!open_window(there ? invalid_file_dialog : new_config_dialog)) return LoadOutcome::declined;

    KeyCode key = read_key();
    if (scan_code_of(key) == scan_code_of(KEY_ESCAPE)) {
        close_window();
        return LoadOutcome::declined;
    }

    // The new file stays empty until a save fills it.  A file that could not
    // even be opened or read is never truncated: only a name that is free is
    // taken.  A folder or a read-only file of that name is never created
    // over (some drives would make a second entry of the same name).
    pc::DosResult attributes = pc::dos_get_attributes(CONFIG_FILE_NAME);
    pc::DosResult created = {0, pc::DOS_ACCESS_DENIED};
    if (!attributes.ok() || !folder_or_read_only(attributes.value)) {
        created = reason == ReadFailure::invalid
                      ? pc::dos_create(CONFIG_FILE_NAME, NORMAL_FILE)
                      : pc::dos_create_new(CONFIG_FILE_NAME, NORMAL_FILE);
    }
    if (created.ok()) pc::dos_close(created.value);
    close_window();
    if (created.ok()) {
        seen_file = FileSnapshot{0, 0, 0, false};
        return LoadOutcome::created;
    }
    show_notice(creation_error_dialog);
    return LoadOutcome::must_exit;
}

// ---- saving ---------------------------------------------------------------------------

namespace {

// Takes the writers' lock, saying while another program holds it that the
// save waits, and asking after each LOCK_WAIT_TICKS whether to wait again.
// False when the user gives up.  A signal ends the program in the tick wait.
bool wait_for_writers_lock(bool& locked) {
    for (;;) {
        if (take_writers_lock(CONFIG_FILE_NAME, locked) != SaveFailure::busy) return true;
        hide_cursor();
        const bool shown = open_window(lock_wait_notice);
        SaveFailure lock = SaveFailure::busy;
        for (uint16_t tick = 0; tick < LOCK_WAIT_TICKS && lock == SaveFailure::busy; ++tick) {
            wait_ticks(1);
            lock = take_writers_lock(CONFIG_FILE_NAME, locked);
        }
        if (shown) close_window();
        if (lock != SaveFailure::busy) return true;
        if (!ask(lock_held_dialog)) return false;
    }
}

}  // namespace

ConfigWrite save_config() {
    for (;;) {
        bool locked = false;
        if (!wait_for_writers_lock(locked)) {
            last_save = ConfigWrite{SaveFailure::busy, pc::DOS_LOCK_VIOLATION, false};
            return last_save;
        }
        // From the look at the file to its replace no other writer comes between.
        last_save = write_config_file(CONFIG_FILE_NAME, locked);
        pc::unlock_writers();
        if (last_save.failure != SaveFailure::changed_elsewhere || !ask(changed_file_dialog)) {
            return last_save;
        }
        // Saving over it: the file as the dialog found it is the one to replace.
        accept_current_file();
    }
}

void report_save_failure(const ConfigWrite& failure) {
    WindowDef* notice = &save_error_dialog;
    if (failure.copy_kept) {
        char* text = kept_copy_texts;
        const char* head = KEPT_COPY_HEAD;
        copy_bytes(text, head, sizeof(KEPT_COPY_HEAD) - 1);
        text += sizeof(KEPT_COPY_HEAD) - 1;
        const char* name = kept_copy;
        append_string(text, name);
        copy_bytes(text, KEPT_COPY_TAIL, sizeof(KEPT_COPY_TAIL));
        notice = &kept_copy_dialog;
    }
    // The notice waits for a key; no cursor blinks over its frame meanwhile.
    hide_cursor();
    show_notice(*notice);
}
