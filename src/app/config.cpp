// LEXIMOR.CFG: the built-in image, reading and checking the file at start-up,
// the dialog that has a new one made, and the save.
#include "app/config.h"

#include <array>

#include "app/attributes.h"
#include "keyboard/key_input.h"
#include "screen/bytes.h"
#include "screen/cursor.h"
#include "screen/screen.h"
#include "toolkit/window.h"

namespace {

// Copies a text into a field without its terminator.
template <size_t N>
constexpr void put_text(char* field, const char (&text)[N]) {
    for (size_t i = 0; i + 1 < N; ++i)
        field[i] = text[i];
}

// A name field as the resident dictionary expects it: the text padded with
// blanks to the whole capacity, then the terminator.
template <size_t N>
constexpr HotKeyName hot_key_name(const char (&text)[N]) {
    static_assert(N - 1 <= HOT_KEY_NAME_CAPACITY);
    HotKeyName name{};
    name.capacity = HOT_KEY_NAME_CAPACITY;
    for (size_t i = 0; i < HOT_KEY_NAME_CAPACITY; ++i)
        name.text[i] = i + 1 < N ? text[i] : ' ';
    name.terminator = 0;
    return name;
}

constexpr uint8_t WP_OTHER = 12;

constexpr ConfigImage built_in_config() {
    ConfigImage image = {
        .header_word = {0x01, 0x00},
        .header_text = {},
        .color_style = 0,
        .wp_index = WP_OTHER,
        .reserved_byte = 0,
        .wp_name = "Other",
        .dict_dir = {},
        .hot_key_names =
            {
                hot_key_name("Alt-D"),   // 1 primary Word Definition
                hot_key_name("Alt-W"),   // 2 primary Phrase Capture
                hot_key_name("Alt-M"),   // 3 primary Options menu
                hot_key_name("Ctrl-D"),  // 4 alternate Word Definition
                hot_key_name("Ctrl-B"),  // 5 alternate Phrase Capture
                hot_key_name("Ctrl-A"),  // 6 alternate Options menu
            },
        .hot_keys =
            {
                // shift_mask  scan_code  char_code
                {pc::FLAG_ALT, 0x20, 0x00},   // 1 Alt-D
                {pc::FLAG_ALT, 0x11, 0x00},   // 2 Alt-W
                {pc::FLAG_ALT, 0x32, 0x00},   // 3 Alt-M
                {pc::FLAG_CTRL, 0x20, 0x04},  // 4 Ctrl-D
                {pc::FLAG_CTRL, 0x30, 0x02},  // 5 Ctrl-B
                {pc::FLAG_CTRL, 0x1E, 0x01},  // 6 Ctrl-A
            },
        .checksum = {0x00, 0x00},
    };
    put_text(image.header_text, "Config file for Definitions.\r\n\x1A");
    return image;
}

constexpr std::array<uint8_t, CONFIG_SIZE> BUILT_IN_BYTES =
    bytes_as<std::array<uint8_t, CONFIG_SIZE>>(built_in_config());
// The resident dictionary ships with this image; a save of the untouched
// defaults must give it the same checksum.
static_assert(config_checksum(BUILT_IN_BYTES.data(), CHECKSUM_SPAN) == 0x1D6B);

// ---- the dialogs ----------------------------------------------------------------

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
// learns where the new settings are: the line names the temporary file.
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
static_assert(string_length("  Settings kept in ") + TEMPORARY_NAME_LENGTH <=
              DIALOG_COLUMNS - 2 * DIALOG_MARGIN);
static_assert(measure_texts(CREATION_ERROR_TEXTS).longest ==
              DIALOG_COLUMNS - 2 * CREATION_ERROR_MARGIN);
static_assert(measure_texts(INVALID_FILE_TEXTS).line_count == DIALOG_TEXT_ROWS);
static_assert(measure_texts(CREATION_ERROR_TEXTS).line_count == DIALOG_TEXT_ROWS);

// Waits for a key in a dialog; a dialog that did not open is not waited on.
void show_notice(WindowDef& dialog) {
    if (!open_window(dialog)) return;
    read_key();
    close_window();
}

bool same_bytes(const void* a, const void* b, uint16_t count) {
    const auto* left = static_cast<const uint8_t*>(a);
    const auto* right = static_cast<const uint8_t*>(b);
    for (uint16_t i = 0; i < count; ++i) {
        if (left[i] != right[i]) return false;
    }
    return true;
}

// A name DOS will not let a file be created over, nor delete or rename over.
bool folder_or_read_only(uint16_t attributes) {
    return (attributes & (pc::FILE_ATTRIBUTE_READ_ONLY | pc::FILE_ATTRIBUTE_DIRECTORY)) != 0;
}

uint16_t little_endian_word(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

}  // namespace

constexpr ConfigImage BUILT_IN_CONFIG = built_in_config();

PROGRAM_STATE constinit ConfigImage config_image = BUILT_IN_CONFIG;
PROGRAM_STATE constinit uint8_t read_buffer[CONFIG_SIZE] = {};
PROGRAM_STATE constinit FileSnapshot seen_file = {pc::DOS_FILE_NOT_FOUND, 0, 0, false};
PROGRAM_STATE constinit uint8_t seen_bytes[CONFIG_SIZE] = {};
PROGRAM_STATE constinit uint16_t running_dos_version = 0;
PROGRAM_STATE constinit char temporary_name[TEMPORARY_NAME_SIZE] = {};
PROGRAM_STATE constinit char
    kept_copy_texts[sizeof(KEPT_COPY_HEAD) + TEMPORARY_NAME_SIZE + sizeof(KEPT_COPY_TAIL)] = {};

// The dialogs of the file's troubles: one place, frame and colours, red on a
// colour screen; the margins set where the lines stand inside the frame.
constexpr WindowDef file_dialog(const char* texts, const char* heading, uint8_t top_margin,
                                uint8_t bottom_margin) {
    return WindowDef{
        .left_column = 20,
        .top_row = 8,
        .height = 10,
        .width = 40,
        .frame_style = FRAME_DOUBLE,
        .flags = WF_SHADOW,
        .mono_attribute = &GREY_ON_BLACK,
        .color_attribute = &GREY_ON_RED,
        .left_margin = DIALOG_MARGIN,
        .right_margin = DIALOG_MARGIN,
        .top_margin = top_margin,
        .bottom_margin = bottom_margin,
        .texts = texts,
        .heading = heading,
        .menu = nullptr,
        .attribute = 0,
        .opened_in_color = 0,
        .shadow_attribute = nullptr,
        .shadow_fill = WIDE_SHADOW_FILL,
        .text_mode = 0,
    };
}

PROGRAM_STATE constinit WindowDef new_config_dialog =
    file_dialog(FIRST_RUN_TEXTS, NEW_CONFIG_HEADING, 1, 0);

// No heading, so the four lines sit in the middle of the eight rows inside the frame.
PROGRAM_STATE constinit WindowDef save_error_dialog = file_dialog(SAVE_ERROR_TEXTS, nullptr, 2, 2);

// The question of a save that finds the file changed: five lines.
PROGRAM_STATE constinit WindowDef changed_file_dialog =
    file_dialog(CHANGED_FILE_TEXTS, nullptr, 2, 1);

// ---- reading ----------------------------------------------------------------------

FileSnapshot snapshot_file(const char* name, uint8_t* bytes) {
    FileSnapshot snapshot = {0, 0, 0, false};
    pc::DosResult opened = file_open(name, FILE_READ_ONLY);
    if (!opened.ok()) {
        snapshot.open_error = opened.error;
        return snapshot;
    }
    pc::DosResult read = file_read(opened.value, bytes, CONFIG_SIZE);
    if (!read.ok()) {
        snapshot.read_error = read.error;
    } else {
        snapshot.count = read.value;
        uint8_t beyond = 0;
        pc::DosResult more = {0, 0};
        if (read.value == CONFIG_SIZE) more = file_read(opened.value, &beyond, 1);
        if (!more.ok()) snapshot.read_error = more.error;
        snapshot.longer = more.ok() && more.value != 0;
    }
    file_close(opened.value);
    return snapshot;
}

ConfigRead read_config_file(const char* name) {
    seen_file = snapshot_file(name, seen_bytes);
    if (seen_file.open_error != 0)
        return ConfigRead{ReadFailure::cannot_open, seen_file.open_error};
    if (seen_file.read_error != 0)
        return ConfigRead{ReadFailure::cannot_read, seen_file.read_error};
    // Only the first 252 bytes count; a longer file is not an error.
    bool valid =
        seen_file.count == CONFIG_SIZE && config_checksum(seen_bytes, CHECKSUM_SPAN) ==
                                              little_endian_word(seen_bytes + CHECKSUM_OFFSET);
    if (valid) copy_bytes(&config_image, seen_bytes, CONFIG_SIZE);
    return ConfigRead{valid ? ReadFailure::none : ReadFailure::invalid, 0};
}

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
    new_config_dialog.texts = there ? INVALID_FILE_TEXTS : FIRST_RUN_TEXTS;
    // A dialog that cannot be shown cannot ask: nothing is made, the defaults stay.
    if (!open_window(new_config_dialog)) return LoadOutcome::declined;

