/*
 * Reads LEXIMOR.CFG with the program's own reader on an emulated PC and puts its contents into
 * words. read_file keeps the raw bytes, their count and a verdict in a FileState; describe views
 * those bytes as a ConfigImage and gives settings a value, notes, or both; text_form and json_form
 * then print that Description. Values are held in the order of SETTINGS throughout. A field is
 * judged only if the file's byte count covers it whole, so a short or damaged file can still be
 * described.
 */
#include "settings/reading.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "pc/emulated/machine.h"
#include "settings/catalogue.h"

namespace settings {

namespace {

// Two digits and an h, as in 0Ah; callers that want the digits alone cut the last character.
std::string hex_byte(uint8_t byte) {
    constexpr char DIGITS[] = "0123456789ABCDEF";
    return {DIGITS[byte >> 4], DIGITS[byte & 0x0F], 'h'};
}

// For 1234h the high byte gives "12h", loses its h, and "34h" follows: "1234h".
std::string hex_word(uint16_t word) {
    std::string text = hex_byte(static_cast<uint8_t>(word >> 8));
    text.pop_back();
    return text + hex_byte(static_cast<uint8_t>(word));
}

// The length of the text of a field of `size` bytes: up to its NUL, and
// never past the field.
size_t text_length(const char* field, size_t size) {
    // The search is bounded by the field, since a damaged file may hold no NUL there.
    const void* nul = std::memchr(field, '\0', size);
    return nul == nullptr ? size : static_cast<size_t>(static_cast<const char*>(nul) - field);
}

bool printable(std::string_view text) {
    for (char c : text) {
        // Where char is signed, bytes from 80h up are negative and fail the first test; where it
        // is unsigned, they fail the second.
        if (c < ' ' || c > '~') return false;
    }
    return true;
}

std::string json_string(std::string_view text) {
    std::string json = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            json += "\\u00" + hex_byte(static_cast<uint8_t>(c)).substr(0, 2);
        } else {
            json += c;
        }
    }
    return json + '"';
}

// Holds references into the FileState, which must outlive it. Serves for one run, since notes
// gather in description_ and are never cleared.
class Describer {
public:
    explicit Describer(const FileState& file) : file_(file), image_(file.image()) {
        description_.values.resize(SETTINGS.size());
    }

    // An empty `only` means every setting. Its entries are compared by address, so they must point
    // into SETTINGS, as those of find_setting do.
    Description run(const std::vector<const Setting*>& only) {
        const auto wanted = [&](const Setting& setting) {
            return only.empty() || std::find(only.begin(), only.end(), &setting) != only.end();
        };
        // The hot keys named together: their presses are captured in one run.
        std::vector<HotKey> records;
        for (const Setting& setting : SETTINGS) {
            if (setting.kind == Kind::hot_key && wanted(setting) &&
                present(record_offset(setting.hot_key), sizeof(HotKey)))
                records.push_back(image_.hot_keys[setting.hot_key]);
        }
        // With no record to name, the catalogue is not touched and no machine is started.
        const std::vector<const HotKeyCatalogue::Name*> names =
            records.empty() ? std::vector<const HotKeyCatalogue::Name*>{}
                            : hot_key_catalogue().names_of(records);
        // Counts through names, which has an entry only for hot keys that are wanted and present.
        // The loop below must use the same order and the same tests as the one above, or names
        // would slip to the wrong setting.
        size_t next_name = 0;
        for (size_t i = 0; i < SETTINGS.size(); ++i) {
            const Setting& setting = SETTINGS[i];
            if (!wanted(setting)) continue;
            switch (setting.kind) {
                case Kind::color_style:
                    choice(i, offsetof(ConfigImage, color_style), image_.color_style,
                           color_style_texts(), "no style of the page (A, B or C)");
                    break;
                case Kind::word_processor:
                    choice(i, offsetof(ConfigImage, wp_index), image_.wp_index,
                           word_processor_texts(), "no word processor of the page (0 to 12)");
                    break;
                case Kind::hot_key:
                    // Two kinds of nothing are kept apart: nullopt when the file is too short for
                    // the record, a null pointer when the record is there but no press gives it.
                    hot_key(i, setting.hot_key,
                            present(record_offset(setting.hot_key), sizeof(HotKey))
                                ? std::optional(names[next_name++])
                                : std::nullopt);
                    break;
                case Kind::directory:
                    directory(i);
                    break;
            }
        }
        // Notes on the file as a whole are made even when only some settings were asked for.
        untouched_fields();
        if (file_.longer) {
            file_note(
                "the file is longer than 252 bytes: only the first 252 count, and a save writes "
                "252");
        }
        return description_;
    }

private:
    // A field of 4 bytes at offset 10 needs a file of at least 14 bytes.
    bool present(size_t offset, size_t size) const { return offset + size <= file_.byte_count; }

