// lxconfig.exe's process.
#include "windows/process.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

namespace windows {

namespace {

Console* console_in_use = nullptr;

LONG WINAPI on_crash(EXCEPTION_POINTERS* exception) {
    // TerminateProcess runs no destructors, so the console has to be given back before it.
    if (console_in_use != nullptr) console_in_use->give_back();
    // The code wine and Windows end a crashed program with, without a debugger.
    TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode & 0xFF);
    return EXCEPTION_CONTINUE_SEARCH;
}

// The first call counts the bytes with the NUL, so 1 means an empty text and 0 a failed
// conversion; both give an empty string. The second fills the buffer, and pop_back drops the NUL.
std::string utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), size, nullptr, nullptr);
    bytes.pop_back();
    return bytes;
}

}  // namespace

std::vector<std::string> utf8_arguments(int argc, wchar_t** argv) {
    std::vector<std::string> words;
    for (int i = 0; i < argc; ++i)
        words.push_back(utf8(argv[i]));
    return words;
}

std::filesystem::path own_folder() {
    std::wstring path(32768, L'\0');
    // The length returned leaves out the NUL; resize cuts off the padding, without which
    // parent_path would work on all 32768 characters.
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    return std::filesystem::path(path).parent_path();
}

void binary_output() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

void give_back_on_crash(Console* console) {
    console_in_use = console;
    SetUnhandledExceptionFilter(on_crash);
}

// GetConsoleOutputCP gives 0 where there is no console; then neither end touches the code page.
Utf8Output::Utf8Output() : code_page_(GetConsoleOutputCP()) {
    if (code_page_ != 0) SetConsoleOutputCP(CP_UTF8);
}

Utf8Output::~Utf8Output() {
    if (code_page_ != 0) SetConsoleOutputCP(code_page_);
}

}  // namespace windows
