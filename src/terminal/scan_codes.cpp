// The console's scan codes.
#include "terminal/scan_codes.h"

#include "pc/emulated/keys.h"
#include "pc/emulated/typing.h"

namespace terminal {

namespace {

namespace k = emulated::keys;
using emulated::HostKey;
using emulated::ModifierKeys;

constexpr uint8_t GREY_PREFIX = 0xE0;
constexpr uint8_t PAUSE_PREFIX = 0xE1;  // E1 1D 45 E1 9D C5: no release of its own
constexpr uint8_t RELEASE = 0x80;

uint8_t lock_of(emulated::PhysicalKey key) {
    switch (key) {
        case k::CAPS_LOCK:
            return emulated::FLAG_CAPS_LOCK;
        case k::NUM_LOCK:
            return emulated::FLAG_NUM_LOCK;
        case k::SCROLL_LOCK:
            return emulated::FLAG_SCROLL_LOCK;
        default:
            return 0;
    }
}

}  // namespace

uint8_t ScanCodes::shift_flags() const {
    return static_cast<uint8_t>(held_.held_flags({}) | lock_flags_);
}

std::vector<HostKey> ScanCodes::feed(std::string_view bytes) {
    std::vector<HostKey> keys;
    for (char byte : bytes)
        code(static_cast<uint8_t>(byte), keys);
    return keys;
}

void ScanCodes::code(uint8_t byte, std::vector<HostKey>& keys) {
    if (pause_left_ > 0) {
        --pause_left_;
        return;
    }
    if (byte == PAUSE_PREFIX) {
        pause_left_ = 2;
        grey_ = false;
        return;
    }
    if (byte == GREY_PREFIX) {
        grey_ = true;
        return;
    }
    const bool grey = grey_;
    grey_ = false;
    const bool released = (byte & RELEASE) != 0;
    const auto make = static_cast<uint8_t>(byte & ~RELEASE);
    // The keyboard wraps a grey key in a Shift of its own (E0 2A, E0 AA and
    // the like) so that an old BIOS sees it unshifted: no key of the user's.
    if (grey && (make == k::LEFT_SHIFT || make == k::RIGHT_SHIFT)) return;
    const auto key = static_cast<emulated::PhysicalKey>(grey ? (emulated::GREY_KEY | make) : make);
    if (uint8_t modifier = ModifierKeys::of(key); modifier != 0) {
        held_.set(modifier, !released);
        keys.push_back({.kind = HostKey::Kind::shift_change, .shift_flags = shift_flags()});
        return;
    }
    if (uint8_t lock = lock_of(key); lock != 0) {
        if (released) {
            locks_down_ &= static_cast<uint8_t>(~lock);
        } else if ((locks_down_ & lock) == 0) {
            locks_down_ |= lock;
            lock_flags_ ^= lock;
            keys.push_back({.kind = HostKey::Kind::shift_change, .shift_flags = shift_flags()});
        }
        return;
    }
    // A key held down repeats its press, as the BIOS sees it.
    if (!released)
        keys.push_back({.kind = HostKey::Kind::key, .key = key, .shift_flags = shift_flags()});
}

}  // namespace terminal
