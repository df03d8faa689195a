// The page's host: the program's blocking key wait stays blocking, and the
// wait gives the browser back its thread until a key comes.
#include "web/page_host.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace web {

namespace {

// Counts per second over counts per tick gives ticks per second, and the 1000 brings that to
// milliseconds.
constexpr double TICKS_PER_MS =
    static_cast<double>(pc::PIT_CLOCK_HZ) / pc::TIMER_COUNTS_PER_TICK / 1000.0;

// show() hands the cursor look to the page as a bare number, so reordering the enum must fail the
// build, not draw the wrong cursor.
static_assert(static_cast<int>(emulated::CursorLook::underline) == 1 &&
              static_cast<int>(emulated::CursorLook::block) == 2);

// Not on the stack: the browser's is small.
page::Frame frame_;

}  // namespace

PageClock::PageClock() : start_ms_(page::now_ms()) {}

uint32_t PageClock::ticks() {
    // The cast drops the fraction, so a tick counts only once it has fully passed.
    return static_cast<uint32_t>((page::now_ms() - start_ms_) * TICKS_PER_MS);
}

double PageClock::ms_until_next_tick() {
    // At 0.02 ticks per ms and 130 ms elapsed, ticks() is 2, the next tick falls at 150 and 20 is
    // returned. The clock is read again below, so the result can reach zero or less.
    double next = (ticks() + 1) / TICKS_PER_MS;
    return next - (page::now_ms() - start_ms_);
}

void PageHost::wait_for_key(emulated::Machine& machine) {
    show(machine);
    stop_tone();
    for (;;) {
        take_events();
        // Checked before delivery, so that a run about to be abandoned gets no further key.
        if (page::restart_wanted()) throw Restart{};
        if (type_ahead_.deliver(machine, emulated::Delivery::one_key)) return;
        // Reached only when nothing queued could be delivered; waiting earlier would leave a key
        // already typed unanswered.
        page::wait_event();
    }
}

void PageHost::tone_started(emulated::Machine& machine, uint32_t frequency_hz) {
    show(machine);
    page::tone_start(frequency_hz);
    sounding_ = true;
}

void PageHost::tick_wait(emulated::Machine& machine) {
    // A tone the program has switched off is noticed here, so it can sound on until the next wait.
    if (sounding_ && !machine.speaker_sounding()) stop_tone();
    // Keys typed while the program is busy reach the buffer now, as a
    // keyboard's would, and are lost once it is full.
    take_events();
    type_ahead_.deliver(machine, emulated::Delivery::all_keys);
    if (page::restart_wanted()) throw Restart{};
    double ms = clock_.ms_until_next_tick();
    // Rounded up so as not to wake before the tick: 20.3 sleeps 21. The floor of 1 also keeps a
    // negative double out of the unsigned cast.
    page::sleep_ms(static_cast<unsigned>(std::max(1.0, std::ceil(ms))));
}

void PageHost::program_ended(emulated::Machine& machine, int) {
    stop_tone();
    show(machine);
}

void PageHost::type_ahead_flushed(emulated::Machine& machine) {
    // Events still held by the page are fetched first, or keys typed before the flush would turn
    // up after it.
    take_events();
    type_ahead_.discard(machine);
}

void PageHost::stop_tone() {
    if (sounding_) page::tone_stop();
    sounding_ = false;
}

void PageHost::take_events() {
    std::array<char, 32> code{};
    std::array<char, 32> key{};
    // Zero is a real event, a release with no modifier or lock set; only a negative result means
    // none is left.
    for (int bits;
         (bits = page::take_event(code.data(), code.size(), key.data(), key.size())) >= 0;) {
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

void PageHost::show(const emulated::Machine& machine) {
    const emulated::Screen screen = emulated::read_screen(machine);
    for (size_t i = 0; i < frame_.cells.size(); ++i) {
        // Character and attribute bytes alternate: cell 81 comes from bytes 162 and 163.
        uint8_t code = screen.cells[i * 2];
        uint8_t attribute = screen.cells[i * 2 + 1];
        emulated::CellColors colors = emulated::cell_colors(attribute);
        frame_.cells[i] = page::Cell{.character = emulated::shown_character(code),
                                     .code = code,
                                     .attribute = attribute,
                                     .foreground = colors.foreground,
                                     .background = colors.background,
                                     .blinking = colors.blinking,
                                     .unused = {}};
    }
    frame_.cursor_row = static_cast<uint32_t>(screen.cursor_row());
    frame_.cursor_column = static_cast<uint32_t>(screen.cursor_column());
    frame_.cursor_look = static_cast<uint32_t>(screen.cursor_look());
    frame_.palette = emulated::PC_PALETTE;
    page::draw(frame_);
}

}  // namespace web
