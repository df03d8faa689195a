// The bell.
#include "terminal/bell.h"

namespace terminal {

std::string Bell::tone_started(uint32_t frequency_hz, int64_t now_ms) {
    if (console_) {
        // The console's own sequences: bell pitch in Hz, bell length in ms.
        return "\x1b[10;" + std::to_string(frequency_hz) + "]\x1b[11;" +
               std::to_string(CONSOLE_TONE_MS) + "]\a";
    }
    if (frequency_hz >= HIGH_TONE_HZ) second_ring_ms_ = now_ms + SECOND_RING_MS;
    return "\a";
}

std::string Bell::due(int64_t now_ms) {
    if (!second_ring_ms_ || now_ms < *second_ring_ms_) return "";
    second_ring_ms_.reset();
    return "\a";
}

std::string Bell::leave() const {
    // Without a parameter each takes the console's default again.
    return console_ ? "\x1b[10]\x1b[11]" : "";
}

}  // namespace terminal
