// lxconfig --show, --check, --get, --values, --set and --unset: the settings
// of LEXIMOR.CFG from the command line, read with the program's own reader
// and changed by typing into its own pages on the emulated PC, without a
// terminal.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/emulated/host_files.h"

namespace settings {

constexpr int DEFAULT_WAIT_SECONDS = 5;

struct Command {
    enum class Action { show, check, get, values, set, unset };
    Action action = Action::show;
    bool json = false;     // --show --json
    bool create = false;   // --set, --unset: --create
    bool dry_run = false;  // --set, --unset: check and print, write nothing
    // --set, --unset: how long to wait while another program holds the
    // writers' lock before giving up (exit 1, nothing written).
    int wait_seconds = DEFAULT_WAIT_SECONDS;
    // --get, --unset: the settings, in the order given; --values: one.
    std::vector<std::string> names;
    // --set: NAME=VALUE, or NAME = VALUE as --show prints it, or "-" for the
    // lines of standard input.
    std::vector<std::string> assignments;
};

// Exit codes, kept as they are for the scripts that test them (lxconfig
// --help and the manual page list them).  The file's own problems have the
// codes of the BSD sysexits, as EXIT_SOFTWARE has.
constexpr int EXIT_FAILED = 1;          // the save failed; --get: a value no name says
constexpr int EXIT_REFUSED = 2;         // no such setting, or a value refused: nothing written
constexpr int EXIT_INVALID = 65;        // too short, or its checksum wrong
constexpr int EXIT_MISSING = 66;        // no LEXIMOR.CFG
constexpr int EXIT_SOFTWARE = 70;       // the pages did not go as the script expected
constexpr int EXIT_UNREADABLE = 74;     // LEXIMOR.CFG or standard input cannot be read
constexpr int EXIT_ACCESS_DENIED = 77;  // LEXIMOR.CFG may not be opened

// `file_name` names LEXIMOR.CFG of `folder` in messages.  --set holds the
// writers' lock of the file from its read to its save; `in` is read for "-".
int run(const Command& command, const emulated::FolderRef& folder, const std::string& file_name,
        std::FILE* in, std::FILE* out, std::FILE* err);

}  // namespace settings
