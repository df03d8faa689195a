// The terminal input decoder.
#include "terminal/key_decoder.h"

#include <algorithm>
#include <array>
#include <cwctype>
#include <vector>

#include "pc/emulated/keys.h"
#include "pc/emulated/typing.h"
#include "terminal/glyphs.h"

namespace terminal {

namespace {

using emulated::HostKey;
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
constexpr auto KITTY_KEYPAD = std::to_array<KeypadKey>({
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
});
// clang-format on

static_assert(KITTY_KEYPAD.size() == 57427 - KITTY_KEYPAD_FIRST + 1);

// The modifier keys of the kitty protocol, from left Shift (57441) to ISO
// level 5 shift (57454), as the held-key bits they set; the meta keys count
// as Alt, and Super, Hyper and the level shifts are no PC keys.
constexpr uint32_t KITTY_FIRST_MODIFIER = 57441;
// clang-format off
constexpr auto KITTY_MODIFIERS = std::to_array<uint8_t>({
    HELD_LEFT_SHIFT, HELD_LEFT_CTRL, HELD_LEFT_ALT,       // 57441-57443
    0, 0,                                                  // 57444-57445 left super, hyper
    HELD_LEFT_ALT,                                         // 57446 left meta
    HELD_RIGHT_SHIFT, HELD_RIGHT_CTRL, HELD_RIGHT_ALT,    // 57447-57449
    0, 0,                                                  // 57450-57451 right super, hyper
    HELD_RIGHT_ALT,                                        // 57452 right meta
    0, 0,                                                  // 57453-57454 level 3 and 5 shifts
});
// clang-format on
static_assert(KITTY_MODIFIERS.size() == 57454 - KITTY_FIRST_MODIFIER + 1);
constexpr uint32_t KITTY_PRINT_SCREEN = 57361;

// A key named by a control sequence: by its final byte (Escape [ A, Escape O
// P) or by the number before '~'; `needs` is the modifier the form itself
// stands for, as in ASCII_KEYS.
struct SequenceKey {
    int code;
    PhysicalKey key;
    uint8_t needs = 0;
    Keypad kind = NOT_KEYPAD;
};

// The finals of the VT and xterm forms, after Escape [ and Escape O alike.
// clang-format off
constexpr auto FINAL_KEYS = std::to_array<SequenceKey>({
    {'A', k::UP}, {'B', k::DOWN}, {'C', k::RIGHT}, {'D', k::LEFT}, {'H', k::HOME}, {'F', k::END},
    {'E', k::PAD_5, 0, KEYPAD_FUNCTION},  // keypad 5 without Num Lock ("begin")
    {'G', k::PAD_5, 0, KEYPAD_FUNCTION},
    {'P', k::F1}, {'Q', k::F2}, {'R', k::F3}, {'S', k::F4},
    {'Z', k::TAB, S},                     // back tab
});
// After Escape [ only: rxvt's Shift with an arrow key.
constexpr auto CSI_ONLY_KEYS = std::to_array<SequenceKey>({
    {'a', k::UP, S}, {'b', k::DOWN, S}, {'c', k::RIGHT, S}, {'d', k::LEFT, S},
});
// After Escape O only: the keypad in application mode, and rxvt's Ctrl with an arrow key.
constexpr auto SS3_ONLY_KEYS = std::to_array<SequenceKey>({
    {'p', k::PAD_0, 0, KEYPAD_DIGIT}, {'q', k::PAD_1, 0, KEYPAD_DIGIT},
    {'r', k::PAD_2, 0, KEYPAD_DIGIT}, {'s', k::PAD_3, 0, KEYPAD_DIGIT},
    {'t', k::PAD_4, 0, KEYPAD_DIGIT}, {'u', k::PAD_5, 0, KEYPAD_DIGIT},
    {'v', k::PAD_6, 0, KEYPAD_DIGIT}, {'w', k::PAD_7, 0, KEYPAD_DIGIT},
    {'x', k::PAD_8, 0, KEYPAD_DIGIT}, {'y', k::PAD_9, 0, KEYPAD_DIGIT},
    {'n', k::PAD_PERIOD, 0, KEYPAD_DIGIT},
    {'M', k::PAD_ENTER}, {'j', k::PAD_STAR}, {'k', k::PAD_PLUS}, {'m', k::PAD_MINUS},
    {'o', k::PAD_SLASH},
    {'a', k::UP, C}, {'b', k::DOWN, C}, {'c', k::RIGHT, C}, {'d', k::LEFT, C},
});
// The numbers before '~' (or rxvt's '^', '$' and '@'). rxvt sends Shift
// with F3 to F10 as the numbers after F12; its Shift-F1 and Shift-F2 (23 and
// 24) are F11 and F12 here, as every other terminal means them.
constexpr auto TILDE_KEYS = std::to_array<SequenceKey>({
    {1, k::HOME}, {2, k::INSERT}, {3, k::DELETE}, {4, k::END}, {5, k::PAGE_UP}, {6, k::PAGE_DOWN},
    {7, k::HOME}, {8, k::END},
    {11, k::F1}, {12, k::F2}, {13, k::F3}, {14, k::F4}, {15, k::F5},
    {17, k::F6}, {18, k::F7}, {19, k::F8}, {20, k::F9}, {21, k::F10}, {23, k::F11}, {24, k::F12},
    {25, k::F3, S}, {26, k::F4, S}, {28, k::F5, S}, {29, k::F6, S},
    {31, k::F7, S}, {32, k::F8, S}, {33, k::F9, S}, {34, k::F10, S},
    {57427, k::PAD_5, 0, KEYPAD_FUNCTION},  // the kitty protocol's keypad begin
});
// clang-format on

template <size_t N>
const SequenceKey* find_key(const std::array<SequenceKey, N>& table, int code) {
    auto found = std::find_if(table.begin(), table.end(),
                              [code](const SequenceKey& entry) { return entry.code == code; });
    return found == table.end() ? nullptr : &*found;
}

// The key of a final byte: in the table of the introducer's own, else in FINAL_KEYS.
template <size_t N>
const SequenceKey* final_key(const std::array<SequenceKey, N>& own, char final) {
    const SequenceKey* entry = find_key(own, final);
    return entry != nullptr ? entry : find_key(FINAL_KEYS, final);
}

// rxvt's finals in place of '~': the modifiers they stand for.
uint8_t rxvt_final_needs(char final) {
    return final == '^' ? C : final == '$' ? S : final == '@' ? (C | S) : 0;
}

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
    // A lone Escape, Escape with the first byte of a sequence (after another
    // Escape too), or Escape P with the beginning of an answer's form, is a
    // key unless the rest follows at once; a longer unfinished sequence waits
    // for its end a little longer.
    bool introducer = !pending_.empty() && pending_[0] == ESC &&
                      (pending_.size() <= 2 || (pending_[1] == ESC && pending_.size() <= 3) ||
                       (pending_[1] == 'P' && pending_.size() < 2 + DCS_ANSWER_LENGTH));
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
        case ESC:
            return parse_escape_escape(at, flush);
        default:
            break;
    }
    size_t used = parse_character(at + 1, flush, true);
    return used == 0 ? 0 : used + 1;
}