    KeyCode key = read_key();
    if (scan_code_of(key) == scan_code_of(KEY_ESCAPE)) {
        close_window();
        return LoadOutcome::declined;
    }

    // The new file stays empty until a save fills it.  A file that could not
    // even be opened or read is never truncated: only a name that is free is
    // taken.  A folder or a read-only file of that name is never created
    // over (some drives would make a second entry of the same name).
    pc::DosResult attributes = file_get_attributes(CONFIG_FILE_NAME);
    pc::DosResult created = {0, pc::DOS_ACCESS_DENIED};
    if (!attributes.ok() || !folder_or_read_only(attributes.value)) {
        created = reason == ReadFailure::invalid ? file_create(CONFIG_FILE_NAME, FILE_NORMAL)
                                                 : file_create_new(CONFIG_FILE_NAME, FILE_NORMAL);
    }
    if (created.ok()) file_close(created.value);
    close_window();
    if (created.ok()) {
        seen_file = FileSnapshot{0, 0, 0, false};
        return LoadOutcome::created;
    }

    new_config_dialog.texts = CREATION_ERROR_TEXTS;
    new_config_dialog.left_margin = CREATION_ERROR_MARGIN;
    new_config_dialog.right_margin = CREATION_ERROR_MARGIN;
    show_notice(new_config_dialog);
    return LoadOutcome::must_exit;
}

