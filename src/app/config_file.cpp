// LEXIMOR.CFG: the built-in image, reading the file, and the save that puts
// new bytes in its place.
#include "app/config_file.h"

#include <array>

#include "screen/bytes.h"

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

constexpr uint8_t READ_ONLY_ACCESS = 0;  // 3Dh: open for reading
constexpr uint16_t NORMAL_FILE = 0;      // 3Ch, 5Bh: no attribute

}  // namespace

constexpr ConfigImage BUILT_IN_CONFIG = built_in_config();

PROGRAM_STATE constinit ConfigImage config_image = BUILT_IN_CONFIG;
PROGRAM_STATE constinit uint8_t read_buffer[CONFIG_SIZE] = {};
PROGRAM_STATE constinit FileSnapshot seen_file = {pc::DOS_FILE_NOT_FOUND, 0, 0, false};
PROGRAM_STATE constinit uint8_t seen_bytes[CONFIG_SIZE] = {};
PROGRAM_STATE constinit uint16_t running_dos_version = 0;
PROGRAM_STATE constinit char temporary_name[TEMPORARY_NAME_SIZE] = {};
PROGRAM_STATE constinit char kept_copy[TEMPORARY_NAME_SIZE] = {};

// ---- reading ----------------------------------------------------------------------

FileSnapshot snapshot_file(const char* name, uint8_t* bytes) {
    FileSnapshot snapshot = {0, 0, 0, false};
    pc::DosResult opened = pc::dos_open(name, READ_ONLY_ACCESS);
    if (!opened.ok()) {
        snapshot.open_error = opened.error;
        return snapshot;
    }
    pc::DosResult read = pc::dos_read(opened.value, bytes, CONFIG_SIZE);
    if (!read.ok()) {
        snapshot.read_error = read.error;
    } else {
        snapshot.count = read.value;
        uint8_t beyond = 0;
        pc::DosResult more = {0, 0};
        if (read.value == CONFIG_SIZE) more = pc::dos_read(opened.value, &beyond, 1);
        if (!more.ok()) snapshot.read_error = more.error;
        snapshot.longer = more.ok() && more.value != 0;
    }
    pc::dos_close(opened.value);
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

// ---- saving ---------------------------------------------------------------------------

const char* save_failure_text(SaveFailure failure) {
    switch (failure) {
        case SaveFailure::none:
            return "saved";
        case SaveFailure::changed_elsewhere:
            return "changed by another program since it was read";
        case SaveFailure::busy:
            return "another program holds it open for a save";
        case SaveFailure::read_only:
            return "the file is read-only";
        case SaveFailure::disk_full:
            return "the disk is full";
        case SaveFailure::write_protected:
            return "the disk is write-protected";
        case SaveFailure::access_denied:
            return "access denied";
        case SaveFailure::names_taken:
            return "every name for the temporary file is taken";
        case SaveFailure::link_refused:
            return "a symbolic link that is not followed";
        case SaveFailure::other_owner:
            return "a file of another user is in the way";
        case SaveFailure::read_back_differs:
            return "the disk did not keep the bytes written";
        case SaveFailure::device_error:
            break;
    }
    return "the disk reported an error";
}

SaveFailure save_failure_of(uint16_t dos_error) {
    switch (dos_error) {
        case 0:
            return SaveFailure::none;
        case pc::DOS_DISK_FULL:
            return SaveFailure::disk_full;
        case pc::DOS_WRITE_PROTECTED:
            return SaveFailure::write_protected;
        case pc::DOS_ACCESS_DENIED:
            return SaveFailure::access_denied;
        case pc::DOS_LOCK_VIOLATION:
            return SaveFailure::busy;
        case pc::DOS_FILE_EXISTS:
            return SaveFailure::names_taken;
        case pc::HOST_LINK_REFUSED:
            return SaveFailure::link_refused;
        case pc::HOST_OTHER_OWNER:
            return SaveFailure::other_owner;
        default:
            return SaveFailure::device_error;
    }
}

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

constexpr ConfigWrite failed(SaveFailure failure, uint16_t dos_error = 0) {
    return ConfigWrite{failure, dos_error, false};
}
ConfigWrite dos_failed(uint16_t dos_error) {
    return failed(save_failure_of(dos_error), dos_error);
}

// A name some file, folder or other thing already holds (a drive may answer
// access denied for a folder or a name it will not give; the emulated PC
// says which of its host's refusals it met).
bool name_taken(uint16_t error) {
    return error == pc::DOS_FILE_EXISTS || error == pc::DOS_ACCESS_DENIED ||
           error == pc::HOST_LINK_REFUSED || error == pc::HOST_OTHER_OWNER;
}

// What a name of a series holds: nothing (DOS_FILE_NOT_FOUND), something
// (DOS_FILE_EXISTS), or an error that says neither.
uint16_t name_holds(const char* name) {
    pc::DosResult attributes = pc::dos_get_attributes(name);
    if (attributes.ok() || name_taken(attributes.error)) return pc::DOS_FILE_EXISTS;
    return attributes.error;
}

// Under the writers' lock no other save is under way: a file of the
// temporary series is what a save that was stopped left behind.  Folders,
// read-only files and whatever the machine will not delete stay.
void remove_leftovers(const char* name) {
    for (uint8_t attempt = 0; attempt < TEMPORARY_NAME_ATTEMPTS; ++attempt) {
        if (!temporary_file_name(name, attempt, temporary_name, TEMPORARY_NAME_SIZE)) return;
        pc::DosResult attributes = pc::dos_get_attributes(temporary_name);
        if (attributes.ok() && !folder_or_read_only(attributes.value)) {
            pc::dos_delete(temporary_name);
        }
    }
}

// Creates the temporary file new: under a name the machine gives, where it
// gives one that nobody can take ahead of time, else under the first name
// of the series that holds nothing.  The attributes are asked first: some
// drives (DOSBox's disk images) create a file beside a folder of the same
// name.  Every name taken: DOS_FILE_EXISTS.
pc::DosResult create_temporary(const char* name, char* temporary) {
    pc::DosResult created = pc::dos_create_temporary(name, temporary, TEMPORARY_NAME_SIZE);
    if (created.error != pc::DOS_INVALID_FUNCTION) return created;
    created = {0, pc::DOS_FILE_EXISTS};
    for (uint8_t attempt = 0; attempt < TEMPORARY_NAME_ATTEMPTS; ++attempt) {
        if (!temporary_file_name(name, attempt, temporary, TEMPORARY_NAME_SIZE)) {
            return pc::DosResult{0, pc::DOS_PATH_NOT_FOUND};
        }
        const uint16_t held = name_holds(temporary);
        if (held == pc::DOS_FILE_EXISTS) continue;
        if (held != pc::DOS_FILE_NOT_FOUND) return pc::DosResult{0, held};
        created = pc::dos_create_new(temporary, NORMAL_FILE);
        if (created.ok() || !name_taken(created.error)) return created;
    }
    return pc::DosResult{0, pc::DOS_FILE_EXISTS};
}

// Writes the image, makes DOS put it on the disk, and closes the file.
ConfigWrite write_and_close(uint16_t handle) {
    ConfigWrite result = failed(SaveFailure::none);
    pc::DosResult written = pc::dos_write(handle, &config_image, CONFIG_SIZE);
    if (!written.ok()) {
        result = dos_failed(written.error);
    } else if (written.value < CONFIG_SIZE) {
        result = failed(SaveFailure::disk_full);  // DOS writes less where the disk has no room
    } else if (running_dos_version >= pc::DOS_COMMIT_VERSION) {
        pc::DosResult committed = pc::dos_commit(handle);
        if (!committed.ok()) result = dos_failed(committed.error);
    }
    // Before 3.30 the close is the commit: it writes the buffers and the
    // directory entry out.
    pc::DosResult closed = pc::dos_close(handle);
    if (result.ok() && !closed.ok()) result = dos_failed(closed.error);
    return result;
}

// A drive may take bytes it cannot keep: the file counts as written only
// when it reads back as exactly the 252 bytes of the image.
ConfigWrite read_back(const char* temporary) {
    FileSnapshot stored = snapshot_file(temporary, read_buffer);
    if (stored.open_error != 0) return dos_failed(stored.open_error);
    if (stored.read_error != 0) return dos_failed(stored.read_error);
    if (stored.count != CONFIG_SIZE || stored.longer ||
        !same_bytes(read_buffer, &config_image, CONFIG_SIZE)) {
        return failed(SaveFailure::read_back_differs);
    }
    return failed(SaveFailure::none);
}

// The file as it stands now, in read_buffer, against what was last read.
PROGRAM_STATE constinit FileSnapshot current_file = {0, 0, 0, false};

bool unchanged_since_read(const char* name) {
    current_file = snapshot_file(name, read_buffer);
    return current_file == seen_file && same_bytes(read_buffer, seen_bytes, current_file.count);
}

// The new settings, left whole when the old file is already gone, move to a
// name of their own that no later save removes.  False when no such name is
// free: they stay in the temporary file, which is no copy to name, since a
// later save removes it.
bool keep_copy(const char* name) {
    for (uint8_t attempt = 0; attempt < TEMPORARY_NAME_ATTEMPTS; ++attempt) {
        if (!kept_copy_name(name, attempt, kept_copy, TEMPORARY_NAME_SIZE)) return false;
        const uint16_t held = name_holds(kept_copy);
        if (held == pc::DOS_FILE_EXISTS) continue;
        if (held != pc::DOS_FILE_NOT_FOUND) return false;
        if (pc::dos_rename(temporary_name, kept_copy).ok()) return true;
    }
    return false;
}

ConfigWrite write_locked(const char* name, bool locked) {
    if (!unchanged_since_read(name)) return failed(SaveFailure::changed_elsewhere);
    // DOS refuses to delete or rename over a read-only file; the save says so
    // before it makes anything.
    pc::DosResult attributes = pc::dos_get_attributes(name);
    if (attributes.ok()) {
        if ((attributes.value & pc::FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return failed(SaveFailure::access_denied, pc::DOS_ACCESS_DENIED);
        }
        if ((attributes.value & pc::FILE_ATTRIBUTE_READ_ONLY) != 0) {
            return failed(SaveFailure::read_only, pc::DOS_ACCESS_DENIED);
        }
    } else if (attributes.error != pc::DOS_FILE_NOT_FOUND) {
        return dos_failed(attributes.error);
    }

    // A full disk: some drives (DOSBox's disk images among them) report the
    // write of a file with no cluster as done and put its bytes where the
    // read-back finds them but no file owns them.  With no free cluster the
    // write cannot succeed anyway, so the save fails before it writes.
    pc::DosResult space = pc::dos_free_clusters();
    if (space.ok() && space.value == 0) return failed(SaveFailure::disk_full);

    if (locked) remove_leftovers(name);
    pc::DosResult created = create_temporary(name, temporary_name);
    if (!created.ok()) return dos_failed(created.error);
    ConfigWrite result = write_and_close(created.value);
    if (result.ok()) result = read_back(temporary_name);
    if (result.ok()) {
        pc::DosResult replaced = pc::dos_replace_file(temporary_name, name);
        result = dos_failed(replaced.error);
        if (!replaced.ok() && replaced.value == pc::REPLACE_FROM_KEPT) {
            result.copy_kept = keep_copy(name);
            return result;
        }
    }
    if (!result.ok()) pc::dos_delete(temporary_name);
    return result;
}

}  // namespace

SaveFailure take_writers_lock(const char* name, bool& locked) {
    const pc::DosResult lock = pc::lock_writers(name);
    locked = lock.ok();
    return lock.error == pc::DOS_LOCK_VIOLATION ? SaveFailure::busy : SaveFailure::none;
}

ConfigWrite write_config_file(const char* name, bool locked) {
    uint16_t sum = config_checksum(reinterpret_cast<const uint8_t*>(&config_image), CHECKSUM_SPAN);
    config_image.checksum[0] = static_cast<uint8_t>(sum);
    config_image.checksum[1] = static_cast<uint8_t>(sum >> 8);
    return write_locked(name, locked);
}

void accept_current_file() {
    seen_file = current_file;
    copy_bytes(seen_bytes, read_buffer, CONFIG_SIZE);
}