// Escape followed at once by a whole key sequence is that key with Alt (rxvt
// sends Alt with a function key so); Escape followed by an answer, by
// another Escape or by nothing more is the Escape key by itself.
size_t KeyDecoder::parse_escape_escape(size_t at, bool flush) {
    size_t size = pending_.size();
    char introducer = at + 2 < size ? pending_[at + 2] : 0;
    bool may_be_sequence = introducer == 0 || introducer == '[' || introducer == 'O';
    if (at + 3 >= size && may_be_sequence && !flush) return 0;  // the rest may follow
    auto marker = [&] {
        auto byte = static_cast<uint8_t>(pending_[at + 3]);
        return byte >= 0x3C && byte <= 0x3F;
    };
    if (at + 3 < size && (introducer == 'O' || (introducer == '[' && !marker()))) {
        alt_prefix_ = true;
        size_t used = parse_at(at + 1, flush);
        alt_prefix_ = false;
        return used == 0 ? 0 : used + 1;
    }
    key(k::ESC, {}, PRESS);
    return 1;
}

// Whether the sequence begun at `at`, its parameter and intermediate bytes
// up to `j`, ends in a final byte there.  If not, `*used` is what is taken
// instead: a sequence too long for any key is dropped up to its final byte
// (the same however its bytes were split between reads), an unfinished one
// waits for the rest (0) or is dropped, and an introducer with nothing of a
// sequence after it is Alt with its letter, `letter` with `modifiers`.
bool KeyDecoder::final_at(size_t at, size_t j, bool flush, PhysicalKey letter,
                          const Modifiers& modifiers, size_t* used) {
    if (j - at > MAX_SEQUENCE) {
        skip_ = Skip::to_final;
        *used = j - at;
        return false;
    }
    bool bare = j == at + 2;
    auto as_letter = [&] {
        key(letter, modifiers, PRESS);
        return size_t{2};
    };
    if (j == pending_.size()) {
        *used = !flush ? 0 : bare ? as_letter() : j - at;
        return false;
    }
    auto final = static_cast<uint8_t>(pending_[j]);
    if (final >= 0x40 && final <= 0x7E) return true;
    *used = bare ? as_letter() : j - at;
    return false;
}

