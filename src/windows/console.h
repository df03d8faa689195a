// The Windows console as the PC's monitor and keyboard: a screen buffer of
// the program's own at 80 x 25, shown for the run in place of the user's
// (whose size, window, contents, cursor and title are left as they were and
// shown again at the end), its cells written where the text page changed,
// and the console's input read as key events without line editing or echo.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/emulated/host.h"
#include "windows/console_keys.h"

namespace windows {

class Console {
public:
    Console() = default;
    ~Console() { give_back(); }
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // Takes the console of this process.  False with `error` when there is none.
    bool take(std::string* error);
    // Puts back everything take changed; again and again is harmless.
    void give_back();
    bool taken() const { return taken_; }

    // Draws the screen where it differs from what is shown, or the size
    // notice where the window is smaller than the PC's screen.
    void show(const emulated::Screen& screen);
    // The window is smaller than 80 x 25: the screen could not be seen.
    bool too_small() const { return too_small_; }
    // Asks the window's size again (after a resize): true when it changed.
    bool size_changed();

    // The console's input handle, signalled while input waits.
    void* input() const { return input_; }
    // The key events waiting now, in order.
    std::vector<ConsoleKeyEvent> read_waiting();

private:
    void show_size_notice();
    // The buffer and the window at 80 x 25, as far as the console allows.
    void fit();

    bool taken_ = false;
    void* input_ = nullptr;
    void* user_output_ = nullptr;  // the user's screen buffer
    void* output_ = nullptr;       // the program's own
    uint32_t input_mode_ = 0;
    int16_t user_window_[4] = {};  // left, top, right, bottom
    std::wstring title_;
    bool too_small_ = false;
    int columns_ = 0, rows_ = 0;  // of the window
    bool notice_shown_ = false;
    bool drawn_ = false;  // the cells, cursor and cursor look below are what the console shows
    // Each cell as the character's UTF-16 code above its attribute.
    std::array<uint32_t, pc::TEXT_COLUMNS* pc::TEXT_ROWS> cells_ = {};
    int cursor_row_ = -1, cursor_column_ = -1;
    emulated::CursorLook cursor_look_ = emulated::CursorLook::hidden;
};

}  // namespace windows
