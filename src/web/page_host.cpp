// The page's host of the emulated PC: the text page drawn by the page's
// script, its keyboard events as keystrokes, the speaker as Web Audio, and
// LEXIMOR.CFG in a folder of the browser's memory that the page fills from
// its storage or the user's disk.
//
// The program's blocking key wait stays blocking: the wait gives the
// browser back its thread until a key comes (ASYNCIFY).
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "app/program.h"
#include "pc/emulated/display.h"
#include "pc/emulated/machine.h"
#include "pc/emulated/typing.h"
#include "web/browser_keys.h"

namespace {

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

Frame frame;

// The BIOS tick from the page's clock.
constexpr double TICKS_PER_MS =
    static_cast<double>(pc::PIT_CLOCK_HZ) / pc::TIMER_COUNTS_PER_TICK / 1000.0;

class PageClock : public emulated::Clock {
public:
    PageClock() : start_ms_(emscripten_get_now()) {}
    uint32_t ticks() override {
        return static_cast<uint32_t>((emscripten_get_now() - start_ms_) * TICKS_PER_MS);
    }
    double ms_until_next_tick() {
        double next = (ticks() + 1) / TICKS_PER_MS;
        return next - (emscripten_get_now() - start_ms_);
    }

private:
    double start_ms_;
};

// The page asked for a fresh start (another file loaded): the run is left
// where it waits, without a save.
struct Restart {};

}  // namespace

// clang-format off
EM_JS(void, page_draw, (const void* frame), { Module.lxDraw(frame); });
EM_JS(void, page_tone_start, (uint32_t hz), { Module.lxToneStart(hz); });
EM_JS(void, page_tone_stop, (), { Module.lxToneStop(); });
EM_JS(int, page_restart_wanted, (), { return Module.lxRestartWanted() ? 1 : 0; });
// The next keyboard event the page holds: its code and key into the buffers,
// its modifier bits returned; -1 when it holds none.
EM_JS(int, page_take_event, (char* code, int code_size, char* key, int key_size), {
    return Module.lxTakeEvent(code, code_size, key, key_size);
});
EM_ASYNC_JS(void, page_wait_event, (), { await Module.lxEventArrived(); });
// clang-format on

namespace {

// The bits page_take_event returns.
constexpr int EVENT_PRESS = 1, EVENT_SHIFT = 2, EVENT_CTRL = 4, EVENT_ALT = 8;
constexpr int EVENT_ALT_GRAPH = 16, EVENT_CAPS_LOCK = 32, EVENT_NUM_LOCK = 64;

class PageHost : public emulated::Host {
public:
    void wait_for_key(emulated::Machine& machine) override {
        show(machine);
        stop_tone();
        for (;;) {
            take_events();
            if (page_restart_wanted()) throw Restart{};
            if (type_ahead_.deliver(machine, emulated::Delivery::one_key)) return;
            page_wait_event();
        }
    }
    void tone_started(emulated::Machine& machine, uint32_t frequency_hz) override {
        show(machine);
        page_tone_start(frequency_hz);
        sounding_ = true;
    }
    void tick_wait(emulated::Machine& machine) override {
        if (sounding_ && !machine.speaker_sounding()) stop_tone();
        // Keys typed while the program is busy reach the buffer now, as a
        // keyboard's would, and are lost once it is full.
        take_events();
        type_ahead_.deliver(machine, emulated::Delivery::all_keys);
        if (page_restart_wanted()) throw Restart{};
        double ms = clock_.ms_until_next_tick();
        emscripten_sleep(static_cast<unsigned>(std::max(1.0, std::ceil(ms))));
    }
    void program_ended(emulated::Machine& machine, int) override {
        stop_tone();
        show(machine);
    }
    void type_ahead_flushed(emulated::Machine& machine) override {
        take_events();
        type_ahead_.deliver(machine, emulated::Delivery::discard);
    }
    PageClock& clock() { return clock_; }

private:
    void stop_tone() {
        if (sounding_) page_tone_stop();
        sounding_ = false;
    }
    void take_events() {
        std::array<char, 32> code{};
        std::array<char, 32> key{};
        for (int bits;
             (bits = page_take_event(code.data(), code.size(), key.data(), key.size())) >= 0;) {
            std::optional<emulated::HostKey> taken = keyboard_.take({
                .press = (bits & EVENT_PRESS) != 0,
                .code = code.data(),
                .key = key.data(),
                .shift = (bits & EVENT_SHIFT) != 0,
                .ctrl = (bits & EVENT_CTRL) != 0,
                .alt = (bits & EVENT_ALT) != 0,
                .alt_graph = (bits & EVENT_ALT_GRAPH) != 0,
                .caps_lock = (bits & EVENT_CAPS_LOCK) != 0,
                .num_lock = (bits & EVENT_NUM_LOCK) != 0,
            });
            if (taken) type_ahead_.push(*taken);
        }
    }
    void show(const emulated::Machine& machine) {
        const uint8_t* page = machine.memory() + uint32_t{machine.text_segment()} * 16;
        for (size_t i = 0; i < frame.cells.size(); ++i) {
            uint8_t code = page[i * 2];
            uint8_t attribute = page[i * 2 + 1];
            emulated::CellColours colours = emulated::cell_colours(attribute);
            frame.cells[i] = Cell{.character = emulated::shown_character(code),
                                  .code = code,
                                  .attribute = attribute,
                                  .foreground = colours.foreground,
                                  .background = colours.background,
                                  .blinking = colours.blinking,
                                  .unused = {}};
        }
        uint16_t position = machine.cursor_position();
        frame.cursor_row = position >> 8;
        frame.cursor_column = position & 0xFF;
        emulated::CursorLook look =
            emulated::cursor_look(machine.cursor_shape(), emulated::cell_height(machine));
        if (frame.cursor_row >= pc::TEXT_ROWS || frame.cursor_column >= pc::TEXT_COLUMNS)
            look = emulated::CursorLook::hidden;
        frame.cursor_look = static_cast<uint32_t>(look);
        page_draw(&frame);
    }

    web::BrowserKeyboard keyboard_;
    emulated::TypeAhead type_ahead_;
    PageClock clock_;
    bool sounding_ = false;
};

}  // namespace

extern "C" {

// Runs the program once on a fresh PC whose current directory is `directory`
// (LEXIMOR.CFG in it or not) with the DOS command tail `tail`.  Its return
// code; -1 when the page asked for a fresh start.
EMSCRIPTEN_KEEPALIVE int lx_run(const char* directory, const char* tail) {
    static_assert(static_cast<int>(emulated::CursorLook::underline) == 1 &&
                  static_cast<int>(emulated::CursorLook::block) == 2);
    frame.palette = emulated::PC_PALETTE;
    PageHost host;
    emulated::Settings settings;
    settings.directory = directory;
    settings.command_tail = tail;
    // The page is blank when the program starts, as a PC's screen just cleared.
    settings.cursor_position = 0x0000;
    try {
        emulated::Machine machine(settings);
        machine.set_host(&host);
        machine.set_clock(&host.clock());
        return machine.run(run_program).value_or(0);
    } catch (const Restart&) {
        return -1;
    }
}

}  // extern "C"
