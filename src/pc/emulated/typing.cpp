// Typed keys on their way from a host into the BIOS buffer.
#include "pc/emulated/typing.h"

#include <array>

#include "pc/emulated/keys.h"

namespace emulated {

namespace {

namespace k = keys;

// In the table a bare S or C is a modifier the code needs, while k::S and k::C are the letter
// keys.
constexpr uint8_t S = FLAG_LEFT_SHIFT;
constexpr uint8_t C = FLAG_CTRL;

// clang-format off
constexpr std::array<AsciiKey, 128> ASCII_KEYS = {{
//   key                  needs      code
    {k::SPACE,            C},     // 00h Ctrl-Space (also Ctrl-@)
    {k::A, C}, {k::B, C}, {k::C, C}, {k::D, C}, {k::E, C}, {k::F, C}, {k::G, C},  // 01h-07h
    {k::H,                C},     // 08h Ctrl-H (Backspace sends 7Fh)
    {k::TAB,              0},     // 09h
    {k::J,                C},     // 0Ah Ctrl-J
    {k::K, C}, {k::L, C},         // 0Bh-0Ch
    {k::ENTER,            0},     // 0Dh
    {k::N, C}, {k::O, C}, {k::P, C}, {k::Q, C}, {k::R, C}, {k::S, C}, {k::T, C},  // 0Eh-14h
    {k::U, C}, {k::V, C}, {k::W, C}, {k::X, C}, {k::Y, C}, {k::Z, C},             // 15h-1Ah
    {k::ESC,              0},     // 1Bh
    {k::BACKSLASH,        C},     // 1Ch Ctrl-backslash
    {k::RIGHT_BRACKET,    C},     // 1Dh Ctrl-]
    {k::N6,               C},     // 1Eh Ctrl-^
    {k::MINUS,            C},     // 1Fh Ctrl-_
    {k::SPACE, 0}, {k::N1, S}, {k::APOSTROPHE, S}, {k::N3, S},        // 20h-23h   ! " #
    {k::N4, S}, {k::N5, S}, {k::N7, S}, {k::APOSTROPHE, 0},            // 24h-27h $ % & '
    {k::N9, S}, {k::N0, S}, {k::N8, S}, {k::EQUALS, S},                // 28h-2Bh ( ) * +
    {k::COMMA, 0}, {k::MINUS, 0}, {k::PERIOD, 0}, {k::SLASH, 0},       // 2Ch-2Fh , - . /
    {k::N0, 0}, {k::N1, 0}, {k::N2, 0}, {k::N3, 0}, {k::N4, 0},        // 30h-34h 0-4
    {k::N5, 0}, {k::N6, 0}, {k::N7, 0}, {k::N8, 0}, {k::N9, 0},        // 35h-39h 5-9
    {k::SEMICOLON, S}, {k::SEMICOLON, 0}, {k::COMMA, S},               // 3Ah-3Ch : ; <
    {k::EQUALS, 0}, {k::PERIOD, S}, {k::SLASH, S}, {k::N2, S},         // 3Dh-40h = > ? @
    {k::A, S}, {k::B, S}, {k::C, S}, {k::D, S}, {k::E, S}, {k::F, S},  // 41h-46h A-F
    {k::G, S}, {k::H, S}, {k::I, S}, {k::J, S}, {k::K, S}, {k::L, S},  // 47h-4Ch G-L
    {k::M, S}, {k::N, S}, {k::O, S}, {k::P, S}, {k::Q, S}, {k::R, S},  // 4Dh-52h M-R
    {k::S, S}, {k::T, S}, {k::U, S}, {k::V, S}, {k::W, S}, {k::X, S},  // 53h-58h S-X
    {k::Y, S}, {k::Z, S},                                              // 59h-5Ah Y-Z
    {k::LEFT_BRACKET, 0}, {k::BACKSLASH, 0}, {k::RIGHT_BRACKET, 0},    // 5Bh-5Dh [ \ ]
    {k::N6, S}, {k::MINUS, S}, {k::GRAVE, 0},                          // 5Eh-60h ^ _ `
    {k::A, 0}, {k::B, 0}, {k::C, 0}, {k::D, 0}, {k::E, 0}, {k::F, 0},  // 61h-66h a-f
    {k::G, 0}, {k::H, 0}, {k::I, 0}, {k::J, 0}, {k::K, 0}, {k::L, 0},  // 67h-6Ch g-l
    {k::M, 0}, {k::N, 0}, {k::O, 0}, {k::P, 0}, {k::Q, 0}, {k::R, 0},  // 6Dh-72h m-r
    {k::S, 0}, {k::T, 0}, {k::U, 0}, {k::V, 0}, {k::W, 0}, {k::X, 0},  // 73h-78h s-x
    {k::Y, 0}, {k::Z, 0},                                              // 79h-7Ah y-z
    {k::LEFT_BRACKET, S}, {k::BACKSLASH, S}, {k::RIGHT_BRACKET, S},    // 7Bh-7Dh { | }
    {k::GRAVE, S},                                                     // 7Eh ~
    {k::BACKSPACE, 0},                                                 // 7Fh
}};
// clang-format on
static_assert(ASCII_KEYS[0x7F].key == k::BACKSPACE && ASCII_KEYS['a'].key == k::A &&
              ASCII_KEYS['~'].key == k::GRAVE);

}  // namespace

// The mask keeps the index inside the 128 entries, so a code with the top bit set gets the entry
// of its low seven bits: E1h is looked up as 61h, the A key.
const AsciiKey& ascii_key(uint8_t code) {
    return ASCII_KEYS[code & 0x7F];
}

// Works backwards from a character to the key and shift state that would type it on the PC. The
// Ctrl and Alt flags passed in are dropped, while the lock flags are kept and Caps Lock takes part
// in the choice of shift.
HostKey typed_key(char32_t c, uint8_t shift_flags) {
    constexpr uint8_t SHIFT = FLAG_LEFT_SHIFT | FLAG_RIGHT_SHIFT;
    auto flags = static_cast<uint8_t>(shift_flags & ~(FLAG_CTRL | FLAG_ALT));
    // Has to return before the lookup below, as ASCII_KEYS ends at 7Fh. These characters travel as
    // a code page 437 byte instead of a key, and as 0 when the conversion finds none.
    if (c >= 0x80) {
        return HostKey{.kind = HostKey::Kind::character,
                       .shift_flags = flags,
                       .character = cp437_from_unicode(c).value_or(0)};
    }
    const AsciiKey& ascii = ASCII_KEYS[c];
    bool shift = (ascii.needs & S) != 0;
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    // Caps Lock reverses shift for letters alone. With it on, 'A' comes from the plain key and 'a'
    // needs shift, while '!' needs shift either way.
    if (letter && (flags & FLAG_CAPS_LOCK) != 0) shift = !shift;
    // The flags are made to agree with the character, whatever the host said: '1' loses both shift
    // flags, and '!' gains left shift only if neither is set, so a right shift given by the host
    // stays as it is.
    if (!shift) {
        flags &= ~SHIFT;
    } else if ((flags & SHIFT) == 0) {
        flags |= FLAG_LEFT_SHIFT;
    }
    return HostKey{.kind = HostKey::Kind::key, .key = ascii.key, .shift_flags = flags};
}

// Left and right keys have a bit each, so one Ctrl can go up while the other still counts as held.
// Zero means the key is not a modifier.
uint8_t ModifierKeys::of(PhysicalKey key) {
    switch (key) {
        case k::LEFT_SHIFT:
            return LEFT_SHIFT;
        case k::RIGHT_SHIFT:
            return RIGHT_SHIFT;
        case k::LEFT_CTRL:
            return LEFT_CTRL;
        case k::RIGHT_CTRL:
            return RIGHT_CTRL;
        case k::LEFT_ALT:
            return LEFT_ALT;
        case k::RIGHT_ALT:
            return RIGHT_ALT;
        default:
            return 0;
    }
}

// The two shifts keep separate flags, but either Ctrl or either Alt gives the one common flag. The
// lock states come from the report alone and are not tracked in held_.
uint8_t ModifierKeys::held_flags(const Reported& reported) const {
    uint8_t flags = 0;
    if (held_ & LEFT_SHIFT) flags |= FLAG_LEFT_SHIFT;
    if (held_ & RIGHT_SHIFT) flags |= FLAG_RIGHT_SHIFT;
    if (held_ & (LEFT_CTRL | RIGHT_CTRL)) flags |= FLAG_CTRL;
    if (held_ & (LEFT_ALT | RIGHT_ALT)) flags |= FLAG_ALT;
    if (reported.caps_lock) flags |= FLAG_CAPS_LOCK;
    if (reported.num_lock) flags |= FLAG_NUM_LOCK;
    return flags;
}

// Reconciles the tracked keys with what the host reports at a key press; the report wins in both
// directions.
uint8_t ModifierKeys::press_flags(const Reported& reported) {
    // A modifier the report says is up is released on both sides, so one whose release was not
    // seen does not stick. This has to precede held_flags, which reads held_.
    if (!reported.shift) release(LEFT_SHIFT | RIGHT_SHIFT);
    if (!reported.ctrl) release(LEFT_CTRL | RIGHT_CTRL);
    if (!reported.alt) release(LEFT_ALT | RIGHT_ALT);
    uint8_t flags = held_flags(reported);
    // The report does not say which shift is down, so left stands in only when neither side is
    // tracked. With right shift tracked, the result stays right shift alone.
    if (reported.shift && (held_ & (LEFT_SHIFT | RIGHT_SHIFT)) == 0) flags |= FLAG_LEFT_SHIFT;
    // Ctrl and Alt have no side in the flags, so setting them again is harmless. held_ is left
    // alone: a modifier known only from the report lasts for this press.
    if (reported.ctrl) flags |= FLAG_CTRL;
    if (reported.alt) flags |= FLAG_ALT;
    return flags;
}

}  // namespace emulated
