// The command line's entry.
#include "settings/entry.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <string_view>
#include <utility>

#include "app/host_interface.h"

namespace settings {

namespace {

// A path as the user gave it, for messages.
std::string shown(const std::string& given, const char* name) {
#ifdef _WIN32
    constexpr char SEPARATOR = '\\';
#else
    constexpr char SEPARATOR = '/';
#endif
    // On Windows either slash counts as a closing one; elsewhere both tests are the same. "cfg"
    // becomes "cfg/LEXIMOR.CFG" there, and "cfg/" gets no second slash.
    if (given.empty() || given.back() == '/' || given.back() == SEPARATOR) return given + name;
    return given + SEPARATOR + name;
}

}  // namespace

// Writes by length, so a NUL or a percent sign in the text goes out as it is. The result is not
// checked here; with_output_written sees a failure on standard output later.
void print(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

int usage_error(const std::string& error) {
    print(stderr, "lxconfig: " + error + "\nTry 'lxconfig --help'.\n");
    return EXIT_USAGE;
}

int with_output_written(int return_code) {
    // The flush brings out errors of text still buffered, and ferror remembers those of earlier
    // writes.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return return_code;
    // Saved at once, because the calls below may change errno.
    const int error = errno;
    print(stderr,
          std::string("lxconfig: cannot write to standard output: ") + std::strerror(error) + "\n");
    // An earlier failure keeps its own code; only a success turns into EXIT_OUTPUT.
    return return_code == 0 ? EXIT_OUTPUT : return_code;
}

std::filesystem::path path_of(const std::string& given) {
#ifdef _WIN32
    // A path made from char8_t is read as UTF-8; made from plain char, it would be read in the
    // system's narrow encoding.
    return std::filesystem::path(
        std::u8string_view(reinterpret_cast<const char8_t*>(given.data()), given.size()));
#else
    return given;
#endif
}

Started start(const Arguments& arguments, const std::filesystem::path& program_folder) {
    // Help, version and errors are done before the directory is looked at, so a bad -C does not
    // stop --help.
    switch (arguments.action) {
        case Arguments::Action::help:
            print(stdout, usage_text() + "\n" + dos_program_text(program_folder));
            return Started::done(0);
        case Arguments::Action::version:
            print(stdout, version_text());
            return Started::done(0);
        case Arguments::Action::error:
            return Started::done(usage_error(arguments.error));
        case Arguments::Action::run:
        case Arguments::Action::settings:
            break;
    }
    // The directory of LEXIMOR.CFG for both ways of running.
    const std::string given = arguments.directory.empty() ? "." : arguments.directory;
    const std::filesystem::path directory = path_of(given);
    std::error_code unusable;
    // With the error_code form, a path that cannot be examined counts as no directory instead of
    // throwing.
    if (!std::filesystem::is_directory(directory, unusable)) {
        return Started::done(
            usage_error("cannot work in '" + arguments.directory + "': not a directory"));
    }
    // Looked up once: whatever is renamed or made at that path later, every
    // file access of the run goes to this folder.
    int folder_error = 0;
    emulated::FolderRef folder = emulated::Folder::open(directory, folder_error);
    if (folder == nullptr) {
        return Started::done(
            usage_error("cannot work in '" + given + "': " + std::strerror(folder_error)));
    }
    // No return code tells the caller to go on, with the opened folder handed over.
    if (arguments.action == Arguments::Action::run) return Started{std::nullopt, std::move(folder)};

    const std::string file_name =
        arguments.directory.empty() ? "LEXIMOR.CFG" : shown(arguments.directory, "LEXIMOR.CFG");
    try {
        return Started::done(run(arguments.command, folder, file_name, stdin, stdout, stderr));
    } catch (const std::exception& error) {
        // Exceptions of the settings commands end here as an exit code, whereas run_full_screen
        // lets its own through.
        print(stderr, std::string("lxconfig: ") + error.what() + "\n");
        return Started::done(EXIT_SOFTWARE);
    }
}

FullScreenRun run_full_screen(emulated::Settings machine, const Arguments& arguments,
                              const Started& started, emulated::Host& host,
                              emulated::Clock& clock) {
    // The command tail and folder must be set before the settings are moved into the machine. The
    // host and clock are passed by address and stay the caller's.
    machine.command_tail = arguments.command_tail;
    machine.folder = started.folder;  // the current directory of the emulated DOS
    emulated::Machine pc(std::move(machine));
    pc.set_host(&host);
    pc.set_clock(&clock);
    FullScreenRun ran;
    // A run that ends without a code counts as 0.
    ran.return_code = pc.run(run_program).value_or(0);
    ran.standard_output = pc.standard_output();
    return ran;
}

}  // namespace settings
