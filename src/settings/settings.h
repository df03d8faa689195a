// lxconfig --show, --check, --get, --values and --set: the settings of
// LEXIMOR.CFG from the command line, read with the program's own reader and
// changed by typing into its own pages on the emulated PC, without a terminal.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/emulated/host_files.h"

namespace settings {

constexpr int DEFAULT_WAIT_SECONDS = 5;

struct Command {
    enum class Action { show, check, get, values, set };
    Action action = Action::show;
    bool json = false;    // --show --json
    bool create = false;  // --set --create
    // --set --wait: how long to wait while another program holds the
    // writers' lock before giving up (exit 1, nothing written).
    int wait_seconds = DEFAULT_WAIT_SECONDS;
    std::string name;                      // --get, --values: the setting
    std::vector<std::string> assignments;  // --set: NAME=VALUE, or NAME = VALUE as --show prints
};

// Exit codes: 0 done; 1 the file is missing or invalid, the value cannot be
// named, or the save failed; 2 a setting was refused (nothing is written
// then) or no setting has the name.
constexpr int EXIT_FILE = 1;
constexpr int EXIT_REFUSED = 2;
constexpr int EXIT_SOFTWARE = 70;  // the pages did not go as the script expected

// `file_name` names LEXIMOR.CFG of `folder` in messages.  --set holds the
// writers' lock of the file from its read to its save.
int run(const Command& command, const emulated::FolderRef& folder, const std::string& file_name,
        std::FILE* out, std::FILE* err);

}  // namespace settings