// ---- saving ---------------------------------------------------------------------------

namespace {

// `name` with its extension replaced by `extension` (with its dot); false
// when the result would not fit `size` bytes with its terminator.
bool with_extension(const char* name, const char (&extension)[5], char* result, uint16_t size) {
    uint16_t length = string_length(name);
    // The extension starts at the last dot of the last path component.
    uint16_t stem = length;
    for (uint16_t i = length; i > 0; --i) {
        char c = name[i - 1];
        if (c == '\\' || c == '/' || c == ':') break;
        if (c == '.') {
            stem = i - 1;
            break;
        }
    }
    if (stem + sizeof(extension) > size) return false;
    copy_bytes(result, name, stem);
    copy_bytes(result + stem, extension, sizeof(extension));
    return true;
}

// The extension of attempt 0 as given, else its two last characters the
// attempt's number, 01 to 99.
bool numbered_name(const char* name, const char (&first)[5], uint8_t attempt, char* result,
                   uint16_t size) {
    char extension[5];
    copy_bytes(extension, first, sizeof(extension));
    if (attempt > 0) {
        extension[2] = static_cast<char>('0' + attempt / 10);
        extension[3] = static_cast<char>('0' + attempt % 10);
    }
    return with_extension(name, extension, result, size);
}

}  // namespace

bool temporary_file_name(const char* name, uint8_t attempt, char* temporary, uint16_t size) {
    return numbered_name(name, ".$$$", attempt, temporary, size);
}

bool kept_copy_name(const char* name, uint8_t attempt, char* kept, uint16_t size) {
    if (attempt == 0) return with_extension(name, ".NEW", kept, size);
    return numbered_name(name, ".N$$", attempt, kept, size);
}

