// The terminfo entry's cursor_address capability, read from the compiled
// entry itself: the program sends its own sequences and needs no library to
// know whether the terminal has a cursor that can be placed.
#include "terminal/terminal_type.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>

namespace terminal {

namespace {

constexpr uint16_t MAGIC_16_BIT_NUMBERS = 0432;
constexpr uint16_t MAGIC_32_BIT_NUMBERS = 01036;
constexpr size_t HEADER_SHORTS = 6;
constexpr size_t CURSOR_ADDRESS = 10;  // "cup", the eleventh string capability
constexpr size_t MAX_ENTRY_BYTES = 1 << 16;

std::optional<std::string> read_entry(const std::string& directory, const std::string& name) {
    // Entries sit under their first letter, or its hexadecimal code.
    static const char HEX[] = "0123456789abcdef";
    const auto first = static_cast<unsigned char>(name[0]);
    for (const std::string& folder :
         {std::string(1, name[0]), std::string{HEX[first >> 4], HEX[first & 15]}}) {
        std::ifstream file(directory + "/" + folder + "/" + name, std::ios::binary);
        if (!file) continue;
        std::string bytes;
        bytes.resize(MAX_ENTRY_BYTES);
        file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        bytes.resize(static_cast<size_t>(file.gcount()));
        return bytes;
    }
    return std::nullopt;
}

// nullopt when the entry cannot be read as one.
std::optional<bool> has_cursor_address(const std::string& entry) {
    auto short_at = [&](size_t at) -> std::optional<uint16_t> {
        if (at + 2 > entry.size()) return std::nullopt;
        return static_cast<uint16_t>(static_cast<uint8_t>(entry[at]) |
                                     static_cast<uint8_t>(entry[at + 1]) << 8);
    };
    uint16_t header[HEADER_SHORTS];
    for (size_t i = 0; i < HEADER_SHORTS; ++i) {
        std::optional<uint16_t> value = short_at(2 * i);
        if (!value) return std::nullopt;
        header[i] = *value;
    }
    const uint16_t magic = header[0];
    if (magic != MAGIC_16_BIT_NUMBERS && magic != MAGIC_32_BIT_NUMBERS) return std::nullopt;
    const size_t names = header[1], booleans = header[2], numbers = header[3], strings = header[4];
    size_t at = 2 * HEADER_SHORTS + names + booleans;
    at += at % 2;  // the numbers start on an even byte
    at += numbers * (magic == MAGIC_32_BIT_NUMBERS ? 4 : 2);
    if (strings <= CURSOR_ADDRESS) return false;
    std::optional<uint16_t> offset = short_at(at + 2 * CURSOR_ADDRESS);
    if (!offset) return std::nullopt;
    // 0FFFFh absent, 0FFFEh cancelled.
    return *offset < 0xFFFE;
}

}  // namespace

std::vector<std::string> terminfo_directories() {
    std::vector<std::string> directories;
    if (const char* own = std::getenv("TERMINFO"); own != nullptr && *own != '\0') {
        directories.push_back(own);
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        directories.push_back(std::string(home) + "/.terminfo");
    }
    if (const char* list = std::getenv("TERMINFO_DIRS"); list != nullptr) {
        std::string rest = list;
        for (size_t colon; (colon = rest.find(':')) != std::string::npos;
             rest.erase(0, colon + 1)) {
            if (colon > 0) directories.push_back(rest.substr(0, colon));
        }
        if (!rest.empty()) directories.push_back(rest);
    }
    for (const char* system : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
        directories.push_back(system);
    }
    return directories;
}

std::string unusable_terminal_reason(const char* term,
                                     const std::vector<std::string>& directories) {
    if (term == nullptr || *term == '\0') {
        return "TERM is not set, so the terminal cannot be told apart from one that cannot "
               "place the cursor";
    }
    const std::string name = term;
    const std::string cannot = "this terminal (TERM=" + name +
                               ") cannot place the cursor; a full-screen terminal is needed";
    if (name == "dumb") return cannot;
    if (name.find('/') != std::string::npos || name[0] == '.') return "";
    for (const std::string& directory : directories) {
        std::optional<std::string> entry = read_entry(directory, name);
        if (!entry) continue;
        std::optional<bool> can = has_cursor_address(*entry);
        if (!can) continue;
        return *can ? "" : cannot;
    }
    return "";
}

}  // namespace terminal
