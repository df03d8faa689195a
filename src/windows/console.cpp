// The console: the program's screen buffer, its cells and its input.
#include "windows/console.h"

#include <windows.h>

#include <algorithm>

#include "pc/emulated/display.h"
#include "pc/emulated/size_notice.h"

namespace windows {

namespace {

constexpr SHORT COLUMNS = pc::TEXT_COLUMNS, ROWS = pc::TEXT_ROWS;
constexpr DWORD SHARED = FILE_SHARE_READ | FILE_SHARE_WRITE;
// Window events (resizes) but no line editing, echo, Ctrl-C as a signal,
// mouse or the selection that would stop the output (quick edit).
constexpr DWORD INPUT_MODE = ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS;
// The cursor's height in percent of the cell: the console's own underline, and a block.
constexpr DWORD UNDERLINE_PERCENT = 25, BLOCK_PERCENT = 100;

HANDLE open_console(const wchar_t* name) {
    const HANDLE handle =
        CreateFileW(name, GENERIC_READ | GENERIC_WRITE, SHARED, nullptr, OPEN_EXISTING, 0, nullptr);
    return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

void close(void*& handle) {
    if (handle != nullptr) CloseHandle(handle);
    handle = nullptr;
}

constexpr uint32_t cell(wchar_t character, uint8_t attribute) {
    return uint32_t{static_cast<uint16_t>(character)} << 16 | attribute;
}

CHAR_INFO char_info(uint32_t cell) {
    CHAR_INFO info{};
    info.Char.UnicodeChar = static_cast<wchar_t>(cell >> 16);
    info.Attributes = static_cast<WORD>(cell & 0xFF);
    return info;
}

}  // namespace

bool Console::take(std::string* error) {
    if (taken_) return true;
    input_ = open_console(L"CONIN$");
    user_output_ = open_console(L"CONOUT$");
    DWORD input_mode = 0, output_mode = 0;
    CONSOLE_SCREEN_BUFFER_INFO user{};
    if (input_ == nullptr || user_output_ == nullptr || !GetConsoleMode(input_, &input_mode) ||
        !GetConsoleMode(user_output_, &output_mode) ||
        !GetConsoleScreenBufferInfo(user_output_, &user)) {
        close(input_);
        close(user_output_);
        *error = "not a console: start lxconfig.exe in a console window";
        return false;
    }
    // The program's own buffer, as a terminal's alternate screen: the user's
    // buffer keeps its size, its contents and its cursor untouched.
    const HANDLE own = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, SHARED, nullptr,
                                                 CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (own == INVALID_HANDLE_VALUE) {
        close(input_);
        close(user_output_);
        *error = "the console cannot give the program a screen of its own";
        return false;
    }
    output_ = own;
    input_mode_ = input_mode;
    user_window_[0] = user.srWindow.Left;
    user_window_[1] = user.srWindow.Top;
    user_window_[2] = user.srWindow.Right;
    user_window_[3] = user.srWindow.Bottom;
    title_.assign(1024, L'\0');
    title_.resize(GetConsoleTitleW(title_.data(), static_cast<DWORD>(title_.size())));
    SetConsoleMode(input_, INPUT_MODE);
    fit();
    SetConsoleActiveScreenBuffer(output_);
    SetConsoleTitleW(L"LXCONFIG");
    taken_ = true;
    drawn_ = false;
    size_changed();
    return true;
}

void Console::fit() {
    // The window first made no bigger than the buffer will be, then the buffer
    // 80 x 25, then the window all of it.  A console that cannot (smaller, or
    // a terminal that sizes the buffer itself) keeps what it can; once the
    // run has begun, the window is the user's to size.
    SMALL_RECT smallest = {0, 0, 0, 0};
    SetConsoleWindowInfo(output_, TRUE, &smallest);
    SetConsoleScreenBufferSize(output_, COORD{COLUMNS, ROWS});
    SMALL_RECT whole = {0, 0, COLUMNS - 1, ROWS - 1};
    SetConsoleWindowInfo(output_, TRUE, &whole);
}

void Console::give_back() {
    if (!taken_) return;
    taken_ = false;
    SetConsoleActiveScreenBuffer(user_output_);
    // The window as the user had it, where showing the program's buffer changed it.
    CONSOLE_SCREEN_BUFFER_INFO now{};
    const SMALL_RECT window = {user_window_[0], user_window_[1], user_window_[2], user_window_[3]};
    if (GetConsoleScreenBufferInfo(user_output_, &now) &&
        (now.srWindow.Left != window.Left || now.srWindow.Top != window.Top ||
         now.srWindow.Right != window.Right || now.srWindow.Bottom != window.Bottom)) {
        SetConsoleWindowInfo(user_output_, TRUE, &window);
    }
    SetConsoleMode(input_, input_mode_);
    SetConsoleTitleW(title_.c_str());
    // Keys typed for the program and not taken must not reach the shell.
    FlushConsoleInputBuffer(input_);
    close(output_);
    close(user_output_);
    close(input_);
}

bool Console::size_changed() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    int columns = COLUMNS, rows = ROWS;
    if (taken_ && GetConsoleScreenBufferInfo(output_, &info)) {
        // A terminal (Windows Terminal, a pseudo console) may report a window
        // bigger than it shows; the largest window it can show is what counts.
        columns =
            std::min<int>(info.srWindow.Right - info.srWindow.Left + 1, info.dwMaximumWindowSize.X);
        rows =
            std::min<int>(info.srWindow.Bottom - info.srWindow.Top + 1, info.dwMaximumWindowSize.Y);
    }
    const bool changed = columns != columns_ || rows != rows_;
    columns_ = columns;
    rows_ = rows;
    too_small_ = columns < COLUMNS || rows < ROWS;
    if (changed) {
        drawn_ = false;
        notice_shown_ = false;
    }
    return changed;
}

void Console::show_size_notice() {
    std::array<CHAR_INFO, COLUMNS * ROWS> blank{};
    for (CHAR_INFO& info : blank)
        info = char_info(cell(L' ', 0x07));
    const std::vector<std::string> lines = emulated::size_notice_lines(columns_, rows_);
    for (size_t row = 0; row < lines.size() && row < ROWS; ++row) {
        for (size_t column = 0; column < lines[row].size() && column < COLUMNS; ++column) {
            blank[row * COLUMNS + column].Char.UnicodeChar =
                static_cast<wchar_t>(lines[row][column]);
        }
    }
    SMALL_RECT area = {0, 0, COLUMNS - 1, ROWS - 1};
    WriteConsoleOutputW(output_, blank.data(), COORD{COLUMNS, ROWS}, COORD{0, 0}, &area);
    CONSOLE_CURSOR_INFO hidden = {UNDERLINE_PERCENT, FALSE};
    SetConsoleCursorInfo(output_, &hidden);
    notice_shown_ = true;
    drawn_ = false;
}

void Console::show(const emulated::Screen& screen) {
    if (!taken_) return;
    if (too_small_) {
        if (!notice_shown_) show_size_notice();
        return;
    }
    std::array<uint32_t, COLUMNS * ROWS> cells{};
    for (size_t i = 0; i < cells.size(); ++i) {
        // The console's attribute is the PC's: blue 1, green 2, red 4,
        // intensity 8, the background above; the blink bit shows as a
        // bright background, as the colour adapters show it with blinking off.
        cells[i] = cell(static_cast<wchar_t>(emulated::shown_character(screen.cells[i * 2])),
                        screen.cells[i * 2 + 1]);
    }
    // Only the rows that changed, each from its first changed cell to its last.
    std::array<CHAR_INFO, COLUMNS> row_cells{};
    for (SHORT row = 0; row < ROWS; ++row) {
        const size_t start = static_cast<size_t>(row) * COLUMNS;
        SHORT first = 0, last = COLUMNS - 1;
        if (drawn_) {
            while (first < COLUMNS && cells[start + first] == cells_[start + first])
                ++first;
            if (first == COLUMNS) continue;
            while (cells[start + last] == cells_[start + last])
                --last;
        }
        for (SHORT column = first; column <= last; ++column)
            row_cells[column] = char_info(cells[start + column]);
        SMALL_RECT area = {first, row, last, row};
        WriteConsoleOutputW(output_, row_cells.data(), COORD{COLUMNS, 1}, COORD{first, 0}, &area);
    }
    cells_ = cells;

    const emulated::CursorLook look = screen.cursor_look();
    const bool visible = look != emulated::CursorLook::hidden;
    const bool moved =
        screen.cursor_row() != cursor_row_ || screen.cursor_column() != cursor_column_;
    if (visible && (!drawn_ || moved)) {
        SetConsoleCursorPosition(output_, COORD{static_cast<SHORT>(screen.cursor_column()),
                                                static_cast<SHORT>(screen.cursor_row())});
        cursor_row_ = screen.cursor_row();
        cursor_column_ = screen.cursor_column();
    }
    if (!drawn_ || look != cursor_look_) {
        CONSOLE_CURSOR_INFO info = {
            look == emulated::CursorLook::block ? BLOCK_PERCENT : UNDERLINE_PERCENT,
            visible ? TRUE : FALSE};
        SetConsoleCursorInfo(output_, &info);
        cursor_look_ = look;
    }
    drawn_ = true;
}

std::vector<ConsoleKeyEvent> Console::read_waiting() {
    std::vector<ConsoleKeyEvent> events;
    DWORD waiting = 0;
    while (taken_ && GetNumberOfConsoleInputEvents(input_, &waiting) && waiting > 0) {
        std::array<INPUT_RECORD, 128> records{};
        DWORD read = 0;
        if (!ReadConsoleInputW(input_, records.data(), static_cast<DWORD>(records.size()), &read) ||
            read == 0) {
            break;
        }
        for (DWORD i = 0; i < read; ++i) {
            // A resize is asked of the window itself (size_changed); mouse,
            // menu and focus events mean nothing to the PC.
            if (records[i].EventType != KEY_EVENT) continue;
            const KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
            const ConsoleKeyEvent event{.down = key.bKeyDown != FALSE,
                                        .virtual_key = key.wVirtualKeyCode,
                                        .scan_code = key.wVirtualScanCode,
                                        .character = static_cast<char16_t>(key.uChar.UnicodeChar),
                                        .control_state = key.dwControlKeyState};
            // A held key repeats as one event with a count.
            for (WORD n = 0; n < std::max<WORD>(key.wRepeatCount, 1); ++n)
                events.push_back(event);
        }
    }
    return events;
}

}  // namespace windows
