// Console key events to HostKeys.
#include "windows/console_keys.h"

#include "pc/emulated/keys.h"

namespace windows {

namespace {

namespace k = emulated::keys;
using emulated::FLAG_ALT;
using emulated::FLAG_CTRL;
using emulated::HostKey;
using emulated::ModifierKeys;
using emulated::PhysicalKey;

// The virtual keys that are no key of their own for the PC here.
constexpr uint16_t VK_PAUSE_KEY = 0x13, VK_CAPS_LOCK_KEY = 0x14, VK_NUM_LOCK_KEY = 0x90;
constexpr uint16_t VK_SCROLL_LOCK_KEY = 0x91;

bool printable(char32_t c) {
    return c >= 0x20 && c != 0x7F && (c < 0x80 || c >= 0xA0);
}

bool ascii_letter(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool keypad(PhysicalKey key) {
    return (key >= k::PAD_7 && key <= k::PAD_PERIOD) || key == k::PAD_STAR || key == k::PAD_ENTER ||
           key == k::PAD_SLASH;
}

}  // namespace

std::optional<HostKey> ConsoleKeyboard::take(const ConsoleKeyEvent& event) {
    // A character beyond UTF-16's first plane comes as two halves.
    char32_t text = event.character;
    if (text >= 0xD800 && text < 0xDC00) {
        if (event.down) high_surrogate_ = event.character;
        return std::nullopt;
    }
    if (text >= 0xDC00 && text < 0xE000) {
        if (high_surrogate_ == 0) return std::nullopt;
        text = 0x10000 + ((char32_t{high_surrogate_} - 0xD800) << 10) + (text - 0xDC00);
        high_surrogate_ = 0;
    }

    const uint32_t state = event.control_state;
    const bool grey = (state & ENHANCED) != 0;
    const PhysicalKey key =
        event.scan_code == 0
            ? 0
            : static_cast<PhysicalKey>((event.scan_code & 0x7F) | (grey ? emulated::GREY_KEY : 0));
    // AltGr reaches the console as the right Alt with the left Ctrl; what it
    // typed was typed without Ctrl and Alt.
    const bool alt_graph =
        (state & RIGHT_ALT_HELD) != 0 && (state & LEFT_CTRL_HELD) != 0 && printable(text);
    const ModifierKeys::Reported reported{
        .shift = (state & SHIFT_HELD) != 0,
        .ctrl = !alt_graph && (state & (LEFT_CTRL_HELD | RIGHT_CTRL_HELD)) != 0,
        .alt = !alt_graph && (state & (LEFT_ALT_HELD | RIGHT_ALT_HELD)) != 0,
        .caps_lock = (state & CAPS_LOCK_ON) != 0,
        .num_lock = (state & NUM_LOCK_ON) != 0};
    // Each side of Ctrl and Alt is in every event; Shift's side only in the
    // events of the Shift keys themselves.
    held_.release(ModifierKeys::LEFT_CTRL | ModifierKeys::RIGHT_CTRL | ModifierKeys::LEFT_ALT |
                  ModifierKeys::RIGHT_ALT);
    if (!alt_graph) {
        if (state & LEFT_CTRL_HELD) held_.press(ModifierKeys::LEFT_CTRL);
        if (state & RIGHT_CTRL_HELD) held_.press(ModifierKeys::RIGHT_CTRL);
        if (state & LEFT_ALT_HELD) held_.press(ModifierKeys::LEFT_ALT);
        if (state & RIGHT_ALT_HELD) held_.press(ModifierKeys::RIGHT_ALT);
    }

    if (const uint8_t modifier = ModifierKeys::of(key); modifier != 0) {
        held_.set(modifier, event.down);
        return HostKey{.kind = HostKey::Kind::shift_change,
                       .shift_flags = held_.held_flags(reported)};
    }
    switch (event.virtual_key) {
        case VK_CAPS_LOCK_KEY:
        case VK_NUM_LOCK_KEY:
        case VK_SCROLL_LOCK_KEY:
            return HostKey{.kind = HostKey::Kind::shift_change,
                           .shift_flags = held_.held_flags(reported)};
        case VK_PAUSE_KEY:
            return std::nullopt;
        default:
            break;
    }
    if (!event.down) return std::nullopt;

    const uint8_t shift_flags = held_.press_flags(reported);
    const bool has_text = printable(text);
    const bool combination = (shift_flags & (FLAG_CTRL | FLAG_ALT)) != 0;
    // A key that types is given as what it typed: the user's layout made it,
    // and the PC must type the same.  The keypad's digits are the BIOS's to make.
    if (has_text && !keypad(key) && !combination) return emulated::typed_key(text, shift_flags);
    // Ctrl and Alt with a letter are named by the letter on the key, the
    // label the user sees, which the virtual key follows; any other key by
    // its place.
    PhysicalKey named = key;
    if (combination && ascii_letter(event.virtual_key) && event.virtual_key <= 'Z') {
        named = emulated::ascii_key(static_cast<uint8_t>(event.virtual_key | 0x20)).key;
    }
    if (named == 0) {
        // A key no PC has (or one made up by an input method) that typed all the same.
        if (has_text) return emulated::typed_key(text, shift_flags);
        return std::nullopt;
    }
    return HostKey{.kind = HostKey::Kind::key, .key = named, .shift_flags = shift_flags};
}

}  // namespace windows
