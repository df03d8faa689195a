// lxconfig: the configuration program on an emulated PC shown in this
// terminal, or, for the settings commands, run without one.
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include "app/program.h"
#include "pc/emulated/machine.h"
#include "settings/settings.h"
#include "terminal/arguments.h"
#include "terminal/environment.h"
#include "terminal/front_end.h"
#include "terminal/tty.h"

namespace {

using terminal::Arguments;

constexpr int EXIT_OUTPUT = 1;
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_SOFTWARE = 70;

void print(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

// Where this program's file is, links resolved.
std::filesystem::path own_folder() {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
}

int usage_error(const std::string& error) {
    print(stderr, "lxconfig: " + error + "\nTry 'lxconfig --help'.\n");
    return EXIT_USAGE;
}

// What was written to standard output must have reached it: output lost to
// a full disk is a failure, not a silent success.
int with_output_written(int return_code) {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return return_code;
    const int error = errno;
    print(stderr,
          std::string("lxconfig: cannot write to standard output: ") + std::strerror(error) + "\n");
    return return_code == 0 ? EXIT_OUTPUT : return_code;
}

int run(const Arguments& arguments);

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_CTYPE, "");
    return with_output_written(run(terminal::read_arguments(argc, argv)));
}

namespace {

int run(const Arguments& arguments) {
    switch (arguments.action) {
        case Arguments::Action::help:
            print(stdout, terminal::usage_text() + "\n" + terminal::dos_program_text(own_folder()));
            return 0;
        case Arguments::Action::version:
            print(stdout, terminal::version_text());
            return 0;
        case Arguments::Action::error:
            return usage_error(arguments.error);
        case Arguments::Action::run:
        case Arguments::Action::settings:
            break;
    }
    // The directory of LEXIMOR.CFG for both ways of running.
    const std::filesystem::path directory = arguments.directory.empty() ? "." : arguments.directory;
    std::error_code unusable;
    if (!std::filesystem::is_directory(directory, unusable))
        return usage_error("cannot work in '" + arguments.directory + "': not a directory");
    // Looked up once: whatever is renamed or made at that path later, every
    // file access of the run goes to this folder.
    int folder_error = 0;
    const emulated::FolderRef folder = emulated::Folder::open(directory, folder_error);
    if (folder == nullptr) {
        return usage_error("cannot work in '" + directory.string() +
                           "': " + std::strerror(folder_error));
    }

    if (arguments.action == Arguments::Action::settings) {
        const std::string file_name =
            arguments.directory.empty() ? "LEXIMOR.CFG" : (directory / "LEXIMOR.CFG").string();
        try {
            return settings::run(arguments.command, folder, file_name, stdout, stderr);
        } catch (const std::exception& error) {
            print(stderr, std::string("lxconfig: ") + error.what() + "\n");
            return EXIT_SOFTWARE;
        }
    }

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

    int return_code = 0;
    std::string standard_output;
    try {
        emulated::Settings settings;
        settings.command_tail = arguments.command_tail;
        settings.folder = folder;  // the current directory of the emulated DOS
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

}  // namespace
