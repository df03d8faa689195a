// What the terminal named by TERM can do, from its compiled terminfo entry.
#pragma once

#include <string>
#include <vector>

namespace terminal {

struct TerminalType {
    bool found = false;          // its entry was found and read
    bool cursor_address = true;  // it can place the cursor
    bool colors = true;          // it shows at least 8 colours
    // It may be sent the queries beyond the device attributes (the keyboard
    // protocol, modes, the cursor style): a terminal of a family that
    // answers or ignores them.  A real video terminal of the VT kind, which
    // would print what it does not know, is asked nothing but its attributes.
    bool answers_queries = true;
};

// `term` is TERM's value, nullptr when it is not set.  The type is looked up
// in the terminfo directories given; a type found in none of them is taken
// to be a terminal that speaks the xterm sequences under a name of its own.
TerminalType terminal_type(const char* term, const std::vector<std::string>& directories);

// Why the terminal named `term`, of type `type`, cannot be used (it cannot
// place the cursor), or "" when it can.
std::string unusable_terminal_reason(const char* term, const TerminalType& type);

}  // namespace terminal
