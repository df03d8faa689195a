// LEXIMOR.CFG: the built-in image, reading and checking the file at start-up,
// the dialog that has a new one made, and the save.
#include "app/config.h"

#include <array>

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
                {SHIFT_ALT, 0x20, 0x00},   // 1 Alt-D
                {SHIFT_ALT, 0x11, 0x00},   // 2 Alt-W
                {SHIFT_ALT, 0x32, 0x00},   // 3 Alt-M
                {SHIFT_CTRL, 0x20, 0x04},  // 4 Ctrl-D
                {SHIFT_CTRL, 0x30, 0x02},  // 5 Ctrl-B
                {SHIFT_CTRL, 0x1E, 0x01},  // 6 Ctrl-A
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
constexpr uint8_t GREY_ON_BLACK = 0x07;
constexpr uint8_t GREY_ON_RED = 0x47;
constexpr uint8_t WIDE_SHADOW = ' ';
constexpr uint8_t ESC_SCAN_CODE = 0x01;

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

// Inside the frame: 38 columns; below the heading, its separator and the top
// margin: 5 rows.
constexpr uint8_t DIALOG_COLUMNS = 38;
constexpr uint8_t DIALOG_TEXT_ROWS = 5;
constexpr uint8_t DIALOG_MARGIN = 1;
static_assert(measure_texts(FIRST_RUN_TEXTS).longest <= DIALOG_COLUMNS - 2 * DIALOG_MARGIN);
static_assert(measure_texts(INVALID_FILE_TEXTS).longest <= DIALOG_COLUMNS - 2 * DIALOG_MARGIN);
static_assert(measure_texts(SAVE_ERROR_TEXTS).longest <= DIALOG_COLUMNS - 2 * DIALOG_MARGIN);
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

uint16_t little_endian_word(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

}  // namespace

constexpr ConfigImage BUILT_IN_CONFIG = built_in_config();

PROGRAM_STATE constinit ConfigImage config_image = BUILT_IN_CONFIG;
PROGRAM_STATE constinit uint8_t read_buffer[CONFIG_SIZE] = {};
PROGRAM_STATE constinit uint16_t running_dos_version = 0;
PROGRAM_STATE constinit char temporary_name[TEMPORARY_NAME_SIZE] = {};
PROGRAM_STATE constinit char
    kept_copy_texts[sizeof(KEPT_COPY_HEAD) + TEMPORARY_NAME_SIZE + sizeof(KEPT_COPY_TAIL)] = {};

PROGRAM_STATE constinit WindowDef new_config_dialog = {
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
    .top_margin = 1,
    .bottom_margin = 0,
    .texts = FIRST_RUN_TEXTS,
    .heading = NEW_CONFIG_HEADING,
    .menu = nullptr,
    .attribute = 0,
    .opened_in_color = 0,
    .shadow_attribute = nullptr,
    .shadow_fill = WIDE_SHADOW,
    .text_mode = 0,
};

// Where the new-file dialog stands, in its frame and colours; no heading, so
// the four lines sit in the middle of the eight rows inside the frame.
PROGRAM_STATE constinit WindowDef save_error_dialog = {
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
    .top_margin = 2,
    .bottom_margin = 2,
    .texts = SAVE_ERROR_TEXTS,
    .heading = nullptr,
    .menu = nullptr,
    .attribute = 0,
    .opened_in_color = 0,
    .shadow_attribute = nullptr,
    .shadow_fill = WIDE_SHADOW,
    .text_mode = 0,
};

// ---- reading ----------------------------------------------------------------------

ConfigRead read_config_file(const char* name) {
    pc::DosResult opened = file_open(name, FILE_READ_ONLY);
    if (!opened.ok()) return ConfigRead{ReadFailure::cannot_open, opened.error};
    uint16_t handle = opened.value;

    // Only the first 252 bytes count; a longer file is not an error.
    pc::DosResult read = file_read(handle, read_buffer, CONFIG_SIZE);
    if (!read.ok()) {
        file_close(handle);
        return ConfigRead{ReadFailure::cannot_read, read.error};
    }
    bool valid = read.value == CONFIG_SIZE && config_checksum(read_buffer, CHECKSUM_SPAN) ==
                                                  little_endian_word(read_buffer + CHECKSUM_OFFSET);
    if (valid) copy_bytes(&config_image, read_buffer, CONFIG_SIZE);
    file_close(handle);
    return ConfigRead{valid ? ReadFailure::none : ReadFailure::invalid, 0};
}

// ---- loading ------------------------------------------------------------------------

