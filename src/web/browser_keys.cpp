// KeyboardEvent.code to physical keys, and keys that type to what they typed.
#include "web/browser_keys.h"

#include <algorithm>
#include <array>

#include "pc/emulated/keys.h"

namespace web {

namespace {

namespace k = emulated::keys;
using emulated::FLAG_ALT;
using emulated::FLAG_CAPS_LOCK;
using emulated::FLAG_CTRL;
using emulated::FLAG_LEFT_SHIFT;
using emulated::FLAG_NUM_LOCK;
using emulated::FLAG_RIGHT_SHIFT;
using emulated::HostKey;
using emulated::PhysicalKey;

struct CodeKey {
    std::string_view code;
    PhysicalKey key;
};

// clang-format off
constexpr std::array<CodeKey, 104> CODE_KEYS = {{
    {"Escape", k::ESC}, {"Digit1", k::N1}, {"Digit2", k::N2}, {"Digit3", k::N3},
    {"Digit4", k::N4}, {"Digit5", k::N5}, {"Digit6", k::N6}, {"Digit7", k::N7},
    {"Digit8", k::N8}, {"Digit9", k::N9}, {"Digit0", k::N0}, {"Minus", k::MINUS},
    {"Equal", k::EQUALS}, {"Backspace", k::BACKSPACE}, {"Tab", k::TAB},
    {"KeyQ", k::Q}, {"KeyW", k::W}, {"KeyE", k::E}, {"KeyR", k::R}, {"KeyT", k::T},
    {"KeyY", k::Y}, {"KeyU", k::U}, {"KeyI", k::I}, {"KeyO", k::O}, {"KeyP", k::P},
    {"BracketLeft", k::LEFT_BRACKET}, {"BracketRight", k::RIGHT_BRACKET},
    {"Enter", k::ENTER}, {"ControlLeft", k::LEFT_CTRL},
    {"KeyA", k::A}, {"KeyS", k::S}, {"KeyD", k::D}, {"KeyF", k::F}, {"KeyG", k::G},
    {"KeyH", k::H}, {"KeyJ", k::J}, {"KeyK", k::K}, {"KeyL", k::L},
    {"Semicolon", k::SEMICOLON}, {"Quote", k::APOSTROPHE}, {"Backquote", k::GRAVE},
    {"ShiftLeft", k::LEFT_SHIFT}, {"Backslash", k::BACKSLASH},
    {"KeyZ", k::Z}, {"KeyX", k::X}, {"KeyC", k::C}, {"KeyV", k::V}, {"KeyB", k::B},
    {"KeyN", k::N}, {"KeyM", k::M}, {"Comma", k::COMMA}, {"Period", k::PERIOD},
    {"Slash", k::SLASH}, {"ShiftRight", k::RIGHT_SHIFT}, {"NumpadMultiply", k::PAD_STAR},
    {"AltLeft", k::LEFT_ALT}, {"Space", k::SPACE}, {"CapsLock", k::CAPS_LOCK},
    {"F1", k::F1}, {"F2", k::F2}, {"F3", k::F3}, {"F4", k::F4}, {"F5", k::F5},
    {"F6", k::F6}, {"F7", k::F7}, {"F8", k::F8}, {"F9", k::F9}, {"F10", k::F10},
    {"NumLock", k::NUM_LOCK}, {"ScrollLock", k::SCROLL_LOCK},
    {"Numpad7", k::PAD_7}, {"Numpad8", k::PAD_8}, {"Numpad9", k::PAD_9},
    {"NumpadSubtract", k::PAD_MINUS}, {"Numpad4", k::PAD_4}, {"Numpad5", k::PAD_5},
    {"Numpad6", k::PAD_6}, {"NumpadAdd", k::PAD_PLUS}, {"Numpad1", k::PAD_1},
    {"Numpad2", k::PAD_2}, {"Numpad3", k::PAD_3}, {"Numpad0", k::PAD_0},
    {"NumpadDecimal", k::PAD_PERIOD}, {"IntlBackslash", k::ISO_BACKSLASH},
    {"F11", k::F11}, {"F12", k::F12}, {"NumpadEnter", k::PAD_ENTER},
    {"ControlRight", k::RIGHT_CTRL}, {"NumpadDivide", k::PAD_SLASH},
    {"PrintScreen", k::PRINT_SCREEN}, {"AltRight", k::RIGHT_ALT},
    {"Home", k::HOME}, {"ArrowUp", k::UP}, {"PageUp", k::PAGE_UP},
    {"ArrowLeft", k::LEFT}, {"ArrowRight", k::RIGHT}, {"End", k::END},
    {"ArrowDown", k::DOWN}, {"PageDown", k::PAGE_DOWN}, {"Insert", k::INSERT},
    {"Delete", k::DELETE},
}};
// clang-format on

// The one character `text` holds, if it holds exactly one.
std::optional<char32_t> one_character(std::string_view text) {
    if (text.empty()) return std::nullopt;
    auto lead = static_cast<uint8_t>(text[0]);
    size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || text.size() != length) return std::nullopt;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        auto next = static_cast<uint8_t>(text[i]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        c = (c << 6) | (next & 0x3F);
    }
    return c;
}

bool printable(char32_t c) {
    return c >= 0x20 && c != 0x7F && (c < 0x80 || c >= 0xA0);
}

bool ascii_letter(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

std::optional<PhysicalKey> physical_key(std::string_view code) {
    auto found = std::find_if(CODE_KEYS.begin(), CODE_KEYS.end(),
                              [code](const CodeKey& entry) { return entry.code == code; });
    if (found == CODE_KEYS.end()) return std::nullopt;
    return found->key;
}

std::optional<HostKey> BrowserKeyboard::take(const BrowserEvent& event) {
    // What AltGr typed was typed without Ctrl and Alt, wherever the
    // browser says they are held with it.
    const emulated::ModifierKeys::Reported reported{.shift = event.shift,
                                                    .ctrl = event.ctrl && !event.alt_graph,
                                                    .alt = event.alt && !event.alt_graph,
                                                    .caps_lock = event.caps_lock,
                                                    .num_lock = event.num_lock};
    // AltGr is the layout's third-level shift, no PC key, though it sits
    // where the right Alt is.
    if (event.key == "AltGraph") return std::nullopt;
    std::optional<PhysicalKey> key = physical_key(event.code);
    if (uint8_t modifier = key ? emulated::ModifierKeys::of(*key) : 0; modifier != 0) {
        held_.set(modifier, event.press);
        return HostKey{.kind = HostKey::Kind::shift_change,
                       .shift_flags = held_.held_flags(reported)};
    }
    // A dead key or an input method's key typed nothing (yet).
    if (!event.press || event.key == "Dead" || event.key == "Process") return std::nullopt;
    uint8_t shift_flags = held_.press_flags(reported);
    std::optional<char32_t> text = one_character(event.key);
    if (text && !printable(*text)) text.reset();
    bool keypad = event.code.starts_with("Numpad");
    bool combination = (shift_flags & (FLAG_CTRL | FLAG_ALT)) != 0;
    // A key that types is given as what it typed: the user's layout made it,
    // and the PC must type the same.  The keypad's digits are the BIOS's to make.
    if (text && !keypad && !combination) return emulated::typed_key(*text, shift_flags);
    // Ctrl and Alt with a letter are named by the letter on the key, the
    // label the user sees; any other key by its place.
    if (text && combination && ascii_letter(*text) && !keypad) {
        char32_t lower = *text | 0x20;
        key = emulated::ascii_key(static_cast<uint8_t>(lower)).key;
    }
    if (!key) {
        // A key no PC has that typed something all the same.
        if (text) return emulated::typed_key(*text, shift_flags);
        return std::nullopt;
    }
    return HostKey{.kind = HostKey::Kind::key, .key = *key, .shift_flags = shift_flags};
}

}  // namespace web
