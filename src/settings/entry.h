// What lxconfig and lxconfig.exe do alike with their command line before
// the full-screen program would start: the help, the version, a usage error,
// the folder of LEXIMOR.CFG, and the settings commands, with the same texts
// and exit codes on every system.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "pc/emulated/host_files.h"
#include "pc/emulated/machine.h"
#include "settings/arguments.h"
#include "settings/settings.h"

namespace settings {

constexpr int EXIT_OUTPUT = 1;
constexpr int EXIT_USAGE = 2;
// EXIT_SOFTWARE (settings.h): an internal error.

void print(std::FILE* stream, const std::string& text);
// Says what is wrong with the command line: EXIT_USAGE.
int usage_error(const std::string& error);
// What was written to standard output must have reached it: output lost to
// a full disk is a failure, not a silent success.
int with_output_written(int return_code);
// A path given on the command line: on Windows its bytes are UTF-8.
std::filesystem::path path_of(const std::string& given);

struct Started {
    // Set when the command line is done with (help, version, an error, the
    // settings commands): the program's exit code.
    std::optional<int> return_code;
    // Else the folder of LEXIMOR.CFG, opened, for the full-screen program.
    emulated::FolderRef folder;

    static Started done(int code) { return Started{code, nullptr}; }
};
// `program_folder` is where this program's own file is (the help names
// LXCONFIG.COM beside it).
Started start(const Arguments& arguments, const std::filesystem::path& program_folder);

struct FullScreenRun {
    int return_code = 0;
    // Printed by the caller once the screen is given back.
    std::string standard_output;
};
// The full-screen program on an emulated PC set up as `machine` says, in the
// folder `started` opened, shown by `host` and timed by `clock`.  Throws what
// the machine throws.
FullScreenRun run_full_screen(emulated::Settings machine, const Arguments& arguments,
                              const Started& started, emulated::Host& host, emulated::Clock& clock);

}  // namespace settings