    void note(size_t setting, std::string text) {
        description_.notes.push_back(Note{SETTINGS[setting].name, std::move(text)});
    }
    void file_note(std::string text) { description_.notes.push_back(Note{"", std::move(text)}); }

    void choice(size_t setting, size_t offset, uint8_t stored,
                const std::vector<std::string>& items, const char* what) {
        // A value missing from the file gets neither text nor note; json_form then writes null.
        if (!present(offset, 1)) return;
        if (stored < items.size()) {
            description_.values[setting] = items[stored];
        } else {
            // The item list sets the limit, and `what` ends the sentence: "stored 200, no style of
            // the page (A, B or C)".
            note(setting, "stored " + std::to_string(stored) + ", " + what);
        }
    }

    static size_t record_offset(uint8_t index) {
        return offsetof(ConfigImage, hot_keys) + index * sizeof(HotKey);
    }

    // `stored`: the name of the record, when the file holds the record at all.
    void hot_key(size_t setting, uint8_t index,
                 std::optional<const HotKeyCatalogue::Name*> stored) {
        // The names lie in an array apart from the records, so a short file can hold one and lack
        // the other; each is tested for itself.
        const size_t name_offset =
            offsetof(ConfigImage, hot_key_names) + index * sizeof(HotKeyName);
        const HotKeyCatalogue::Name* named = nullptr;
        if (stored) {
            const HotKey& record = image_.hot_keys[index];
            named = *stored;
            if (named == nullptr) {
                note(
                    setting,
                    "stored key " + hex_byte(record.shift_mask) + " " + hex_byte(record.scan_code) +
                        " " + hex_byte(record.char_code) +
                        " (shift mask, scan code, character code), which no key gives on the page");
            } else {
                description_.values[setting] = named->name;
                // The name was found by shift mask and scan code alone, so a differing character
                // code shows up only here. The setting keeps its value and gets a note as well.
                if (record.char_code != named->record.char_code) {
                    note(setting, "character code " + hex_byte(record.char_code) +
                                      " stored, the key gives " +
                                      hex_byte(named->record.char_code));
                }
            }
        }
        if (!present(name_offset, sizeof(HotKeyName))) return;
        const HotKeyName& name = image_.hot_key_names[index];
        if (name.capacity != HOT_KEY_NAME_CAPACITY) {
            note(setting,
                 "its name field's capacity byte is " + std::to_string(name.capacity) + ", not 12");
        }
        // The page shows the text up to its NUL, 12 characters at most.
        const size_t length = text_length(name.text, HOT_KEY_NAME_CAPACITY);
        // A shorter name has its NUL within the text; only one that fills all 12 characters
        // depends on the terminator byte.
        if (length == HOT_KEY_NAME_CAPACITY && name.terminator != 0) {
            note(setting, "its name " + quoted(name.text, length) + " has no terminator");
        }
        std::string_view shown(name.text, length);
        // Closing blanks do not count in the comparison, so a stored "Alt-X  " agrees with
        // "Alt-X". A name of blanks alone becomes empty.
        const size_t end = shown.find_last_not_of(' ');
        shown = shown.substr(0, end == std::string_view::npos ? 0 : end + 1);
        // With no name for the record, the stored text is reported in any case, as the only hint
        // of which key was meant. The comparison minds case.
        if (named == nullptr || shown != named->name) {
            note(setting, "the name stored beside it is " + quoted(name.text, length));
        }
    }