namespace {

// A name some file, folder or other thing already holds (a drive may answer
// access denied for a folder or a name it will not give).
bool name_taken(uint16_t error) {
    return error == pc::DOS_FILE_EXISTS || error == pc::DOS_ACCESS_DENIED;
}

// What a name of a series holds: nothing (DOS_FILE_NOT_FOUND), something
// (DOS_FILE_EXISTS), or an error that says neither.
uint16_t name_holds(const char* name) {
    pc::DosResult attributes = file_get_attributes(name);
    if (attributes.ok() || name_taken(attributes.error)) return pc::DOS_FILE_EXISTS;
    return attributes.error;
}

// Under the writers' lock no other save is under way: a file of the
// temporary series is what a save that was stopped left behind.  Folders,
// read-only files and whatever the machine will not delete stay.
void remove_leftovers(const char* name) {
    for (uint8_t attempt = 0; attempt < TEMPORARY_NAME_ATTEMPTS; ++attempt) {
        if (!temporary_file_name(name, attempt, temporary_name, TEMPORARY_NAME_SIZE)) return;
        pc::DosResult attributes = file_get_attributes(temporary_name);
        if (attributes.ok() && !folder_or_read_only(attributes.value)) file_delete(temporary_name);
    }
}

// Creates the temporary file new, under the first name of the series that
// holds nothing.  The attributes are asked first: some drives (DOSBox's disk
// images) create a file beside a folder of the same name.
pc::DosResult create_temporary(const char* name, char* temporary) {
    pc::DosResult created = {0, pc::DOS_FILE_EXISTS};
    for (uint8_t attempt = 0; attempt < TEMPORARY_NAME_ATTEMPTS; ++attempt) {
        if (!temporary_file_name(name, attempt, temporary, TEMPORARY_NAME_SIZE)) {
            return pc::DosResult{0, pc::DOS_PATH_NOT_FOUND};
        }
        const uint16_t held = name_holds(temporary);
        if (held == pc::DOS_FILE_EXISTS) continue;
        if (held != pc::DOS_FILE_NOT_FOUND) return pc::DosResult{0, held};
        created = file_create_new(temporary, FILE_NORMAL);
        if (created.ok() || !name_taken(created.error)) return created;
    }
    return created;
}

// Writes the image, makes DOS put it on the disk, and closes the file.
uint16_t write_and_close(uint16_t handle) {
    uint16_t error = 0;
    pc::DosResult written = file_write(handle, &config_image, CONFIG_SIZE);
    if (!written.ok()) {
        error = written.error;
    } else if (written.value < CONFIG_SIZE) {
        error = CONFIG_SHORT_WRITE;
    } else if (running_dos_version >= pc::DOS_COMMIT_VERSION) {
        pc::DosResult committed = file_commit(handle);
        if (!committed.ok()) error = committed.error;
    }
    // Before 3.30 the close is the commit: it writes the buffers and the
    // directory entry out.
    pc::DosResult closed = file_close(handle);
    if (error == 0 && !closed.ok()) error = closed.error;
    return error;
}

// A drive may take bytes it cannot keep: the file counts as written only
// when it reads back as exactly the 252 bytes of the image.
uint16_t read_back(const char* temporary) {
    FileSnapshot stored = snapshot_file(temporary, read_buffer);
    if (stored.open_error != 0) return stored.open_error;
    if (stored.read_error != 0) return stored.read_error;
    if (stored.count != CONFIG_SIZE || stored.longer ||
        !same_bytes(read_buffer, &config_image, CONFIG_SIZE)) {
        return CONFIG_READ_BACK_DIFFERS;
    }
    return 0;
}

// The file as it stands now, in read_buffer, against what was last read.
PROGRAM_STATE constinit FileSnapshot current_file = {0, 0, 0, false};

bool unchanged_since_read(const char* name) {
    current_file = snapshot_file(name, read_buffer);
    return current_file == seen_file && same_bytes(read_buffer, seen_bytes, current_file.count);
}

// The new settings, left whole when the old file is already gone, move to a
// name of their own that no later save removes; they stay under the
// temporary name when that cannot be done.
PROGRAM_STATE constinit char kept[TEMPORARY_NAME_SIZE] = {};

void keep_copy(const char* name) {
    for (uint8_t attempt = 0; attempt < TEMPORARY_NAME_ATTEMPTS; ++attempt) {
        if (!kept_copy_name(name, attempt, kept, TEMPORARY_NAME_SIZE)) return;
        const uint16_t held = name_holds(kept);
        if (held == pc::DOS_FILE_EXISTS) continue;
        if (held != pc::DOS_FILE_NOT_FOUND) return;
        if (file_rename(temporary_name, kept).ok()) {
            char* to = temporary_name;
            const char* from = kept;
            copy_string(to, from);
            return;
        }
    }
}

ConfigWrite write_locked(const char* name, bool locked) {
    ConfigWrite result = {0, false};
    if (!unchanged_since_read(name)) {
        result.error = CONFIG_CHANGED_ELSEWHERE;
        return result;
    }
    // DOS refuses to delete or rename over a read-only file; the save says so
    // before it makes anything.
    pc::DosResult attributes = file_get_attributes(name);
    if (attributes.ok()) {
        if (folder_or_read_only(attributes.value)) {
            result.error = pc::DOS_ACCESS_DENIED;
            return result;
        }
    } else if (attributes.error != pc::DOS_FILE_NOT_FOUND) {
        result.error = attributes.error;
        return result;
    }

    // A full disk: some drives (DOSBox's disk images among them) report the
    // write of a file with no cluster as done and put its bytes where the
    // read-back finds them but no file owns them.  With no free cluster the
    // write cannot succeed anyway, so the save fails before it writes.
    pc::DosResult space = file_free_clusters();
    if (space.ok() && space.value == 0) {
        result.error = CONFIG_SHORT_WRITE;
        return result;
    }

    if (locked) remove_leftovers(name);
    pc::DosResult created = create_temporary(name, temporary_name);
    if (!created.ok()) {
        result.error = created.error;
        return result;
    }
    result.error = write_and_close(created.value);
    if (result.error == 0) result.error = read_back(temporary_name);
    if (result.error == 0) {
        pc::DosResult replaced = file_replace(temporary_name, name);
        result.error = replaced.error;
        result.copy_kept = !replaced.ok() && replaced.value == pc::REPLACE_FROM_KEPT;
    }
    if (result.copy_kept) keep_copy(name);
    if (result.error != 0 && !result.copy_kept) file_delete(temporary_name);
    return result;
}

// Asks whether to save over a file another program changed; true for Enter.
bool confirm_save_over() {
    hide_cursor();
    if (!open_window(changed_file_dialog)) return false;
    uint8_t scan_code = 0;
    do {
        scan_code = scan_code_of(read_key());
    } while (scan_code != scan_code_of(KEY_ENTER) && scan_code != scan_code_of(KEY_ESCAPE));
    close_window();
    return scan_code == scan_code_of(KEY_ENTER);
}

}  // namespace

