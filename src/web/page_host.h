// The page's host of the emulated PC: the text page drawn by the page's
// script, its keyboard events as keystrokes, the speaker as Web Audio.  It
// reaches the page through web/page.h, so that it runs natively under test.
#pragma once

#include <array>
#include <cstdint>

#include "pc/emulated/host.h"
#include "pc/emulated/machine.h"
#include "web/browser_keys.h"
#include "web/page.h"

namespace web {

// The bits page::take_event returns.
constexpr int EVENT_PRESS = 1, EVENT_SHIFT = 2, EVENT_CTRL = 4, EVENT_ALT = 8;
constexpr int EVENT_ALT_GRAPH = 16, EVENT_CAPS_LOCK = 32, EVENT_NUM_LOCK = 64;

namespace page {

// One cell as the page draws it.
struct Cell {
    uint32_t character;  // Unicode
    uint8_t code;        // code page 437
    uint8_t attribute;
    uint8_t foreground;  // palette indices
    uint8_t background;
    uint8_t blinking;
    uint8_t unused[3];
};
static_assert(sizeof(Cell) == 12);

// What the page reads after each frame.
struct Frame {
    std::array<Cell, pc::TEXT_COLUMNS * pc::TEXT_ROWS> cells;
    uint32_t cursor_row;
    uint32_t cursor_column;
    uint32_t cursor_look;  // 0 hidden, 1 underline, 2 block
    std::array<uint32_t, 16> palette;
};

}  // namespace page

// The page asked for a fresh start (another file loaded): the run is left
// where it waits, without a save.
struct Restart {};

// The BIOS tick from the page's clock.
class PageClock : public emulated::Clock {
public:
    PageClock();
    uint32_t ticks() override;
    double ms_until_next_tick();

private:
    double start_ms_;
};

class PageHost : public emulated::Host {
public:
    void wait_for_key(emulated::Machine& machine) override;
    void tone_started(emulated::Machine& machine, uint32_t frequency_hz) override;
    void tick_wait(emulated::Machine& machine) override;
    void program_ended(emulated::Machine& machine, int return_code) override;
    void type_ahead_flushed(emulated::Machine& machine) override;
    PageClock& clock() { return clock_; }

private:
    void stop_tone();
    void take_events();
    void show(const emulated::Machine& machine);

    BrowserKeyboard keyboard_;
    emulated::TypeAhead type_ahead_;
    PageClock clock_;
    bool sounding_ = false;
};

}  // namespace web
