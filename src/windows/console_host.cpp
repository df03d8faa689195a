// The console's host: frames out, keystrokes in, the window's close acted on.
#include "windows/console_host.h"

#include <windows.h>

#include <algorithm>

namespace windows {

namespace {

constexpr int64_t NS_PER_MS = 1000000;
// How often the window's size is looked at: the console tells of a resize
// of its buffer, not of its window.
constexpr DWORD SIZE_POLL_MS = 200;
// The longest the console waits for a program that handles its close.
constexpr DWORD CLOSE_GRACE_MS = 4000;

// Set by the console's control handler, which runs on a thread of its own.
HANDLE close_requested = nullptr;
HANDLE given_back = nullptr;

BOOL WINAPI on_control(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            // Ctrl-C comes as a key (processed input is off); Ctrl-Break the
            // console keeps as a signal, and the program has no use for it.
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            // The run ends without a save and the console is given back
            // before the process may be ended.
            SetEvent(close_requested);
            WaitForSingleObject(given_back, CLOSE_GRACE_MS);
            // The system ends the process once this returns: with our code.
            ExitProcess(ConsoleHost::CLOSED_RETURN_CODE);
        default:
            return FALSE;
    }
}

}  // namespace

Speaker::Speaker() : thread_([this] { run(); }) {}

Speaker::~Speaker() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void Speaker::sound(uint32_t frequency_hz) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        next_ = frequency_hz;  // a tone asked for while one sounds comes after it
    }
    wake_.notify_one();
}

void Speaker::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return ending_ || next_.has_value(); });
        if (ending_) return;
        const uint32_t frequency_hz = *next_;
        next_.reset();
        lock.unlock();
        // Beep takes 37 Hz to 32767 Hz.
        Beep(std::clamp<DWORD>(frequency_hz, 37, 32767), TONE_MS);
        lock.lock();
    }
}

ConsoleHost::ConsoleHost(Console& console) : console_(console) {
    close_requested = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    given_back = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(on_control, TRUE);
}

ConsoleHost::~ConsoleHost() {
    finished();
    SetConsoleCtrlHandler(on_control, FALSE);
    CloseHandle(close_requested);
    CloseHandle(given_back);
    close_requested = given_back = nullptr;
}

void ConsoleHost::finished() {
    if (given_back != nullptr) SetEvent(given_back);
}

void ConsoleHost::show(const emulated::Machine& machine) {
    console_.show(emulated::read_screen(machine));
}

void ConsoleHost::take_input(emulated::Machine& machine) {
    // Leaving from here unwinds the program without a save: its files stay as they were.
    if (WaitForSingleObject(close_requested, 0) == WAIT_OBJECT_0)
        throw emulated::Terminated{CLOSED_RETURN_CODE};
    // The size first, then the keys, then the screen: a key read now was
    // typed after the size last seen and before the screen of this size was
    // shown, so it was typed blind where either size is too small (a window
    // made small, a key, the window made whole again, all between two looks,
    // must not let the key act).
    const bool was_too_small = console_.too_small();
    const bool size_changed = console_.size_changed();
    for (const ConsoleKeyEvent& event : console_.read_waiting()) {
        if (std::optional<emulated::HostKey> key = keyboard_.take(event)) type_ahead_.push(*key);
    }
    if (was_too_small || console_.too_small()) type_ahead_.discard(machine);
    if (size_changed) show(machine);
}

void ConsoleHost::wait(uint32_t ms) {
    const HANDLE waits[2] = {console_.input(), close_requested};
    WaitForMultipleObjects(2, waits, FALSE, ms);
}

void ConsoleHost::wait_for_key(emulated::Machine& machine) {
    show(machine);
    for (;;) {
        take_input(machine);
        if (type_ahead_.deliver(machine, emulated::Delivery::one_key)) return;
        wait(SIZE_POLL_MS);
    }
}

void ConsoleHost::tone_started(emulated::Machine& machine, uint32_t frequency_hz) {
    show(machine);
    speaker_.sound(frequency_hz);
}

void ConsoleHost::tick_wait(emulated::Machine& machine) {
    const int64_t ns = clock_.ns_until(clock_.ticks() + 1);
    wait(static_cast<DWORD>((ns + NS_PER_MS - 1) / NS_PER_MS));
    // Keys typed while the program is busy (a tone sounds) reach the buffer
    // now, as a keyboard's would, and are lost once it is full.
    take_input(machine);
    type_ahead_.deliver(machine, emulated::Delivery::all_keys);
}

void ConsoleHost::program_ended(emulated::Machine& machine, int) {
    show(machine);
}

void ConsoleHost::type_ahead_flushed(emulated::Machine& machine) {
    take_input(machine);
    type_ahead_.discard(machine);
}

}  // namespace windows
