// LEXIMOR.CFG: the 252-byte record through which the resident dictionary is
// configured, the same bytes in memory and on disk; reading it, and the save
// that puts new bytes in its place.  No windows: the dialogs are config.h's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "keyboard/hot_keys.h"
#include "pc/pc.h"

constexpr const char* CONFIG_FILE_NAME = "LEXIMOR.CFG";
constexpr uint16_t CONFIG_SIZE = 252;
// The checksum leaves out bytes 248 and 249 on purpose: the resident
// dictionary sums the same span.
constexpr uint16_t CHECKSUM_SPAN = 248;
constexpr uint16_t CHECKSUM_OFFSET = 250;
constexpr uint8_t HOT_KEY_COUNT = 6;  // primary 1 to 3, alternate 4 to 6
constexpr uint8_t DICT_DIR_SIZE = 80;
constexpr uint8_t HEADER_TEXT_SIZE = 31;
constexpr uint8_t WP_NAME_SIZE = 32;

struct ConfigImage {
    uint8_t header_word[2];              // little-endian word, kept as read
    char header_text[HEADER_TEXT_SIZE];  // "Config file for Definitions." CR LF 1Ah
    uint8_t color_style;
    uint8_t wp_index;
    uint8_t reserved_byte;
    char wp_name[WP_NAME_SIZE];
    char dict_dir[DICT_DIR_SIZE];
    HotKeyName hot_key_names[HOT_KEY_COUNT];
    HotKey hot_keys[HOT_KEY_COUNT];
    uint8_t checksum[2];  // little-endian sum of bytes 0 to 247
};

static_assert(sizeof(ConfigImage) == CONFIG_SIZE);
static_assert(offsetof(ConfigImage, header_text) == 2);
static_assert(offsetof(ConfigImage, color_style) == 33);
static_assert(offsetof(ConfigImage, wp_index) == 34);
static_assert(offsetof(ConfigImage, reserved_byte) == 35);
static_assert(offsetof(ConfigImage, wp_name) == 36);
static_assert(offsetof(ConfigImage, dict_dir) == 68);
static_assert(offsetof(ConfigImage, hot_key_names) == 148);
static_assert(offsetof(ConfigImage, hot_keys) == 232);
static_assert(offsetof(ConfigImage, checksum) == CHECKSUM_OFFSET);

// The unsigned 16-bit sum of the bytes, modulo 65536.
constexpr uint16_t config_checksum(const uint8_t* bytes, uint16_t length) {
    uint16_t sum = 0;
    for (uint16_t i = 0; i < length; ++i)
        sum = static_cast<uint16_t>(sum + bytes[i]);
    return sum;
}

// The image the program carries: what config_image holds until a file is
// read.  Its checksum field is 0; a save fills it in (7531, 1D6Bh).
extern const ConfigImage BUILT_IN_CONFIG;

// The live configuration: the built-in defaults until a file is read.
extern ConfigImage config_image;
// Scratch for the bytes of a file read back or looked at again.
extern uint8_t read_buffer[CONFIG_SIZE];

// What one read of a file found: the save compares the file with this, so
// that it never replaces, unasked, a file another program changed.
struct FileSnapshot {
    uint16_t open_error;  // 0: opened
    uint16_t read_error;  // 0: read
    uint16_t count;       // bytes read, at most 252
    bool longer;          // the file goes on past them
    constexpr bool operator==(const FileSnapshot&) const = default;
};
// Opens `name`, reads its first 252 bytes into `bytes` and one more to see
// whether it goes on, and closes it.
FileSnapshot snapshot_file(const char* name, uint8_t* bytes);
// LEXIMOR.CFG as this program last read it, or as it made it: the file is
// read here first, so that a file that fails a check leaves config_image as it was.
extern FileSnapshot seen_file;
extern uint8_t seen_bytes[CONFIG_SIZE];

// ---- reading ------------------------------------------------------------------
enum class ReadFailure : uint8_t {
    none = 0,     // read and accepted
    invalid = 1,  // fewer than 252 bytes, or a checksum mismatch
    cannot_open,  // the open failed; ConfigRead::dos_error says why
    cannot_read,  // opened, but the read failed: the bytes are unknown, not invalid
};

