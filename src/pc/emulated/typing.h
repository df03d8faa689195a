// What a host's platform gives it, made into the HostKeys of the PC: a
// character the user's layout typed, and the modifier keys seen held.
#pragma once

#include <cstdint>

#include "pc/emulated/host.h"

namespace emulated {

// The key of the US layout that types an ASCII code (below 80h), and the
// modifier it needs: FLAG_LEFT_SHIFT for the upper row of a key, FLAG_CTRL
// for the control codes.
struct AsciiKey {
    PhysicalKey key;
    uint8_t needs;
};
const AsciiKey& ascii_key(uint8_t code);

// A character the user's layout typed, as the PC types it: where a US key
// types it, that key with the Shift it needs there (the side of a Shift held
// kept, Caps Lock taken into account), else the character without a key.
// Ctrl and Alt made none of it and are dropped from `shift_flags`.
HostKey typed_key(char32_t character, uint8_t shift_flags);

// The modifier keys a host has seen pressed and released, each side of its
// own, checked against the modifiers each key event reports: a modifier
// reported without its key seen (the host cannot tell the side) counts as
// the left one; one seen held but not reported was let go unseen.
class ModifierKeys {
public:
    static constexpr uint8_t LEFT_SHIFT = 0x01, RIGHT_SHIFT = 0x02;
    static constexpr uint8_t LEFT_CTRL = 0x04, RIGHT_CTRL = 0x08;
    static constexpr uint8_t LEFT_ALT = 0x10, RIGHT_ALT = 0x20;
    // The bit of a modifier key (LEFT_SHIFT and so on), 0 for any other key.
    static uint8_t of(PhysicalKey key);

    // What a key event says is held.
    struct Reported {
        bool shift = false, ctrl = false, alt = false, caps_lock = false, num_lock = false;
    };

    void press(uint8_t keys) { held_ |= keys; }
    void release(uint8_t keys) { held_ &= static_cast<uint8_t>(~keys); }
    void set(uint8_t keys, bool down) {
        if (down) {
            press(keys);
        } else {
            release(keys);
        }
    }
    // The BIOS shift flags of the keys seen held, the lock flags as reported.
    uint8_t held_flags(const Reported& reported) const;
    // The BIOS shift flags of a key press (and the keys not reported let go).
    uint8_t press_flags(const Reported& reported);

private:
    uint8_t held_ = 0;
};

}  // namespace emulated
