// The terminfo entry's cursor_address and max_colors capabilities, read from
// the compiled entry itself: the program sends its own sequences and needs
// no library to know whether the terminal can place its cursor and show
// colours.
#include "terminal/terminal_type.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string_view>

namespace terminal {

namespace {

constexpr uint16_t MAGIC_16_BIT_NUMBERS = 0432;
constexpr uint16_t MAGIC_32_BIT_NUMBERS = 01036;
constexpr size_t HEADER_SHORTS = 6;
constexpr size_t MAX_COLORS = 13;      // "colors", the fourteenth number
constexpr size_t CURSOR_ADDRESS = 10;  // "cup", the eleventh string capability
constexpr size_t MAX_ENTRY_BYTES = 1 << 16;

std::optional<std::string> read_entry(const std::string& directory, const std::string& name) {
    // Entries sit under their first letter, or its hexadecimal code.
    static const char HEX[] = "0123456789abcdef";
    const auto first = static_cast<unsigned char>(name[0]);
    for (const std::string& folder :
         {std::string(1, name[0]), std::string{HEX[first >> 4], HEX[first & 15]}}) {
        const std::string path = directory + "/" + folder + "/" + name;
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        std::string bytes(MAX_ENTRY_BYTES, '\0');
        size_t length = 0;
        while (length < bytes.size()) {
            ssize_t got = read(fd, bytes.data() + length, bytes.size() - length);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            length += static_cast<size_t>(got);
        }
        close(fd);
        bytes.resize(length);
        return bytes;
    }
    return std::nullopt;
}

// What the entry says, or nullopt when it cannot be read as one.
std::optional<TerminalType> read_capabilities(const std::string& entry) {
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
    const size_t number_size = magic == MAGIC_32_BIT_NUMBERS ? 4 : 2;
    size_t at = 2 * HEADER_SHORTS + names + booleans;
    at += at % 2;  // the numbers start on an even byte
    TerminalType type;
    type.found = true;
    // Absent and cancelled numbers are negative in both sizes.
    int32_t colors = -1;
    if (numbers > MAX_COLORS) {
        size_t number_at = at + MAX_COLORS * number_size;
        std::optional<uint16_t> low = short_at(number_at);
        std::optional<uint16_t> high =
            number_size == 4 ? short_at(number_at + 2) : std::optional<uint16_t>(0);
        if (!low || !high) return std::nullopt;
        colors = number_size == 4 ? static_cast<int32_t>(uint32_t{*high} << 16 | *low)
                                  : static_cast<int16_t>(*low);
    }
    type.colors = colors >= 8;
    at += numbers * number_size;
    type.cursor_address = false;
    if (strings > CURSOR_ADDRESS) {
        std::optional<uint16_t> offset = short_at(at + 2 * CURSOR_ADDRESS);
        if (!offset) return std::nullopt;
        // 0FFFFh absent, 0FFFEh cancelled.
        type.cursor_address = *offset < 0xFFFE;
    }
    return type;
}

// The families of terminal emulators that answer the queries or pass over
// them, whatever their entry says of colours.
bool known_family(const std::string& name) {
    for (const char* family :
         {"xterm", "rxvt", "screen", "tmux", "kitty", "alacritty", "st", "foot", "mlterm", "vte",
          "gnome", "konsole", "putty", "wezterm", "linux"}) {
        std::string_view prefix = family;
        if (name.starts_with(prefix) && (name.size() == prefix.size() ||
                                         name[prefix.size()] == '-' || name[prefix.size()] == '.'))
            return true;
    }
    return false;
}

}  // namespace

TerminalType terminal_type(const char* term, const std::vector<std::string>& directories) {
    TerminalType type;
    if (term == nullptr || *term == '\0') return type;
    const std::string name = term;
    if (name == "dumb") {
        type.cursor_address = false;
        return type;
    }
    if (name.find('/') != std::string::npos || name[0] == '.') return type;
    for (const std::string& directory : directories) {
        std::optional<std::string> entry = read_entry(directory, name);
        if (!entry) continue;
        std::optional<TerminalType> read = read_capabilities(*entry);
        if (!read) continue;
        type = *read;
        type.answers_queries = type.colors || known_family(name);
        return type;
    }
    return type;
}

std::string unusable_terminal_reason(const char* term, const TerminalType& type) {
    if (term == nullptr || *term == '\0') {
        return "TERM is not set, so the terminal cannot be told apart from one that cannot "
               "place the cursor";
    }
    if (type.cursor_address) return "";
    return std::string("this terminal (TERM=") + term +
           ") cannot place the cursor; a full-screen terminal is needed";
}

}  // namespace terminal
