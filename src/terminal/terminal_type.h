// Whether the terminal named by TERM can show a full screen at all.
#pragma once

#include <string>
#include <vector>

namespace terminal {

// Why a terminal of this type cannot be used (it cannot place the cursor),
// or "" when it can.  `term` is TERM's value, nullptr when it is not set.
// The type is looked up in the terminfo directories given; a type found in
// none of them is taken to be able to (a terminal that speaks the xterm
// sequences under a name of its own).
std::string unusable_terminal_reason(const char* term, const std::vector<std::string>& directories);

// Where terminfo entries are looked for: TERMINFO, ~/.terminfo,
// TERMINFO_DIRS, then the system's directories.
std::vector<std::string> terminfo_directories();

}  // namespace terminal
