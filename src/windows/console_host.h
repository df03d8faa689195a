// The Host of the emulated PC in the Windows console: the text page as the
// console's cells, its key events as keystrokes, the speaker as Beep.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "pc/emulated/host.h"
#include "pc/emulated/machine.h"
#include "windows/console.h"
#include "windows/console_keys.h"

namespace windows {

// The speaker: Beep blocks for the length of the tone, so it sounds on a
// thread of its own while the program goes on answering keys.
class Speaker {
public:
    // Beep cannot be told when the speaker stops: every tone lasts as long
    // as the program's own tones do.
    static constexpr uint32_t TONE_MS = 300;
    Speaker();
    ~Speaker();
    void sound(uint32_t frequency_hz);

private:
    void run();
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<uint32_t> next_;
    bool ending_ = false;
    std::thread thread_;
};

class ConsoleHost : public emulated::Host {
public:
    // A run ended because the console window was closed: as a hangup on Linux.
    static constexpr int CLOSED_RETURN_CODE = 129;

    explicit ConsoleHost(Console& console);
    ~ConsoleHost() override;

    void wait_for_key(emulated::Machine& machine) override;
    void tone_started(emulated::Machine& machine, uint32_t frequency_hz) override;
    void tick_wait(emulated::Machine& machine) override;
    void program_ended(emulated::Machine& machine, int return_code) override;
    void type_ahead_flushed(emulated::Machine& machine) override;
    emulated::RealTimeClock& clock() { return clock_; }

    // The console is given back: a close of its window may go on.
    void finished();

private:
    void show(const emulated::Machine& machine);
    // Takes the key events waiting; throws when the window is being closed.
    void take_input(emulated::Machine& machine);
    // Waits for input, the window's close or `ms`, whichever comes first.
    void wait(uint32_t ms);

    Console& console_;
    ConsoleKeyboard keyboard_;
    emulated::TypeAhead type_ahead_;
    emulated::RealTimeClock clock_;
    Speaker speaker_;
};

}  // namespace windows