size_t KeyDecoder::parse_csi(size_t at, bool flush) {
    size_t end = pending_.size();
    size_t j = at + 2;
    while (j < end && pending_[j] >= 0x30 && pending_[j] <= 0x3F)
        ++j;
    size_t parameters_end = j;
    std::string_view text(pending_);
    std::string_view parameters = text.substr(at + 2, parameters_end - at - 2);
    if (j < end && pending_[j] == '$' && !parameters.empty() && j - at <= MAX_SEQUENCE &&
        parameters.find_first_not_of("0123456789") == std::string_view::npos) {
        // rxvt's Shift with an editing or function key: the '$' ends it
        // (the mode reports with '$' have a marker and two parameters).  Its
        // digits too long for any key are dropped up to a final byte, as they
        // are when they arrive one by one.
        csi(parameters, {}, '$');
        return j + 1 - at;
    }
    while (j < end && pending_[j] >= 0x20 && pending_[j] <= 0x2F)
        ++j;
    size_t used = 0;
    if (!final_at(at, j, flush, k::LEFT_BRACKET, Modifiers{.alt = true}, &used)) return used;
    auto final = static_cast<uint8_t>(pending_[j]);
    if (final == '[' && j == at + 2) {
        // The Linux console's F1 to F5: Escape [ [ A to E.
        if (j + 1 == end) return flush ? j + 1 - at : 0;
        char letter = pending_[j + 1];
        if (letter < 'A' || letter > 'E') return j + 1 - at;
        key(static_cast<PhysicalKey>(k::F1 + (letter - 'A')), {}, PRESS);
        return j + 2 - at;
    }
    csi(parameters, text.substr(parameters_end, j - parameters_end), static_cast<char>(final));
    return j + 1 - at;
}