    void directory(size_t setting) {
        const size_t offset = offsetof(ConfigImage, dict_dir);
        if (!present(offset, DICT_DIR_SIZE)) return;
        const size_t length = text_length(image_.dict_dir, DICT_DIR_SIZE);
        const std::string_view text(image_.dict_dir, length);
        const std::string shown = quoted(image_.dict_dir, length);
        // The missing terminator is tested first, because the later cases take the text as ended.
        // Of the rest the first that fits is reported, so a single control character is noted as
        // untypable, not as too short.
        if (length == DICT_DIR_SIZE) {
            note(setting, "stored " + shown + " without a terminator in its 80 bytes");
        } else if (!printable(text)) {
            note(setting, "stored " + shown + ", with characters no key types");
        } else if (length == 1 || length == 2) {
            note(setting, "stored " + shown +
                              ", which the page never stores: it takes 3 characters or more");
        } else if (length > 0 && text.back() != '\\') {
            note(setting, "stored " + shown + " without the closing backslash the page adds");
        } else {
            // An empty directory also comes here: it is a value, unlike a field the file lacks.
            description_.values[setting] = std::string(text);
        }
    }

    // The header, the reserved byte and the word processor's name are the
    // resident dictionary's: no page changes them, --set keeps them.
    void untouched_fields() {
        const ConfigImage& built_in = BUILT_IN_CONFIG;
        const size_t header_size = sizeof(image_.header_word) + sizeof(image_.header_text);
        // Compares the header's word and text as one stretch from the start of the image, so the
        // two fields must stay first and adjacent.
        if (present(0, header_size) && std::memcmp(&image_, &built_in, header_size) != 0) {
            // The word is stored low byte first: the bytes 34h 12h are shown as 1234h.
            file_note("header: word " +
                      hex_word(static_cast<uint16_t>(image_.header_word[0] | image_.header_word[1]
                                                                                 << 8)) +
                      ", text " + quoted(image_.header_text, sizeof(image_.header_text)));
        }
        if (present(offsetof(ConfigImage, reserved_byte), 1) &&
            image_.reserved_byte != built_in.reserved_byte) {
            file_note("the reserved byte at offset 35 holds " + hex_byte(image_.reserved_byte));
        }
        // The whole field is compared, bytes after the NUL included, so a note can appear although
        // the quoted text looks the same as the built-in name.
        if (present(offsetof(ConfigImage, wp_name), WP_NAME_SIZE) &&
            std::memcmp(image_.wp_name, built_in.wp_name, WP_NAME_SIZE) != 0) {
            const size_t length = text_length(image_.wp_name, WP_NAME_SIZE);
            file_note("the word processor's name field holds " + quoted(image_.wp_name, length) +
                      (length == WP_NAME_SIZE ? " without a terminator" : ""));
        }
    }

    const FileState& file_;
    const ConfigImage& image_;
    Description description_;
};

}  // namespace

const ConfigImage& FileState::image() const {
    // The struct is laid straight over the bytes. That needs the exact size, and an alignment of 1
    // so that it can start at any address. The reference is good only as long as this FileState.
    static_assert(sizeof(ConfigImage) == CONFIG_SIZE && alignof(ConfigImage) == 1);
    return *reinterpret_cast<const ConfigImage*>(bytes.data());
}

FileState read_file(const emulated::FolderRef& folder) {
    FileState file;
    emulated::Settings machine_settings;
    machine_settings.folder = folder;
    emulated::Machine machine(machine_settings);
    // The lambda fills `file` by reference; a return inside it ends only the emulated run, and
    // read_file still hands back the verdict and DOS error.
    machine.run([&] {
        const ConfigRead read = read_config_file(CONFIG_FILE_NAME);
        file.dos_error = read.dos_error;
        switch (read.failure) {
            case ReadFailure::none:
                file.verdict = FileState::Verdict::sound;
                break;
            case ReadFailure::cannot_open: {
                // Either DOS error means there is no file yet, which is told apart from one that
                // exists but will not open.
                const bool absent = read.dos_error == pc::DOS_FILE_NOT_FOUND ||
                                    read.dos_error == pc::DOS_PATH_NOT_FOUND;
                file.verdict =
                    absent ? FileState::Verdict::missing : FileState::Verdict::cannot_open;
                // Nothing was read, so the copying of bytes below is skipped.
                return;
            }
            case ReadFailure::cannot_read:
                file.verdict = FileState::Verdict::read_error;
                return;
            case ReadFailure::invalid:
                // A file refused at 100 of 252 bytes is too short; one refused at full length is
                // put down to its checksum.
                file.verdict = file_read().count < CONFIG_SIZE ? FileState::Verdict::too_short
                                                               : FileState::Verdict::checksum;
                break;
        }
        // What the reader took or turned down, from the same read.
        std::memcpy(file.bytes.data(), image_read(), CONFIG_SIZE);
        // The copy above takes a full image even from a short file. This count says how many of
        // the bytes came from the file, and the description goes by it.
        file.byte_count = file_read().count;
        file.longer = file_read().longer;
    });
    return file;
}

