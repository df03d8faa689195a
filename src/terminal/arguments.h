// The command line of the lxconfig program.
#pragma once

#include <filesystem>
#include <string>

namespace terminal {

struct Arguments {
    enum class Action { run, help, version, error };
    Action action = Action::run;
    // The DOS command tail: the arguments joined by blanks, as the DOS
    // program reads its switch from it.
    std::string command_tail;
    std::string error;  // Action::error
};

Arguments read_arguments(int argc, const char* const* argv);
std::string usage_text();
std::string version_text();
// The line of the help that says where LXCONFIG.COM is: installed beside the
// program in program_folder, or in the build tree that made it.
std::string dos_program_text(const std::filesystem::path& program_folder);

}  // namespace terminal
