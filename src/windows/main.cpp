// lxconfig.exe: the configuration program on an emulated PC shown in this
// Windows console, or, for the settings commands, run without one.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "settings/arguments.h"
#include "settings/entry.h"
#include "windows/console.h"
#include "windows/console_host.h"
#include "windows/process.h"

namespace {

using settings::Arguments;
using settings::print;

int run(const Arguments& arguments) {
    const settings::Started started = settings::start(arguments, windows::own_folder());
    if (started.return_code) return *started.return_code;

    windows::Console console;
    std::string error;
    if (!console.take(&error)) {
        print(stderr, "lxconfig: " + error + "\n");
        return settings::EXIT_USAGE;
    }
    windows::give_back_on_crash(&console);
    windows::ConsoleHost host(console);
    settings::FullScreenRun ran;
    try {
        emulated::Settings machine;
        // The program's screen buffer is new and blank, as a PC's screen just
        // cleared, its cursor at the top.
        machine.cursor_position = 0x0000;
        ran = settings::run_full_screen(machine, arguments, started, host, host.clock());
    } catch (const std::exception& failure) {
        console.give_back();
        host.finished();
        print(stderr, std::string("lxconfig: ") + failure.what() + "\n");
        return settings::EXIT_SOFTWARE;
    }
    console.give_back();
    host.finished();
    windows::give_back_on_crash(nullptr);
    // What the program wrote to its standard output, after the screen is gone.
    print(stdout, ran.standard_output);
    return ran.return_code;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    windows::give_back_on_crash(nullptr);
    windows::binary_output();
    const windows::Utf8Output output;
    const std::vector<std::string> words = windows::utf8_arguments(argc, argv);
    std::vector<const char*> pointers;
    for (const std::string& word : words)
        pointers.push_back(word.c_str());
    pointers.push_back(nullptr);
    return settings::with_output_written(run(settings::read_arguments(argc, pointers.data())));
}
