// What lxconfig.exe needs of Windows beside the console: its command line
// as UTF-8, its own folder, output bytes as written, and the console given
// back by a crash too.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "windows/console.h"

namespace windows {

std::vector<std::string> utf8_arguments(int argc, wchar_t** argv);
// Where this program's file is.
std::filesystem::path own_folder();
// Standard output and error in binary mode: no \r put before each \n.
void binary_output();
// A crash gives back the console in use (nullptr: none), so that it is not
// left without its echo and line editing, and ends with the fault's code.
void give_back_on_crash(Console* console);

// Output to a console is UTF-8 while this lives, as it is to pipes and
// files; the console's own code page comes back at the end.
class Utf8Output {
public:
    Utf8Output();
    ~Utf8Output();
    Utf8Output(const Utf8Output&) = delete;
    Utf8Output& operator=(const Utf8Output&) = delete;

private:
    unsigned code_page_;
};

}  // namespace windows
