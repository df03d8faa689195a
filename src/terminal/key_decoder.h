// Terminal input turned into the key presses of a PC keyboard.
//
// A pure class: bytes go in with the time they arrived, events come out.  It
// knows the VT and xterm forms (with modifier parameters), rxvt's own ('^',
// '$' and '@' for Ctrl and Shift), SS3, CSI u and the kitty keyboard
// protocol (with the alternate keys and the text of a key), modifyOtherKeys,
// Alt sent as an Escape prefix (before a whole key sequence too), control
// characters, UTF-8, and the terminal's answers to the front end's queries.  An answer is known
// by its complete form whenever it comes, so that a late one never becomes
// keys, while a key that only begins like one (Alt with Shift-P is Escape P)
// is decided by the bytes that follow it, or by the escape delay where they
// leave it open.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "pc/emulated/host.h"
#include "pc/emulated/typing.h"

namespace terminal {

// What the terminal sent: a key for the PC, or an answer to the front end's queries.
struct InputEvent {
    enum class Kind {
        typed,              // `typed`, a key for the PC
        kitty_flags,        // the keyboard protocol's flags are `value`
        device_attributes,  // the answer to the primary device attributes query
        mode_report,        // private mode `value` is in `state` (0 unknown, 1 set, 2 reset, ...)
        cursor_style,       // the cursor style is `value` (as DECSCUSR takes it), -1 not told
        key_option,         // xterm's key modifier option `value` (4: modifyOtherKeys) is `state`
    };
    Kind kind = Kind::typed;
    emulated::HostKey typed = {};
    int value = 0;
    int state = 0;
    bool operator==(const InputEvent&) const = default;
};

class KeyDecoder {
public:
    static constexpr int DEFAULT_ESCAPE_DELAY_MS = 25;
    // A sequence begun but not finished is dropped after this long.
    static constexpr int SEQUENCE_TIMEOUT_MS = 500;
    static constexpr size_t MAX_SEQUENCE = 64;
    static constexpr size_t MAX_STRING = 256;

    explicit KeyDecoder(int escape_delay_ms = DEFAULT_ESCAPE_DELAY_MS);

    // Whether bytes from 80h up are UTF-8 (else they are ignored).
    void set_utf8(bool utf8) { utf8_ = utf8; }
    void feed(std::string_view bytes, int64_t now_ms);
    // When the bytes held back must be taken as they are (a lone Escape is
    // the Escape key), or nullopt when nothing is held back.
    std::optional<int64_t> deadline_ms() const;
    // Takes held-back bytes as they stand if their deadline has come.
    void expire(int64_t now_ms);

    bool has_event() const { return !events_.empty(); }
    InputEvent next_event();

private:
    struct Modifiers {
        bool shift = false, alt = false, ctrl = false, caps_lock = false, num_lock = false;
    };
    enum class Skip { none, to_final, to_string_end };
    // A key as the kitty protocol reports it.
    struct KittyReport {
        uint32_t code = 0;     // the key's unshifted character in the user's layout
        int32_t shifted = -1;  // its shifted character, -1 not told
        int32_t base = -1;     // the key in the same place on a US layout, -1 not told
        std::u32string text;   // what the key typed, if the terminal says
    };

    static Modifiers modifiers_of(int parameter);
    void parse(bool flush);
    size_t parse_at(size_t at, bool flush);
    size_t parse_csi(size_t at, bool flush);
    size_t parse_ss3(size_t at, bool flush);
    size_t parse_escape_escape(size_t at, bool flush);
    size_t parse_escape_p(size_t at, bool flush);
    bool final_at(size_t at, size_t j, bool flush, emulated::PhysicalKey letter,
                  const Modifiers& modifiers, size_t* used);
    size_t parse_string(size_t at, bool flush);
    size_t parse_character(size_t at, bool flush, bool alt);
    void csi(std::string_view parameters, std::string_view intermediates, char final);
    void ss3(std::string_view parameters, char final);
    void kitty_key(const KittyReport& report, const Modifiers& modifiers, int event_type);
    void code_point_key(uint32_t code, const Modifiers& modifiers, int event_type);
    void typed(char32_t c, const Modifiers& modifiers);
    // `needs`: the Shift (FLAG_LEFT_SHIFT) or Ctrl (FLAG_CTRL) the key's form stands for.
    void key(emulated::PhysicalKey key, const Modifiers& modifiers, int event_type, int keypad = 0,
             uint8_t needs = 0);
    void modifier_key(uint32_t code, int event_type, const Modifiers& modifiers);
    void character(char32_t c, const Modifiers& modifiers);
    uint8_t shift_flags(const Modifiers& modifiers);
    static emulated::ModifierKeys::Reported reported(const Modifiers& modifiers);
    void push(const InputEvent& event) { events_.push_back(event); }

    int escape_delay_ms_;
    bool utf8_ = true;
    std::string pending_;
    bool alt_prefix_ = false;  // the key being decoded came after an Escape of its own
    int64_t last_byte_ms_ = 0;
    Skip skip_ = Skip::none;
    emulated::ModifierKeys held_;  // modifier keys seen held
    // The terminal has sent the text of a key: from then on a key that comes
    // without text typed none (a dead key, or one the input method took).
    bool text_reported_ = false;
    std::deque<InputEvent> events_;
};

}  // namespace terminal