ConfigWrite write_config_file(const char* name) {
    uint16_t sum = config_checksum(reinterpret_cast<const uint8_t*>(&config_image), CHECKSUM_SPAN);
    config_image.checksum[0] = static_cast<uint8_t>(sum);
    config_image.checksum[1] = static_cast<uint8_t>(sum >> 8);
    // From the look at the file to its replace no other writer comes between.
    const bool locked = pc::lock_writers(name).ok();
    ConfigWrite result = write_locked(name, locked);
    pc::unlock_writers();
    return result;
}

ConfigWrite save_config() {
    for (;;) {
        ConfigWrite written = write_config_file(CONFIG_FILE_NAME);
        if (written.error != CONFIG_CHANGED_ELSEWHERE || !confirm_save_over()) return written;
        // Saving over it: the file as the dialog found it is the one to replace.
        seen_file = current_file;
        copy_bytes(seen_bytes, read_buffer, CONFIG_SIZE);
    }
}

void report_save_failure(const ConfigWrite& failure) {
    save_error_dialog.texts = SAVE_ERROR_TEXTS;
    if (failure.copy_kept) {
        char* text = kept_copy_texts;
        const char* head = KEPT_COPY_HEAD;
        copy_bytes(text, head, sizeof(KEPT_COPY_HEAD) - 1);
        text += sizeof(KEPT_COPY_HEAD) - 1;
        const char* name = temporary_name;
        append_string(text, name);
        copy_bytes(text, KEPT_COPY_TAIL, sizeof(KEPT_COPY_TAIL));
        save_error_dialog.texts = kept_copy_texts;
        save_error_dialog.bottom_margin = KEPT_COPY_BOTTOM_MARGIN;
    }
    // The notice waits for a key; no cursor blinks over its frame meanwhile.
    hide_cursor();
    show_notice(save_error_dialog);
}

// ---- the DOS file services --------------------------------------------------------------

pc::DosResult file_create(const char* name, uint16_t attributes) {
    return pc::dos_create(name, attributes);
}
pc::DosResult file_create_new(const char* name, uint16_t attributes) {
    return pc::dos_create_new(name, attributes);
}
pc::DosResult file_get_attributes(const char* name) {
    return pc::dos_get_attributes(name);
}
pc::DosResult file_free_clusters() {
    return pc::dos_free_clusters();
}
pc::DosResult file_open(const char* name, uint8_t access) {
    return pc::dos_open(name, access);
}
pc::DosResult file_close(uint16_t handle) {
    return pc::dos_close(handle);
}
pc::DosResult file_read(uint16_t handle, void* buffer, uint16_t count) {
    return pc::dos_read(handle, buffer, count);
}
pc::DosResult file_write(uint16_t handle, const void* buffer, uint16_t count) {
    return pc::dos_write(handle, buffer, count);
}
pc::DosResult file_commit(uint16_t handle) {
    return pc::dos_commit(handle);
}
pc::DosResult file_delete(const char* name) {
    return pc::dos_delete(name);
}
pc::DosResult file_replace(const char* from, const char* to) {
    return pc::dos_replace_file(from, to);
}
pc::DosResult file_rename(const char* from, const char* to) {
    return pc::dos_rename(from, to);
}
