// The PC speaker as the terminal's bell.  The program's two tones mean
// different things (a refused key, hot keys not all different), so they must
// not sound the same: the Linux console's bell takes each tone's pitch and
// length; elsewhere, where the bell has one sound, a high tone rings twice.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace terminal {

class Bell {
public:
    // The console's bell sounds every tone for this long: it cannot be told
    // when the speaker stops, and the program's tones last 300 ms.
    static constexpr int CONSOLE_TONE_MS = 300;
    // From here up a tone is a high one, rung twice.
    static constexpr uint32_t HIGH_TONE_HZ = 500;
    // The second ring comes this long after the first: terminals swallow a
    // bell that follows another within 200 ms.
    static constexpr int SECOND_RING_MS = 250;

    // `console`: a virtual console of the kernel, whose bell takes a pitch;
    // a terminal that only says TERM=linux (tmux, ssh) may have one bell sound.
    explicit Bell(bool console = false) : console_(console) {}

    // The bytes that sound a tone the speaker has just started.
    std::string tone_started(uint32_t frequency_hz, int64_t now_ms);
    // When the second ring of a high tone is due; nullopt when none is.
    std::optional<int64_t> deadline_ms() const { return second_ring_ms_; }
    // The second ring once it is due, else "".
    std::string due(int64_t now_ms);
    // Puts back the console's own pitch and length.
    std::string leave() const;

private:
    bool console_;
    std::optional<int64_t> second_ring_ms_;
};

}  // namespace terminal
