// The terminal input decoder.
#include "terminal/key_decoder.h"

#include <array>
#include <cwctype>
#include <vector>

#include "pc/emulated/keys.h"
#include "pc/emulated/typing.h"
#include "terminal/glyphs.h"

namespace terminal {

namespace {

using emulated::PhysicalKey;
namespace k = emulated::keys;
using emulated::FLAG_ALT;
using emulated::FLAG_CAPS_LOCK;
using emulated::FLAG_CTRL;
using emulated::FLAG_LEFT_SHIFT;
using emulated::FLAG_NUM_LOCK;
using emulated::FLAG_RIGHT_SHIFT;

using emulated::AsciiKey;
// The modifiers a US key needs to type an ASCII code.
constexpr uint8_t S = FLAG_LEFT_SHIFT;
constexpr uint8_t C = FLAG_CTRL;

constexpr char ESC = 0x1B;
// A character code page 437 cannot hold still comes as a keystroke, of no
// key and no character, so that a page that refuses keys rings the bell for
// it instead of staying silent.
constexpr uint8_t UNTYPABLE = 0;
// Escape P and the bytes that make it the start of an answer: 1 $ r or 0 $ r.
constexpr size_t DCS_ANSWER_LENGTH = 3;

// Modifier keys seen held (the kitty protocol reports them one by one).
using emulated::ModifierKeys;
constexpr uint8_t HELD_LEFT_SHIFT = ModifierKeys::LEFT_SHIFT;
constexpr uint8_t HELD_RIGHT_SHIFT = ModifierKeys::RIGHT_SHIFT;
constexpr uint8_t HELD_LEFT_CTRL = ModifierKeys::LEFT_CTRL;
constexpr uint8_t HELD_RIGHT_CTRL = ModifierKeys::RIGHT_CTRL;
constexpr uint8_t HELD_LEFT_ALT = ModifierKeys::LEFT_ALT;
constexpr uint8_t HELD_RIGHT_ALT = ModifierKeys::RIGHT_ALT;

constexpr int PRESS = 1;
constexpr int RELEASE = 3;

// The keypad keys of the kitty protocol, from KP_0 (57399) to KP_BEGIN
// (57427).  A digit key typed the digit: Num Lock is taken as on for it
// unless Shift is held (which turns the digit on by itself).
enum Keypad : uint8_t { NOT_KEYPAD, KEYPAD_DIGIT, KEYPAD_FUNCTION };
struct KeypadKey {
    PhysicalKey key;
    Keypad kind;
};
constexpr uint32_t KITTY_KEYPAD_FIRST = 57399;
// clang-format off
constexpr std::array<KeypadKey, 29> KITTY_KEYPAD = {{
    {k::PAD_0, KEYPAD_DIGIT}, {k::PAD_1, KEYPAD_DIGIT}, {k::PAD_2, KEYPAD_DIGIT},    // 57399-57401
    {k::PAD_3, KEYPAD_DIGIT}, {k::PAD_4, KEYPAD_DIGIT}, {k::PAD_5, KEYPAD_DIGIT},    // 57402-57404
    {k::PAD_6, KEYPAD_DIGIT}, {k::PAD_7, KEYPAD_DIGIT}, {k::PAD_8, KEYPAD_DIGIT},    // 57405-57407
    {k::PAD_9, KEYPAD_DIGIT},                                                        // 57408
    {k::PAD_PERIOD, KEYPAD_DIGIT},                                                   // 57409 decimal
    {k::PAD_SLASH, NOT_KEYPAD}, {k::PAD_STAR, NOT_KEYPAD},                           // 57410-57411
    {k::PAD_MINUS, NOT_KEYPAD}, {k::PAD_PLUS, NOT_KEYPAD},                           // 57412-57413
    {k::PAD_ENTER, NOT_KEYPAD},                                                      // 57414
    {0, NOT_KEYPAD}, {0, NOT_KEYPAD},                                                // 57415 =, 57416 separator
    {k::PAD_4, KEYPAD_FUNCTION}, {k::PAD_6, KEYPAD_FUNCTION},                        // 57417-57418 left, right
    {k::PAD_8, KEYPAD_FUNCTION}, {k::PAD_2, KEYPAD_FUNCTION},                        // 57419-57420 up, down
    {k::PAD_9, KEYPAD_FUNCTION}, {k::PAD_3, KEYPAD_FUNCTION},                        // 57421-57422 page up, down
    {k::PAD_7, KEYPAD_FUNCTION}, {k::PAD_1, KEYPAD_FUNCTION},                        // 57423-57424 home, end
    {k::PAD_0, KEYPAD_FUNCTION}, {k::PAD_PERIOD, KEYPAD_FUNCTION},                   // 57425-57426 insert, delete
    {k::PAD_5, KEYPAD_FUNCTION},                                                     // 57427 begin
}};
// clang-format on

// The modifier keys of the kitty protocol; the meta keys count as Alt.
uint8_t kitty_modifier_key(uint32_t code) {
    switch (code) {
        case 57441:
            return HELD_LEFT_SHIFT;
        case 57442:
            return HELD_LEFT_CTRL;
        case 57443:
            return HELD_LEFT_ALT;
        case 57446:
            return HELD_LEFT_ALT;  // left meta
        case 57447:
            return HELD_RIGHT_SHIFT;
        case 57448:
            return HELD_RIGHT_CTRL;
        case 57449:
            return HELD_RIGHT_ALT;
        case 57452:
            return HELD_RIGHT_ALT;  // right meta
        default:
            return 0;
    }
}
constexpr uint32_t KITTY_FIRST_MODIFIER = 57441, KITTY_LAST_MODIFIER = 57454;
constexpr uint32_t KITTY_PRINT_SCREEN = 57361;

// One parameter of a control sequence: its values split at ':', -1 for empty.
struct Parameter {
    std::array<int, 3> values = {-1, -1, -1};
    int value(int i, int absent) const { return values[i] < 0 ? absent : values[i]; }
};

std::vector<Parameter> split_parameters(std::string_view text) {
    std::vector<Parameter> parameters(1);
    size_t sub = 0;
    for (char c : text) {
        if (c == ';') {
            parameters.emplace_back();
            sub = 0;
        } else if (c == ':') {
            ++sub;
        } else if (c >= '0' && c <= '9' && sub < 3) {
            int& v = parameters.back().values[sub];
            v = v < 0 ? 0 : v;
            if (v < 10000000) v = v * 10 + (c - '0');
        }
    }
    return parameters;
}

// The text of a kitty key report: its third field, code points split at ':'.
std::u32string text_field(std::string_view parameters) {
    for (int field = 0; field < 2; ++field) {
        size_t semicolon = parameters.find(';');
        if (semicolon == std::string_view::npos) return {};
        parameters.remove_prefix(semicolon + 1);
    }
    parameters = parameters.substr(0, parameters.find(';'));
    std::u32string text;
    uint32_t value = 0;
    bool digits = false;
    auto take = [&] {
        if (digits && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF)) text += value;
        value = 0;
        digits = false;
    };
    for (char c : parameters) {
        if (c == ':') {
            take();
        } else if (c >= '0' && c <= '9') {
            value = value > 0x10FFFF ? value : value * 10 + (c - '0');
            digits = true;
        }
    }
    take();
    return text;
}

bool printable(char32_t c) {
    return c >= 0x20 && c != 0x7F && (c < 0x80 || c >= 0xA0);
}

bool ascii_letter(uint32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The functional keys of the kitty protocol (keypad, modifiers, locks,
// media) have codes in the private use area.
bool functional_key(uint32_t code) {
    return code >= 0xE000 && code <= 0xF8FF;
}

}  // namespace

KeyDecoder::KeyDecoder(int escape_delay_ms) : escape_delay_ms_(escape_delay_ms) {}

void KeyDecoder::feed(std::string_view bytes, int64_t now_ms) {
    if (bytes.empty()) return;
    pending_.append(bytes);
    last_byte_ms_ = now_ms;
    parse(false);
}

std::optional<int64_t> KeyDecoder::deadline_ms() const {
    if (pending_.empty() && skip_ == Skip::none) return std::nullopt;
    // A lone Escape, Escape with the first byte of a sequence, or Escape P
    // with the beginning of an answer's form, is a key unless the rest
    // follows at once; a longer unfinished sequence waits for its end a
    // little longer.
    bool introducer =
        !pending_.empty() && pending_[0] == ESC &&
        (pending_.size() <= 2 || (pending_[1] == 'P' && pending_.size() < 2 + DCS_ANSWER_LENGTH));
    return last_byte_ms_ + (introducer ? escape_delay_ms_ : SEQUENCE_TIMEOUT_MS);
}

void KeyDecoder::expire(int64_t now_ms) {
    std::optional<int64_t> deadline = deadline_ms();
    if (!deadline || now_ms < *deadline) return;
    parse(true);
    pending_.clear();
    skip_ = Skip::none;
}

InputEvent KeyDecoder::next_event() {
    InputEvent event = events_.front();
    events_.pop_front();
    return event;
}

void KeyDecoder::parse(bool flush) {
    size_t at = 0;
    while (at < pending_.size()) {
        size_t used = parse_at(at, flush);
        if (used == 0) break;
        at += used;
    }
    pending_.erase(0, at);
}

size_t KeyDecoder::parse_at(size_t at, bool flush) {
    auto byte = static_cast<uint8_t>(pending_[at]);
    bool last = at + 1 == pending_.size();
    if (skip_ == Skip::to_final) {
        if (byte >= 0x20) {
            if (byte >= 0x40 && byte <= 0x7E) skip_ = Skip::none;
            return 1;
        }
        skip_ = Skip::none;  // a control ends the garbage and counts by itself
    } else if (skip_ == Skip::to_string_end) {
        if (byte != ESC) return 1;
        if (last) return flush ? 1 : 0;
        if (pending_[at + 1] != '\\') return 1;
        skip_ = Skip::none;
        return 2;
    }
    if (byte != ESC) return parse_character(at, flush, false);
    if (last) {
        if (!flush) return 0;
        key(k::ESC, {}, PRESS);
        return 1;
    }
    switch (pending_[at + 1]) {
        case '[':
            return parse_csi(at, flush);
        case 'O':
            return parse_ss3(at, flush);
        case 'P':
            return parse_escape_p(at, flush);
        case ESC:  // Escape pressed again: the first one is a key by itself
            key(k::ESC, {}, PRESS);
            return 1;
        default:
            break;
    }
    size_t used = parse_character(at + 1, flush, true);
    return used == 0 ? 0 : used + 1;
}

size_t KeyDecoder::parse_csi(size_t at, bool flush) {
    size_t end = pending_.size();
    size_t j = at + 2;
    while (j < end && pending_[j] >= 0x30 && pending_[j] <= 0x3F)
        ++j;
    size_t parameters_end = j;
    while (j < end && pending_[j] >= 0x20 && pending_[j] <= 0x2F)
        ++j;
    auto alt_bracket = [&] {
        key(k::LEFT_BRACKET, Modifiers{.alt = true}, PRESS);
        return size_t{2};
    };
    // Too long for any key: dropped up to its final byte, the same however
    // its bytes were split between reads.
    if (j - at > MAX_SEQUENCE) {
        skip_ = Skip::to_final;
        return j - at;
    }
    if (j == end) {
        if (!flush) return 0;
        return j == at + 2 ? alt_bracket() : j - at;  // an unfinished sequence is dropped
    }
    auto final = static_cast<uint8_t>(pending_[j]);
    if (final < 0x40 || final > 0x7E) return j == at + 2 ? alt_bracket() : j - at;
    if (final == '[' && j == at + 2) {
        // The Linux console's F1 to F5: Escape [ [ A to E.
        if (j + 1 == end) return flush ? j + 1 - at : 0;
        char letter = pending_[j + 1];
        if (letter < 'A' || letter > 'E') return j + 1 - at;
        key(static_cast<PhysicalKey>(k::F1 + (letter - 'A')), {}, PRESS);
        return j + 2 - at;
    }
    std::string_view text(pending_);
    csi(text.substr(at + 2, parameters_end - at - 2),
        text.substr(parameters_end, j - parameters_end), static_cast<char>(final));
    return j + 1 - at;
}

size_t KeyDecoder::parse_ss3(size_t at, bool flush) {
    size_t end = pending_.size();
    size_t j = at + 2;
    while (j < end && ((pending_[j] >= '0' && pending_[j] <= '9') || pending_[j] == ';'))
        ++j;
    auto alt_shift_o = [&] {
        key(k::O, Modifiers{.shift = true, .alt = true}, PRESS);
        return size_t{2};
    };
    if (j - at > MAX_SEQUENCE) {
        skip_ = Skip::to_final;
        return j - at;
    }
    if (j == end) {
        if (!flush) return 0;
        return j == at + 2 ? alt_shift_o() : j - at;
    }
    auto final = static_cast<uint8_t>(pending_[j]);
    if (final < 0x40 || final > 0x7E) return j == at + 2 ? alt_shift_o() : j - at;
    ss3(std::string_view(pending_).substr(at + 2, j - at - 2), static_cast<char>(final));
    return j + 1 - at;
}

// The answers to DECRQSS begin Escape P 1 $ r (a valid request) or Escape P
// 0 $ r; Escape P followed by anything else is Alt with Shift-P, and the
// bytes after it are keys of their own.
size_t KeyDecoder::parse_escape_p(size_t at, bool flush) {
    std::string_view after = std::string_view(pending_).substr(at + 2, DCS_ANSWER_LENGTH);
    bool begins_answer = false;
    for (std::string_view form : {"1$r", "0$r"}) {
        if (form == after) return parse_string(at, flush);
        begins_answer = begins_answer || form.starts_with(after);
    }
    if (begins_answer && !flush) return 0;
    key(k::P, Modifiers{.shift = true, .alt = true}, PRESS);
    return 2;
}

size_t KeyDecoder::parse_string(size_t at, bool flush) {
    size_t terminator = pending_.find("\x1b\\", at + 2);
    // Too long for any answer: dropped, as it is when it arrives in pieces.
    if (terminator != std::string::npos && terminator + 1 - at > MAX_STRING) {
        return terminator + 2 - at;
    }
    if (terminator != std::string::npos) {
        std::string_view body = std::string_view(pending_).substr(at + 2, terminator - at - 2);
        // DECRQSS answer: 1 $ r <value> SP q for a valid request, 0 $ r otherwise.
        if (body.size() >= 3 && body.substr(1, 2) == "$r") {
            int style = -1;
            if (body[0] == '1' && body.size() >= 5 && body.substr(body.size() - 2) == " q") {
                style = split_parameters(body.substr(3, body.size() - 5))[0].value(0, 0);
            }
            push({.kind = InputEvent::Kind::cursor_style, .value = style});
        }
        return terminator + 2 - at;
    }
    size_t held = pending_.size() - at;
    if (held > MAX_STRING) {
        skip_ = Skip::to_string_end;
        return pending_.back() == ESC ? held - 1 : held;
    }
    return flush ? held : 0;  // an answer cut short is dropped, never keys
}

size_t KeyDecoder::parse_character(size_t at, bool flush, bool alt) {
    auto byte = static_cast<uint8_t>(pending_[at]);
    if (byte < 0x80) {
        const AsciiKey& ascii = emulated::ascii_key(byte);
        Modifiers modifiers{
            .shift = (ascii.needs & S) != 0, .alt = alt, .ctrl = (ascii.needs & C) != 0};
        key(ascii.key, modifiers, PRESS);
        return 1;
    }
    if (!utf8_) return 1;
    size_t length = byte >= 0xC2 && byte <= 0xDF   ? 2
                    : byte >= 0xE0 && byte <= 0xEF ? 3
                    : byte >= 0xF0 && byte <= 0xF4 ? 4
                                                   : 0;
    if (length == 0) return 1;  // not a first byte
    if (at + length > pending_.size()) {
        for (size_t i = at + 1; i < pending_.size(); ++i) {
            if ((static_cast<uint8_t>(pending_[i]) & 0xC0) != 0x80) return 1;
        }
        return flush ? pending_.size() - at : 0;
    }
    char32_t c = byte & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        auto next = static_cast<uint8_t>(pending_[at + i]);
        if ((next & 0xC0) != 0x80) return 1;
        c = (c << 6) | (next & 0x3F);
    }
    bool overlong = (length == 3 && c < 0x800) || (length == 4 && (c < 0x10000 || c > 0x10FFFF));
    if (!overlong) character(c, Modifiers{.alt = alt});
    return length;
}

void KeyDecoder::csi(std::string_view parameters, std::string_view intermediates, char final) {
    char marker = 0;
    if (!parameters.empty() && parameters[0] >= 0x3C) {
        marker = parameters[0];
        parameters.remove_prefix(1);
    }
    std::vector<Parameter> p = split_parameters(parameters);
    if (marker == '?') {
        if (final == 'u' && intermediates.empty()) {
            push({.kind = InputEvent::Kind::kitty_flags, .value = p[0].value(0, 0)});
        } else if (final == 'c' && intermediates.empty()) {
            push({.kind = InputEvent::Kind::device_attributes});
        } else if (final == 'y' && intermediates == "$" && p.size() >= 2) {
            push({.kind = InputEvent::Kind::mode_report,
                  .value = p[0].value(0, 0),
                  .state = p[1].value(0, 0)});
        }
        return;
    }
    if (marker == '>' && final == 'm' && intermediates.empty() && !p.empty()) {
        // XTQMODKEYS answer: > option ; value m, the value absent when it is 0.
        push({.kind = InputEvent::Kind::key_option,
              .value = p[0].value(0, 0),
              .state = p.size() >= 2 ? p[1].value(0, 0) : 0});
        return;
    }
    if (marker != 0 || !intermediates.empty()) return;  // answers not asked for
    Modifiers modifiers;
    int event_type = PRESS;
    if (p.size() >= 2) {
        modifiers = modifiers_of(p[1].value(0, 1));
        event_type = p[1].value(1, PRESS);
    }
    int first = p[0].value(0, -1);
    switch (final) {
        case 'u':
            if (first >= 0) {
                kitty_key({.code = static_cast<uint32_t>(first),
                           .shifted = p[0].value(1, -1),
                           .base = p[0].value(2, -1),
                           .text = text_field(parameters)},
                          modifiers, event_type);
            }
            return;
        case '~':
            if (first == 27 && p.size() >= 3) {
                // modifyOtherKeys: 27 ; modifiers ; character
                code_point_key(static_cast<uint32_t>(p[2].value(0, 0)), modifiers, PRESS);
            } else {
                tilde_key(first, modifiers, event_type);
            }
            return;
        case 'R':
            if (first > 1) return;  // a cursor position report, not F3
            legacy_key(final, modifiers, event_type);
            return;
        default:
            legacy_key(final, modifiers, event_type);
            return;
    }
}

// The modifier parameter of the xterm forms and the kitty protocol: 1 plus
// the bits of Shift 1, Alt 2, Ctrl 4, Super 8, Hyper 16, Meta 32, Caps Lock
// 64, Num Lock 128.  Meta counts as Alt; Super and Hyper are no PC keys.
KeyDecoder::Modifiers KeyDecoder::modifiers_of(int parameter) {
    int bits = parameter > 0 ? parameter - 1 : 0;
    return Modifiers{.shift = (bits & 1) != 0,
                     .alt = (bits & (2 | 32)) != 0,
                     .ctrl = (bits & 4) != 0,
                     .caps_lock = (bits & 64) != 0,
                     .num_lock = (bits & 128) != 0};
}

void KeyDecoder::ss3(std::string_view parameters, char final) {
    // Some terminals put the modifiers of a keypad key in front of its final.
    Modifiers modifiers = modifiers_of(split_parameters(parameters).back().value(0, 1));
    if (final >= 'p' && final <= 'y') {
        static constexpr std::array<PhysicalKey, 10> DIGITS = {
            k::PAD_0, k::PAD_1, k::PAD_2, k::PAD_3, k::PAD_4,
            k::PAD_5, k::PAD_6, k::PAD_7, k::PAD_8, k::PAD_9};
        key(DIGITS[final - 'p'], modifiers, PRESS, KEYPAD_DIGIT);
        return;
    }
    switch (final) {
        case 'M':
            key(k::PAD_ENTER, modifiers, PRESS);
            return;
        case 'j':
            key(k::PAD_STAR, modifiers, PRESS);
            return;
        case 'k':
            key(k::PAD_PLUS, modifiers, PRESS);
            return;
        case 'm':
            key(k::PAD_MINUS, modifiers, PRESS);
            return;
        case 'o':
            key(k::PAD_SLASH, modifiers, PRESS);
            return;
        case 'n':
            key(k::PAD_PERIOD, modifiers, PRESS, KEYPAD_DIGIT);
            return;
        default:
            legacy_key(final, modifiers, PRESS);
            return;
    }
}

void KeyDecoder::legacy_key(char final, const Modifiers& modifiers, int event_type) {
    switch (final) {
        case 'A':
            key(k::UP, modifiers, event_type);
            return;
        case 'B':
            key(k::DOWN, modifiers, event_type);
            return;
        case 'C':
            key(k::RIGHT, modifiers, event_type);
            return;
        case 'D':
            key(k::LEFT, modifiers, event_type);
            return;
        case 'H':
            key(k::HOME, modifiers, event_type);
            return;
        case 'F':
            key(k::END, modifiers, event_type);
            return;
        case 'E':  // keypad 5 without Num Lock ("begin")
        case 'G':
            key(k::PAD_5, modifiers, event_type, KEYPAD_FUNCTION);
            return;
        case 'P':
            key(k::F1, modifiers, event_type);
            return;
        case 'Q':
            key(k::F2, modifiers, event_type);
            return;
        case 'R':
            key(k::F3, modifiers, event_type);
            return;
        case 'S':
            key(k::F4, modifiers, event_type);
            return;
        case 'Z': {  // back tab
            Modifiers shifted = modifiers;
            shifted.shift = true;
            key(k::TAB, shifted, event_type);
            return;
        }
        default:
            return;
    }
}

void KeyDecoder::tilde_key(int number, const Modifiers& modifiers, int event_type) {
    // clang-format off
    switch (number) {
        case 1: case 7: key(k::HOME, modifiers, event_type); return;
        case 2:  key(k::INSERT, modifiers, event_type); return;
        case 3:  key(k::DELETE, modifiers, event_type); return;
        case 4: case 8: key(k::END, modifiers, event_type); return;
        case 5:  key(k::PAGE_UP, modifiers, event_type); return;
        case 6:  key(k::PAGE_DOWN, modifiers, event_type); return;
        case 11: key(k::F1, modifiers, event_type); return;
        case 12: key(k::F2, modifiers, event_type); return;
        case 13: key(k::F3, modifiers, event_type); return;
        case 14: key(k::F4, modifiers, event_type); return;
        case 15: key(k::F5, modifiers, event_type); return;
        case 17: key(k::F6, modifiers, event_type); return;
        case 18: key(k::F7, modifiers, event_type); return;
        case 19: key(k::F8, modifiers, event_type); return;
        case 20: key(k::F9, modifiers, event_type); return;
        case 21: key(k::F10, modifiers, event_type); return;
        case 23: key(k::F11, modifiers, event_type); return;
        case 24: key(k::F12, modifiers, event_type); return;
        case 57427: key(k::PAD_5, modifiers, event_type, KEYPAD_FUNCTION); return;
        default: return;
    }
    // clang-format on
}

// A key that types (not Enter, Tab, Backspace, Escape or a functional key)
// is given as the text it typed where the terminal says: the user's layout
// made it, and the PC must type the same, so a German Shift with '.' is ':'
// and AltGr with 'ß' is '\'.  Ctrl and Alt combinations stay keys.  A
// letter with them is named by the key's own character, the label the user
// sees (Ctrl with the key marked Z is Ctrl-Z on any layout); any other key
// by its place on a US layout where the terminal tells it, so that Alt with
// the top-row key marked 1 is Alt-1 on a French layout too, and Ctrl with
// a Cyrillic letter is Ctrl with the Latin letter of the same key.
void KeyDecoder::kitty_key(const KittyReport& report, const Modifiers& modifiers, int event_type) {
    uint32_t code = report.code;
    bool text = !report.text.empty();
    for (char32_t c : report.text)
        text = text && printable(c);
    if (text) text_reported_ = true;
    bool typing = code == 0 || (code >= 0x20 && code != 0x7F && !functional_key(code));
    bool combination = modifiers.ctrl || modifiers.alt;
    if (typing && event_type != RELEASE) {
        // AltGr reported as Ctrl with Alt: the key typed something not its own.
        bool third_level = text && modifiers.ctrl && modifiers.alt;
        for (char32_t c : report.text) {
            third_level = third_level && c != code && c != static_cast<char32_t>(report.shifted) &&
                          c != static_cast<char32_t>(std::towupper(code));
        }
        if (text && (!combination || third_level)) {
            for (char32_t c : report.text)
                typed(c, modifiers);
            return;
        }
        if (!combination && text_reported_) return;  // it typed nothing
    }
    if (code == 0) return;  // no key of its own, and no text to type
    if (typing && combination && !ascii_letter(code) && report.base >= 0x20 && report.base < 0x7F)
        code = static_cast<uint32_t>(report.base);
    code_point_key(code, modifiers, event_type);
}

void KeyDecoder::typed(char32_t c, const Modifiers& modifiers) {
    emulated::HostKey typed = emulated::typed_key(c, shift_flags(modifiers));
    push({.kind = typed.kind == emulated::HostKey::Kind::key ? InputEvent::Kind::key
                                                             : InputEvent::Kind::character,
          .key = typed.key,
          .shift_flags = typed.shift_flags,
          .character = typed.character});
}

void KeyDecoder::code_point_key(uint32_t code, const Modifiers& modifiers, int event_type) {
    if (code < 0x80) {
        const AsciiKey& ascii = emulated::ascii_key(static_cast<uint8_t>(code));
        Modifiers with = modifiers;
        with.shift = with.shift || (ascii.needs & S) != 0;
        with.ctrl = with.ctrl || (ascii.needs & C) != 0;
        key(ascii.key, with, event_type);
        return;
    }
    if (code >= KITTY_KEYPAD_FIRST && code < KITTY_KEYPAD_FIRST + KITTY_KEYPAD.size()) {
        const KeypadKey& pad = KITTY_KEYPAD[code - KITTY_KEYPAD_FIRST];
        if (pad.key != 0) key(pad.key, modifiers, event_type, pad.kind);
        return;
    }
    if (code >= KITTY_FIRST_MODIFIER && code <= KITTY_LAST_MODIFIER) {
        modifier_key(code, event_type, modifiers);
        return;
    }
    if (code == KITTY_PRINT_SCREEN) {
        key(k::PRINT_SCREEN, modifiers, event_type);
        return;
    }
    if (code >= 0xE000 && code <= 0xF8FF)
        return;  // other functional keys: lock keys, media, F13 up
    if (event_type == RELEASE) return;
    // The protocol names a key by its unshifted character.
    char32_t c = code;
    if (modifiers.shift != modifiers.caps_lock) {
        // Latin-1 letters by their fixed distance, whatever the locale; others as it says.
        c = c >= 0xE0 && c <= 0xFE && c != 0xF7 ? c - 0x20
                                                : static_cast<char32_t>(std::towupper(c));
    }
    character(c, modifiers);
}

ModifierKeys::Reported KeyDecoder::reported(const Modifiers& modifiers) {
    return {.shift = modifiers.shift,
            .ctrl = modifiers.ctrl,
            .alt = modifiers.alt,
            .caps_lock = modifiers.caps_lock,
            .num_lock = modifiers.num_lock};
}

// The shift flags of a key press: the modifiers the terminal reports, with
// the side of Shift from the modifier keys seen held.
uint8_t KeyDecoder::shift_flags(const Modifiers& modifiers) {
    return held_.press_flags(reported(modifiers));
}

void KeyDecoder::key(PhysicalKey physical, const Modifiers& modifiers, int event_type, int keypad) {
    if (event_type == RELEASE || physical == 0) return;  // only presses and repeats give keystrokes
    uint8_t flags = shift_flags(modifiers);
    if (keypad == KEYPAD_DIGIT) {
        // The key typed its digit; with Shift the BIOS gives the digit when Num Lock is off.
        flags &= ~FLAG_NUM_LOCK;
        if ((flags & (FLAG_LEFT_SHIFT | FLAG_RIGHT_SHIFT)) == 0) flags |= FLAG_NUM_LOCK;
    }
    push({.kind = InputEvent::Kind::key, .key = physical, .shift_flags = flags});
}

void KeyDecoder::modifier_key(uint32_t code, int event_type, const Modifiers& modifiers) {
    uint8_t bit = kitty_modifier_key(code);
    if (bit == 0) return;  // Super, Hyper, the level shifts: nothing on a PC keyboard
    if (event_type == RELEASE) {
        held_.release(bit);
    } else {
        held_.press(bit);
    }
    push({.kind = InputEvent::Kind::shift_change,
          .shift_flags = held_.held_flags(reported(modifiers))});
}

void KeyDecoder::character(char32_t c, const Modifiers& modifiers) {
    push({.kind = InputEvent::Kind::character,
          .shift_flags = shift_flags(modifiers),
          .character = cp437_from_unicode(c).value_or(UNTYPABLE)});
}

}  // namespace terminal
