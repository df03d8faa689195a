// What a host that takes keys from a person hands the emulated PC: a key
// press with the shift keys held, a character typed without a key of its own
// (a key of the user's layout that no US key types), or a change of the
// shift keys held; and the rules by which typed keys reach the BIOS buffer.
#pragma once

#include <cstdint>
#include <deque>

#include "pc/emulated/machine.h"

namespace emulated {

struct HostKey {
    enum class Kind : uint8_t {
        key,           // `key` pressed with `shift_flags` held
        character,     // `character` (code page 437) typed with `shift_flags` held;
                       // 0 for one code page 437 cannot hold
        shift_change,  // the shift keys held are now `shift_flags`
    };
    Kind kind = Kind::key;
    PhysicalKey key = 0;
    uint8_t shift_flags = 0;  // the BIOS shift-flag bits, lock flags included
    uint8_t character = 0;
    bool operator==(const HostKey&) const = default;
};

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

    // What a key event says is held.
    struct Reported {
        bool shift = false, ctrl = false, alt = false, caps_lock = false, num_lock = false;
    };

    void press(uint8_t keys) { held_ |= keys; }
    void release(uint8_t keys) { held_ &= static_cast<uint8_t>(~keys); }
    // The BIOS shift flags of the keys seen held, the lock flags as reported.
    uint8_t held_flags(const Reported& reported) const;
    // The BIOS shift flags of a key press (and the keys not reported let go).
    uint8_t press_flags(const Reported& reported);

private:
    uint8_t held_ = 0;
};

// Gives one key to the PC: true when it became a keystroke in the buffer,
// false for a combination the BIOS gives none for, a key the full buffer
// loses, and a shift change.
bool give_key(Machine& machine, const HostKey& key);

// What becomes of keys a host holds.
enum class Delivery {
    one_key,   // the program waits: the first keystroke is given, the rest wait their turn
    all_keys,  // the program is busy: into the buffer as far as it has room, the rest lost
    discard,   // the type-ahead is flushed: keys are thrown away, shift changes still count
};

// Keys a host has taken from its user and not yet given to the PC.
class TypeAhead {
public:
    void push(const HostKey& key) { keys_.push_back(key); }
    bool empty() const { return keys_.empty(); }
    // True when at least one key became a keystroke.
    bool deliver(Machine& machine, Delivery delivery);

private:
    std::deque<HostKey> keys_;
};

}  // namespace emulated
