// lxconfig: the configuration program on an emulated PC shown in this terminal.
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "app/program.h"
#include "pc/emulated/machine.h"
#include "terminal/arguments.h"
#include "terminal/front_end.h"
#include "terminal/terminal_type.h"
#include "terminal/tty.h"

namespace {

constexpr int EXIT_USAGE = 2;
constexpr int EXIT_SOFTWARE = 70;

void print(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

}  // namespace

int main(int argc, char** argv) {
    using terminal::Arguments;
    std::setlocale(LC_CTYPE, "");
    Arguments arguments = terminal::read_arguments(argc, argv);
    switch (arguments.action) {
        case Arguments::Action::help:
            print(stdout, terminal::usage_text());
            return 0;
        case Arguments::Action::version:
            print(stdout, terminal::version_text());
            return 0;
        case Arguments::Action::error:
            print(stderr, "lxconfig: " + arguments.error + "\nTry 'lxconfig --help'.\n");
            return EXIT_USAGE;
        case Arguments::Action::run:
            break;
    }

    // Told after "not a terminal", which says more.
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
        std::string reason = terminal::unusable_terminal_reason(std::getenv("TERM"),
                                                                terminal::terminfo_directories());
        if (!reason.empty()) {
            print(stderr, "lxconfig: " + reason + "\n");
            return EXIT_USAGE;
        }
    }

    terminal::Tty tty(STDIN_FILENO, STDOUT_FILENO);
    terminal::FrontEnd front_end(tty, terminal::options_from_environment());
    std::string error;
    if (!front_end.start(&error)) {
        print(stderr, "lxconfig: " + error + "\n");
        return EXIT_USAGE;
    }

    int return_code = 0;
    std::string standard_output;
    try {
        emulated::Settings settings;
        settings.command_tail = arguments.command_tail;
        emulated::Machine machine(settings);
        machine.set_host(&front_end);
        machine.set_clock(&front_end.clock());
        return_code = machine.run(run_program).value_or(0);
        standard_output = machine.standard_output();
    } catch (const std::exception& failure) {
        front_end.finish();
        print(stderr, std::string("lxconfig: ") + failure.what() + "\n");
        return EXIT_SOFTWARE;
    }
    front_end.finish();
    // What the program wrote to its standard output, after the screen is gone.
    print(stdout, standard_output);
    return return_code;
}
