// The command line of lxconfig and lxconfig.exe, read as getopt_long reads one:
// options anywhere, -CDIR and --directory=DIR, unambiguous abbreviations of
// long options, -- to end them; the words that are no option are the DOS
// program's command tail, or the NAME=VALUE settings of --set.
#pragma once

#include <filesystem>
#include <string>

#include "settings/settings.h"

namespace settings {

struct Arguments {
    enum class Action { run, settings, help, version, error };
    Action action = Action::run;
    // -C DIR: where LEXIMOR.CFG is (the last one given counts); empty for
    // the current directory.
    std::string directory;
    // Action::run: the DOS command tail, the words joined by blanks, as the
    // DOS program reads its switch from it.
    std::string command_tail;
    settings::Command command;  // Action::settings
    std::string error;          // Action::error
};

Arguments read_arguments(int argc, const char* const* argv);
std::string usage_text();
std::string version_text();
// The line of the help that says where LXCONFIG.COM is: installed beside the
// program in program_folder, or in the build tree that made it.
std::string dos_program_text(const std::filesystem::path& program_folder);

}  // namespace settings
