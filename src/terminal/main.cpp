// lxconfig: the configuration program on an emulated PC shown in this
// terminal, or, for the settings commands, run without one.
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "settings/arguments.h"
#include "settings/entry.h"
#include "terminal/environment.h"
#include "terminal/front_end.h"
#include "terminal/tty.h"

namespace {

using settings::Arguments;
using settings::EXIT_SOFTWARE;
using settings::EXIT_USAGE;
using settings::print;

// Where this program's file is, links resolved.
std::filesystem::path own_folder() {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
}

int run(const Arguments& arguments) {
    const settings::Started started = settings::start(arguments, own_folder());
    if (started.return_code) return *started.return_code;

    const terminal::Environment environment = terminal::read_environment();
    // Told after "not a terminal", which says more.
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) &&
        !environment.unusable_terminal_reason.empty()) {
        print(stderr, "lxconfig: " + environment.unusable_terminal_reason + "\n");
        return EXIT_USAGE;
    }

    terminal::Tty tty(STDIN_FILENO, STDOUT_FILENO);
    terminal::FrontEnd front_end(tty, environment.options);
    std::string error;
    if (!front_end.start(&error)) {
        print(stderr, "lxconfig: " + error + "\n");
        return EXIT_USAGE;
    }

    settings::FullScreenRun ran;
    try {
        ran = settings::run_full_screen({}, arguments, started, front_end, front_end.clock());
    } catch (const std::exception& failure) {
        front_end.finish();
        print(stderr, std::string("lxconfig: ") + failure.what() + "\n");
        return EXIT_SOFTWARE;
    }
    front_end.finish();
    // What the program wrote to its standard output, after the screen is gone.
    print(stdout, ran.standard_output);
    return ran.return_code;
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_CTYPE, "");
    return settings::with_output_written(run(settings::read_arguments(argc, argv)));
}