LoadOutcome load_config() {
    ConfigRead read = read_config_file(CONFIG_FILE_NAME);
    if (read.ok()) return LoadOutcome::loaded;
    return offer_new_config(read.failure);
}

LoadOutcome offer_new_config(ReadFailure reason) {
    // A read error is told as an invalid file, as it always was.
    const bool there = reason == ReadFailure::invalid || reason == ReadFailure::cannot_read;
    new_config_dialog.texts = there ? INVALID_FILE_TEXTS : FIRST_RUN_TEXTS;
    // A dialog that cannot be shown cannot ask: nothing is made, the defaults stay.
    if (!open_window(new_config_dialog)) return LoadOutcome::declined;

    KeyCode key = read_key();
    if (scan_code_of(key) == ESC_SCAN_CODE) {
        close_window();
        return LoadOutcome::declined;
    }

    // The new file stays empty until a save fills it.  A file that could not
    // even be opened or read is never truncated: only a name that is free is taken.
    pc::DosResult created = reason == ReadFailure::invalid
                                ? file_create(CONFIG_FILE_NAME, FILE_NORMAL)
                                : file_create_new(CONFIG_FILE_NAME, FILE_NORMAL);
    if (created.ok()) file_close(created.value);
    close_window();
    if (created.ok()) return LoadOutcome::created;

    new_config_dialog.texts = CREATION_ERROR_TEXTS;
    new_config_dialog.left_margin = CREATION_ERROR_MARGIN;
    new_config_dialog.right_margin = CREATION_ERROR_MARGIN;
    show_notice(new_config_dialog);
    return LoadOutcome::must_exit;
}

// ---- saving ---------------------------------------------------------------------------

bool temporary_file_name(const char* name, uint8_t attempt, char* temporary, uint16_t size) {
    char extension[] = ".$$$";
    if (attempt > 0) {
        extension[2] = static_cast<char>('0' + attempt / 10);
        extension[3] = static_cast<char>('0' + attempt % 10);
    }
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
    copy_bytes(temporary, name, stem);
    copy_bytes(temporary + stem, extension, sizeof(extension));
    return true;
}

namespace {

// Creates the temporary file new, under the first free name of the series.
pc::DosResult create_temporary(const char* name, char* temporary) {
    pc::DosResult created = {0, pc::DOS_FILE_EXISTS};
    for (uint8_t attempt = 0; attempt < TEMPORARY_NAME_ATTEMPTS; ++attempt) {
        if (!temporary_file_name(name, attempt, temporary, TEMPORARY_NAME_SIZE)) {
            return pc::DosResult{0, pc::DOS_PATH_NOT_FOUND};
        }
        created = file_create_new(temporary, FILE_NORMAL);
        if (created.error != pc::DOS_FILE_EXISTS) break;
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
    } else if (running_dos_version >= DOS_COMMIT_VERSION) {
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
    pc::DosResult opened = file_open(temporary, FILE_READ_ONLY);
    if (!opened.ok()) return opened.error;
    uint16_t error = 0;
    pc::DosResult read = file_read(opened.value, read_buffer, CONFIG_SIZE);
    uint8_t beyond = 0;
    pc::DosResult more = {0, 0};
    if (read.ok() && read.value == CONFIG_SIZE) more = file_read(opened.value, &beyond, 1);
    if (!read.ok()) {
        error = read.error;
    } else if (!more.ok()) {
        error = more.error;
    } else if (read.value != CONFIG_SIZE || more.value != 0 ||
               !same_bytes(read_buffer, &config_image, CONFIG_SIZE)) {
        error = CONFIG_READ_BACK_DIFFERS;
    }
    file_close(opened.value);
    return error;
}

}  // namespace

ConfigWrite write_config_file(const char* name) {
    uint16_t sum = config_checksum(reinterpret_cast<const uint8_t*>(&config_image), CHECKSUM_SPAN);
    config_image.checksum[0] = static_cast<uint8_t>(sum);
    config_image.checksum[1] = static_cast<uint8_t>(sum >> 8);

    ConfigWrite result = {0, false};
    // DOS refuses to delete or rename over a read-only file; the save says so
    // before it makes anything.
    pc::DosResult attributes = file_get_attributes(name);
    if (attributes.ok()) {
        if (attributes.value & (pc::FILE_ATTRIBUTE_READ_ONLY | pc::FILE_ATTRIBUTE_DIRECTORY)) {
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
    if (result.error != 0 && !result.copy_kept) file_delete(temporary_name);
    return result;
}

ConfigWrite save_config() {
    return write_config_file(CONFIG_FILE_NAME);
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
