// What the environment tells the front end: TERM and its terminfo entry,
// COLORTERM, NO_COLOR, ESCDELAY, TMUX and the locale.  Read here and nowhere
// else.
#pragma once

#include <string>

#include "terminal/front_end.h"

namespace terminal {

struct Environment {
    FrontEndOptions options;
    // Why the terminal cannot be used (it cannot place the cursor), "" if it can.
    std::string unusable_terminal_reason;
};

// The options of a run in this environment (the locale set by the caller).
Environment read_environment();

// The glyphs of the locale's character set.
GlyphTable glyphs_for_locale(bool utf8);

}  // namespace terminal
