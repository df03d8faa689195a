// The command line of the lxconfig program.
#include "terminal/arguments.h"

#include <string_view>

#ifndef LX_VERSION
// The default must be a quoted literal, as any value given by the build must be, because
// version_text joins it to its neighbours at compile time.
#define LX_VERSION "unknown"
#endif

namespace terminal {

// Sorts the arguments in one pass from index 1, past the program's own name. The first argument
// that starts with two dashes, other than a bare "--", decides the result at once, and what
// follows it is not looked at.
Arguments read_arguments(int argc, const char* const* argv) {
    Arguments arguments;
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (!options_end && argument.starts_with("--")) {
            if (argument == "--") {
                options_end = true;
                continue;
            }
            // A fresh result, so the command tail gathered so far is dropped: "/L --help" gives
            // the help action with an empty tail.
            Arguments answer;
            if (argument == "--help") {
                answer.action = Arguments::Action::help;
            } else if (argument == "--version") {
                answer.action = Arguments::Action::version;
            } else {
                answer.action = Arguments::Action::error;
                answer.error = "unknown option '" + std::string(argument) + "'";
            }
            return answer;
        }
        // Everything else is the DOS program's, which looks at /L alone.
        if (!arguments.command_tail.empty()) arguments.command_tail += ' ';
        // After "--" even "--help" lands here as plain text, and so does a second "--".
        arguments.command_tail += argument;
    }
    return arguments;
}

std::string usage_text() {
    return "Usage: lxconfig [-C DIR] [/L]\n"
           "       lxconfig [-C DIR] --show [--json] | --check | --set [--create] NAME=VALUE...\n"
           "Views and changes LEXIMOR.CFG, the settings of the Leximor(tm) resident\n"
           "dictionary, in the current directory.\n"
           "\n"
           "  /L         show every window in its monochrome attributes\n"
           "  -C DIR, --directory DIR\n"
           "             work on LEXIMOR.CFG in DIR\n"
           "  --help     show this help and exit\n"
           "  --version  show the version and exit\n"
           "\n"
           "Keys, colours and terminals are described in lxconfig(1).\n";
}

std::string version_text() {
    return "lxconfig " LX_VERSION "\n";
}

}  // namespace terminal