std::string verdict_text(const FileState& file) {
    using Verdict = FileState::Verdict;
    switch (file.verdict) {
        case Verdict::sound:
            return "sound";
        case Verdict::missing:
            return "missing";
        case Verdict::cannot_open:
            return file.dos_error == pc::DOS_ACCESS_DENIED
                       ? "cannot be opened (access denied, or not a regular file)"
                       : "cannot be opened (DOS error " + std::to_string(file.dos_error) + ")";
        case Verdict::read_error:
            return "cannot be read (DOS error " + std::to_string(file.dos_error) + ")";
        case Verdict::too_short:
            return "too short (" + std::to_string(file.byte_count) + " of 252 bytes)";
        case Verdict::checksum: {
            // The stored sum has its low byte first, so 34h 12h reads as 1234h.
            const uint16_t stored = static_cast<uint16_t>(file.bytes[CHECKSUM_OFFSET] |
                                                          file.bytes[CHECKSUM_OFFSET + 1] << 8);
            // Summed afresh over the bytes kept from the read, so that the message can show both
            // figures.
            const uint16_t summed = config_checksum(file.bytes.data(), CHECKSUM_SPAN);
            return "checksum " + hex_word(stored) + " stored, the bytes sum to " + hex_word(summed);
        }
    }
    return {};
}

Description describe(const FileState& file, const std::vector<const Setting*>& only) {
    return Describer(file).run(only);
}

// Each setting's line is followed by its own notes, and notes on the whole file come last. Notes
// start with "# " to stand apart from the "name = value" lines; a setting with neither value nor
// note leaves no line.
std::string text_form(const Description& description) {
    std::string text;
    for (size_t i = 0; i < SETTINGS.size(); ++i) {
        if (description.values[i])
            text += std::string(SETTINGS[i].name) + " = " + *description.values[i] + "\n";
        for (const Note& note : description.notes) {
            if (note.setting == SETTINGS[i].name)
                text += "# " + note.setting + ": " + note.text + "\n";
        }
    }
    for (const Note& note : description.notes) {
        if (note.setting.empty()) text += "# " + note.text + "\n";
    }
    return text;
}

// Every setting gets its key, with null for one without a value, so readers find the same keys for
// each file. `invalid` carries the reason and adds the "reason" key only when set.
std::string json_form(const Description& description, const std::optional<std::string>& invalid) {
    std::string json = "{\n  \"format\": " + std::to_string(JSON_FORMAT) + ",\n";
    json += std::string("  \"valid\": ") + (invalid ? "false" : "true") + ",\n";
    if (invalid) json += "  \"reason\": " + json_string(*invalid) + ",\n";
    for (size_t i = 0; i < SETTINGS.size(); ++i) {
        json += "  " + json_string(SETTINGS[i].name) + ": ";
        json += description.values[i] ? json_string(*description.values[i]) : "null";
        // The comma is right even after the last setting, because "notes" follows in any case.
        json += ",\n";
    }
    json += "  \"notes\": [";
    for (size_t i = 0; i < description.notes.size(); ++i) {
        const Note& note = description.notes[i];
        json += i == 0 ? "\n    " : ",\n    ";
        json += json_string(note.setting.empty() ? note.text : note.setting + ": " + note.text);
    }
    // Without notes the bracket closes on the same line, giving [].
    json += description.notes.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return json;
}

// Goes by length and not by NUL, since fields may lack one. A byte 07h comes out as \x07, and a
// backslash is doubled so that it cannot be taken for the start of such an escape: C:\DICT is
// shown as "C:\\DICT".
std::string quoted(const char* bytes, size_t length) {
    std::string text = "\"";
    for (size_t i = 0; i < length; ++i) {
        const char c = bytes[i];
        if (c == '"' || c == '\\') {
            text += '\\';
            text += c;
        } else if (c >= ' ' && c <= '~') {
            text += c;
        } else {
            text += "\\x" + hex_byte(static_cast<uint8_t>(c)).substr(0, 2);
        }
    }
    return text + '"';
}

}  // namespace settings
