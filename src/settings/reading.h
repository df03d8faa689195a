// Reading LEXIMOR.CFG with the program's own reader on the emulated PC, and
// saying what it holds by the names --set takes.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/host_interface.h"
#include "pc/emulated/host_files.h"
#include "settings/catalogue.h"

namespace settings {

struct FileState {
    enum class Verdict { sound, missing, cannot_open, read_error, too_short, checksum };
    Verdict verdict = Verdict::missing;
    uint16_t dos_error = 0;  // cannot_open, read_error
    std::array<uint8_t, CONFIG_SIZE> bytes = {};
    size_t byte_count = 0;  // of bytes: what was read
    bool longer = false;    // the file goes on past its 252 bytes
    bool sound() const { return verdict == Verdict::sound; }
    const ConfigImage& image() const;
};

// LEXIMOR.CFG in `folder`, as the program reads it at start-up: one read,
// whatever it found.
FileState read_file(const emulated::FolderRef& folder);
// "missing", "too short (100 of 252 bytes)", "checksum ...".
std::string verdict_text(const FileState& file);

struct Note {
    std::string setting;  // empty: the file as a whole
    std::string text;
};

// What a file holds: each setting's value as --set takes it back, none where
// the names cannot say what is stored; notes for what they cannot say.
struct Description {
    std::vector<std::optional<std::string>> values;  // one for each of SETTINGS
    std::vector<Note> notes;
};

// Only the settings in `only`, or all of them; notes on the file as a whole
// always.
Description describe(const FileState& file, const std::vector<const Setting*>& only = {});
std::string text_form(const Description& description);
// The JSON object --show --json prints; its "format" changes only when a
// reader of the old form would misread the new one.
inline constexpr int JSON_FORMAT = 1;
// `invalid`: why the file is not sound (missing, too short, ...); none for a
// sound file.
std::string json_form(const Description& description, const std::optional<std::string>& invalid);

// A text as a note quotes it: printable ASCII as it stands, \\, \" and \xNN.
std::string quoted(const char* bytes, size_t length);

}  // namespace settings
