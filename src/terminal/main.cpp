// lxconfig: the configuration program on an emulated PC shown in this
// terminal, or, for --show, --check and --set, run without one.
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "app/program.h"
#include "pc/emulated/machine.h"
#include "settings/settings.h"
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

// Where this program's file is, links resolved.
std::filesystem::path own_folder() {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
}

// -C DIR, --directory DIR or --directory=DIR, taken out of the arguments
// before anything else reads them: the directory of LEXIMOR.CFG for both
// ways of running.
struct Directory {
    std::filesystem::path path = ".";
    bool given = false;
    std::string error;
};

Directory take_directory(std::vector<std::string>& arguments) {
    Directory directory;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--") break;
        std::string value;
        size_t taken = 1;
        if (argument == "-C" || argument == "--directory") {
            if (i + 1 == arguments.size())
                return Directory{.error = "option '" + argument + "' needs a directory"};
            value = arguments[i + 1];
            taken = 2;
        } else if (argument.starts_with("--directory=")) {
            value = argument.substr(std::string_view("--directory=").size());
        } else {
            continue;
        }
        std::error_code failure;
        if (!std::filesystem::is_directory(value, failure)) {
            return Directory{.error = "cannot work in '" + value + "': not a directory"};
        }
        directory.path = value;
        directory.given = true;
        arguments.erase(arguments.begin() + static_cast<std::ptrdiff_t>(i),
                        arguments.begin() + static_cast<std::ptrdiff_t>(i + taken));
        --i;
    }
    return directory;
}

}  // namespace

int main(int argc, char** argv) {
    using terminal::Arguments;
    std::setlocale(LC_CTYPE, "");
    std::vector<std::string> words(argv + 1, argv + argc);
    const Directory directory = take_directory(words);
    if (!directory.error.empty()) {
        print(stderr, "lxconfig: " + directory.error + "\nTry 'lxconfig --help'.\n");
        return EXIT_USAGE;
    }
    // Looked up once: whatever is renamed or made at that path later, every
    // file access of the run goes to this folder.
    int folder_error = 0;
    const emulated::FolderRef folder = emulated::Folder::open(directory.path, folder_error);
    if (folder == nullptr) {
        print(stderr, "lxconfig: cannot work in '" + directory.path.string() +
                          "': " + std::strerror(folder_error) + "\n");
        return EXIT_USAGE;
    }
    if (settings::wanted(words)) {
        const settings::Reading reading = settings::read_command(words);
        if (!reading.command) {
            print(stderr, "lxconfig: " + reading.error + "\nTry 'lxconfig --help'.\n");
            return EXIT_USAGE;
        }
        const std::string file_name =
            directory.given ? (directory.path / "LEXIMOR.CFG").string() : "LEXIMOR.CFG";
        try {
            return settings::run(*reading.command, folder, file_name, stdout, stderr);
        } catch (const std::exception& failure) {
            print(stderr, std::string("lxconfig: ") + failure.what() + "\n");
            return EXIT_SOFTWARE;
        }
    }

    std::vector<const char*> rest = {argv[0]};
    for (const std::string& word : words)
        rest.push_back(word.c_str());
    Arguments arguments = terminal::read_arguments(static_cast<int>(rest.size()), rest.data());
    switch (arguments.action) {
        case Arguments::Action::help:
            print(stdout, terminal::usage_text() + "\n" + settings::usage_text() + "\n" +
                              terminal::dos_program_text(own_folder()));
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