size_t KeyDecoder::parse_ss3(size_t at, bool flush) {
    size_t end = pending_.size();
    size_t j = at + 2;
    while (j < end && ((pending_[j] >= '0' && pending_[j] <= '9') || pending_[j] == ';'))
        ++j;
    size_t used = 0;
    if (!final_at(at, j, flush, k::O, Modifiers{.shift = true, .alt = true}, &used)) return used;
    ss3(std::string_view(pending_).substr(at + 2, j - at - 2), pending_[j]);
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
        key(ascii.key, Modifiers{.alt = alt}, PRESS, NOT_KEYPAD, ascii.needs);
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
        case '^':
        case '$':
        case '@':
            if (final == '~' && first == 27 && p.size() >= 3) {
                // modifyOtherKeys: 27 ; modifiers ; character
                code_point_key(static_cast<uint32_t>(p[2].value(0, 0)), modifiers, PRESS);
            } else if (const SequenceKey* entry = find_key(TILDE_KEYS, first)) {
                key(entry->key, modifiers, event_type, entry->kind,
                    entry->needs | rxvt_final_needs(final));
            }
            return;
        case 'R':
            if (first > 1) return;  // a cursor position report, not F3
            break;
        default:
            break;
    }
    if (const SequenceKey* entry = final_key(CSI_ONLY_KEYS, final))
        key(entry->key, modifiers, event_type, entry->kind, entry->needs);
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
    if (const SequenceKey* entry = final_key(SS3_ONLY_KEYS, final))
        key(entry->key, modifiers, PRESS, entry->kind, entry->needs);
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
    push({.typed = emulated::typed_key(c, shift_flags(modifiers))});
}

void KeyDecoder::code_point_key(uint32_t code, const Modifiers& modifiers, int event_type) {
    if (code < 0x80) {
        const AsciiKey& ascii = emulated::ascii_key(static_cast<uint8_t>(code));
        key(ascii.key, modifiers, event_type, NOT_KEYPAD, ascii.needs);
        return;
    }
    if (code >= KITTY_KEYPAD_FIRST && code < KITTY_KEYPAD_FIRST + KITTY_KEYPAD.size()) {
        const KeypadKey& pad = KITTY_KEYPAD[code - KITTY_KEYPAD_FIRST];
        if (pad.key != 0) key(pad.key, modifiers, event_type, pad.kind);
        return;
    }
    if (code >= KITTY_FIRST_MODIFIER && code < KITTY_FIRST_MODIFIER + KITTY_MODIFIERS.size()) {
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

void KeyDecoder::key(PhysicalKey physical, const Modifiers& modifiers, int event_type, int keypad,
                     uint8_t needs) {
    if (event_type == RELEASE || physical == 0) return;  // only presses and repeats give keystrokes
    Modifiers with = modifiers;
    with.shift = with.shift || (needs & S) != 0;
    with.ctrl = with.ctrl || (needs & C) != 0;
    with.alt = with.alt || alt_prefix_;
    uint8_t flags = shift_flags(with);
    if (keypad == KEYPAD_DIGIT) {
        // The key typed its digit; with Shift the BIOS gives the digit when Num Lock is off.
        flags &= ~FLAG_NUM_LOCK;
        if ((flags & (FLAG_LEFT_SHIFT | FLAG_RIGHT_SHIFT)) == 0) flags |= FLAG_NUM_LOCK;
    }
    push({.typed = {.kind = HostKey::Kind::key, .key = physical, .shift_flags = flags}});
}

void KeyDecoder::modifier_key(uint32_t code, int event_type, const Modifiers& modifiers) {
    uint8_t bit = KITTY_MODIFIERS[code - KITTY_FIRST_MODIFIER];
    if (bit == 0) return;
    if (event_type == RELEASE) {
        held_.release(bit);
    } else {
        held_.press(bit);
    }
    push({.typed = {.kind = HostKey::Kind::shift_change,
                    .shift_flags = held_.held_flags(reported(modifiers))}});
}

void KeyDecoder::character(char32_t c, const Modifiers& modifiers) {
    push({.typed = {.kind = HostKey::Kind::character,
                    .shift_flags = shift_flags(modifiers),
                    .character = cp437_from_unicode(c).value_or(UNTYPABLE)}});
}

}  // namespace terminal
