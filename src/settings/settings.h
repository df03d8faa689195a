// lxconfig --show, --check and --set: the settings of LEXIMOR.CFG from the
// command line, read with the program's own reader and changed by typing
// into its own pages on the emulated PC, without a terminal.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pc/emulated/host_files.h"

namespace settings {

struct Command {
    enum class Action { show, check, set };
    Action action = Action::show;
    bool json = false;                     // --show --json
    bool create = false;                   // --set --create
    std::vector<std::string> assignments;  // --set: NAME=VALUE
};

// True when the arguments ask for --show, --check or --set (before any --).
bool wanted(const std::vector<std::string>& arguments);
// The command, or the reason the arguments make none.
struct Reading {
    std::optional<Command> command;
    std::string error;
};
Reading read_command(const std::vector<std::string>& arguments);

// Exit codes: 0 done; 1 the file is missing or invalid, or the save failed;
// 2 a setting was refused (nothing is written then).
constexpr int EXIT_FILE = 1;
constexpr int EXIT_REFUSED = 2;
constexpr int EXIT_SOFTWARE = 70;  // the pages did not go as the script expected

// `file_name` names LEXIMOR.CFG of `folder` in messages.  --set holds the
// writers' lock of the file from its read to its save.
int run(const Command& command, const emulated::FolderRef& folder, const std::string& file_name,
        std::FILE* out, std::FILE* err);

std::string usage_text();

}  // namespace settings
