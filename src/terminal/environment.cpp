// The environment of a run, read in one place.
#include "terminal/environment.h"

#include <langinfo.h>
#include <strings.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

#include "terminal/terminal_type.h"

namespace terminal {

namespace {

// An empty variable counts as unset, so "NO_COLOR=" leaves the colours on.
bool set(const char* value) {
    return value != nullptr && *value != '\0';
}

// Where terminfo entries are looked for: TERMINFO, ~/.terminfo,
// TERMINFO_DIRS, then the system's directories.
std::vector<std::string> terminfo_directories() {
    std::vector<std::string> directories;
    if (const char* own = std::getenv("TERMINFO"); set(own)) directories.push_back(own);
    if (const char* home = std::getenv("HOME"); set(home)) {
        directories.push_back(std::string(home) + "/.terminfo");
    }
    // Empty entries of the list are skipped: "/a::/b" adds /a and /b only. The loop takes what
    // stands before each colon, and the check after it takes the last entry, which no colon ends.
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

bool utf8_locale() {
    // The answer is that of the locale in effect, so the caller's setlocale must come first; a
    // program starts in the "C" locale, whatever LANG says.
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr &&
           (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
}

}  // namespace

Environment read_environment() {
    Environment environment;
    FrontEndOptions& options = environment.options;
    const char* term = std::getenv("TERM");
    const TerminalType type = terminal_type(term, terminfo_directories());
    environment.unusable_terminal_reason = unusable_terminal_reason(term, type);
    const char* colorterm = std::getenv("COLORTERM");
    // NO_COLOR and a terminal type without colours both win over COLORTERM. Where neither branch
    // applies, the default of FrontEndOptions stays.
    if (set(std::getenv("NO_COLOR")) || !type.colors) {
        options.colors = ColorMode::monochrome;
    } else if (colorterm != nullptr &&
               (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
        options.colors = ColorMode::truecolor;
    }
    options.answers_queries = type.answers_queries;
    options.in_tmux = set(std::getenv("TMUX"));
    options.utf8 = utf8_locale();
    if (const char* delay = std::getenv("ESCDELAY"); set(delay)) {
        char* end = nullptr;
        long ms = std::strtol(delay, &end, 10);
        // The number must reach the end of the string and lie within 0 to 10000, else the default
        // delay stays: "25ms" stops at the m and is ignored. A number too large for a long comes
        // back as the largest or smallest long, which the range refuses too. The check for an
        // empty value above matters, since strtol would read that as 0 with nothing left over.
        if (*end == '\0' && ms >= 0 && ms <= 10000) options.escape_delay_ms = static_cast<int>(ms);
    }
    return environment;
}

GlyphTable glyphs_for_locale(bool utf8) {
    if (utf8) return utf8_glyphs();
    return fallback_glyphs([](char32_t c) -> std::optional<std::string> {
        // A glyph must fill one cell, as on the PC's screen.
        if (wcwidth(static_cast<wchar_t>(c)) != 1) return std::nullopt;
        char bytes[MB_LEN_MAX];
        // A new zeroed state for each character, so that none is encoded in a shift state left by
        // the one before.
        std::mbstate_t state = {};
        size_t length = std::wcrtomb(bytes, static_cast<wchar_t>(c), &state);
        // The locale's character set lacks this character, so no glyph is offered for it.
        if (length == static_cast<size_t>(-1)) return std::nullopt;
        // wcrtomb writes no closing null here, so the length must be passed along.
        return std::string(bytes, length);
    });
}

}  // namespace terminal