struct ConfigRead {
    ReadFailure failure;
    uint16_t dos_error;  // cannot_open, cannot_read: the DOS error code, else 0
    constexpr bool ok() const { return failure == ReadFailure::none; }
};

ConfigRead read_config_file(const char* name);

// ---- saving ---------------------------------------------------------------------
// Why a save wrote nothing, or did not put the new file in place.  Each cause
// has one text (save_failure_text); the callers tell the user by it.
enum class SaveFailure : uint8_t {
    none = 0,
    changed_elsewhere,  // nothing written: another program changed, made or
                        // removed the file since it was read
    busy,               // nothing written: another program holds the writers' lock
    read_only,          // the file may not be written (read-only, or not this user's to write)
    disk_full,          // no room: no free cluster, a short write, a file-size limit
    write_protected,    // the disk or file system takes no writing
    access_denied,      // the folder or a file refused this user
    names_taken,        // every name for the temporary file is held by another file
    link_refused,       // the file is a symbolic link that is not followed
    other_owner,        // a file of another user stands in the way
    read_back_differs,  // the temporary file did not read back as the bytes written
    device_error,       // any other error of the disk
};
constexpr uint8_t SAVE_FAILURE_COUNT = 12;

// The cause in a few words, without the file's name: "the disk is full".
const char* save_failure_text(SaveFailure failure);
// The cause of a DOS error code (or a HOST_* code) of the save's calls.
SaveFailure save_failure_of(uint16_t dos_error);

// A name DOS will not let a file be created over, nor delete or rename over.
constexpr bool folder_or_read_only(uint16_t attributes) {
    return (attributes & (pc::FILE_ATTRIBUTE_READ_ONLY | pc::FILE_ATTRIBUTE_DIRECTORY)) != 0;
}

// The temporary file a save of `name` writes first where the machine gives
// none of its own: the same name and directory with the extension $$$, or
// $01 to $99 on attempt 1 to 99 when that name is taken.  False when the
// result would not fit `size` bytes with its terminator.
bool temporary_file_name(const char* name, uint8_t attempt, char* temporary, uint16_t size);
// Where a save that failed with the old file already gone keeps the new
// settings: the extension NEW, or N01 to N99, a series no save removes.
bool kept_copy_name(const char* name, uint8_t attempt, char* kept, uint16_t size);
constexpr uint16_t TEMPORARY_NAME_SIZE = 128;
constexpr uint8_t TEMPORARY_NAME_ATTEMPTS = 100;
constexpr uint16_t KEPT_NAME_LENGTH = 12;  // of LEXIMOR.CFG's: 8.3

struct ConfigWrite {
    SaveFailure failure;
    uint16_t dos_error;  // the DOS (or HOST_*) code behind it, 0 where there is none
    // The old file was already changed or gone when the save failed: the new
    // settings are left whole under kept_copy, a name of their own.
    bool copy_kept;
    constexpr bool ok() const { return failure == SaveFailure::none; }
};
// The temporary file of the last save (kept in the program's data: the DOS
// stack is small).
extern char temporary_name[TEMPORARY_NAME_SIZE];
// copy_kept: where the new settings are.
extern char kept_copy[TEMPORARY_NAME_SIZE];

// The version 30h reported at start-up; commit (68h) is used from
// pc::DOS_COMMIT_VERSION on.
extern uint16_t running_dos_version;

// The writers' lock of `name`, tried once: held (none), another program holds
// it (busy), or the machine has none to give (also none: the save goes on
// without it, and `locked` is false).
SaveFailure take_writers_lock(const char* name, bool& locked);

// Fills in the checksum of config_image and puts the 252 bytes in place of the
// file `name`.  `locked`: this program holds the writers' lock, so no other
// save is under way.  Writes nothing when the file is no longer the one last
// read (changed_elsewhere).  A read-only file, or a disk with no free
// cluster, is refused before anything is written.  Under the lock the
// temporary files that earlier saves left behind are removed.  The new bytes
// go to a temporary file beside it, created new under a name that holds
// nothing, committed, closed and read back; only a file that reads back as
// the image replaces the old one.  On a failure before that the file is as
// it was and the temporary file is removed.
ConfigWrite write_config_file(const char* name, bool locked);
// What the file held when the last write_config_file found it changed: saving
// over it makes that the file last read.
void accept_current_file();
