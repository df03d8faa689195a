// The input decoder: bytes in, keystrokes (as the BIOS gives them) and shift
// flags out.  Time is given by each test.
#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "pc/emulated/keyboard.h"
#include "pc/emulated/keys.h"
#include "terminal/scan_codes.h"

namespace terminal {
namespace {

namespace keys = emulated::keys;

// Each event as text: a keystroke as the enhanced BIOS word and the shift
// flags ("4C35/02"), a typed character as its word with scan code 0, and the
// other events by name.
std::string describe(const InputEvent& event) {
    char text[64];
    switch (event.kind) {
        case InputEvent::Kind::typed: {
            const emulated::HostKey& typed = event.typed;
            switch (typed.kind) {
                case emulated::HostKey::Kind::key: {
                    uint16_t word = emulated::enhanced_keystroke(typed.key, typed.shift_flags);
                    if (word == 0) {
                        std::snprintf(text, sizeof text, "key%02X:none/%02X", typed.key,
                                      typed.shift_flags);
                    } else {
                        std::snprintf(text, sizeof text, "%04X/%02X", word, typed.shift_flags);
                    }
                    break;
                }
                case emulated::HostKey::Kind::character:
                    std::snprintf(text, sizeof text, "%04X/%02X", typed.character,
                                  typed.shift_flags);
                    break;
                case emulated::HostKey::Kind::shift_change:
                    std::snprintf(text, sizeof text, "shift:%02X", typed.shift_flags);
                    break;
            }
            break;
        }
        case InputEvent::Kind::kitty_flags:
            std::snprintf(text, sizeof text, "kitty:%d", event.value);
            break;
        case InputEvent::Kind::device_attributes:
            std::snprintf(text, sizeof text, "da1");
            break;
        case InputEvent::Kind::mode_report:
            std::snprintf(text, sizeof text, "mode:%d=%d", event.value, event.state);
            break;
        case InputEvent::Kind::cursor_style:
            std::snprintf(text, sizeof text, "cursor:%d", event.value);
            break;
        case InputEvent::Kind::key_option:
            std::snprintf(text, sizeof text, "keys:%d=%d", event.value, event.state);
            break;
    }
    return text;
}

// Takes every waiting event out of the decoder and joins their texts with single spaces. No event
// gives an empty string, which is what a case expecting "" checks. Since the events are consumed,
// a second call shows only what came after the first.
std::string drain(KeyDecoder& decoder) {
    std::string out;
    while (decoder.has_event()) {
        if (!out.empty()) out += ' ';
        out += describe(decoder.next_event());
    }
    return out;
}

// All bytes in one read at time 0, then time enough for anything held back.
std::string decode(const std::string& bytes) {
    // A new decoder for each string: held Shift keys and whether the terminal has sent text are
    // remembered between sequences and would otherwise leak from one case into the next.
    KeyDecoder decoder;
    decoder.feed(bytes, 0);
    decoder.expire(10000);
    return drain(decoder);
}

// The same bytes in reads of one byte each, all at time 0.
std::string decode_bytewise(const std::string& bytes) {
    KeyDecoder decoder;
    std::string out;
    // Drains after each byte and puts a space only between two non-empty parts, so the result can
    // be compared with the very string that decode() gives for the same bytes.
    auto take = [&] {
        std::string events = drain(decoder);
        if (!out.empty() && !events.empty()) out += ' ';
        out += events;
    };
    for (char c : bytes) {
        // The length is passed explicitly, so a NUL byte is fed like any other instead of ending
        // the string.
        decoder.feed(std::string_view(&c, 1), 0);
        take();
    }
    // Time moves only after the last byte. Expiring inside the loop at a later time would turn an
    // Escape that begins a sequence into a key of its own.
    decoder.expire(10000);
    take();
    return out;
}

// One row of a table: a label for the failure message, the bytes sent, and the events in the
// format of drain(). The bytes are a std::string so that a row can hold a NUL, built as
// std::string(1, '\0'); a plain literal would end there and give no bytes.
struct Case {
    const char* name;
    std::string bytes;
    const char* expected;
};

// Runs each row twice, as one read and as reads of one byte, against the same expected text. A row
// therefore cannot describe input whose meaning depends on pauses; those tests drive a decoder
// directly. A mismatch does not stop the rows after it.
void check_table(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        std::string escaped;
        // Unsigned on purpose: where char is signed, C3h would widen to a negative int and print
        // as FFFFFFC3, cut off by the small buffer, instead of C3.
        for (unsigned char b : c.bytes) {
            char hex[8];
            // Control bytes and bytes from 7Fh up are shown as hex, so a failure message does not
            // send the sequence under test to the terminal it is read on.
            if (b < 0x20 || b >= 0x7F) {
                std::snprintf(hex, sizeof hex, "\\x%02X", b);
                escaped += hex;
            } else {
                escaped += static_cast<char>(b);
            }
        }
        EXPECT_EQ(decode(c.bytes), c.expected) << c.name << ": " << escaped;
        // Bytes that arrive together decode the same however they were read.
        EXPECT_EQ(decode_bytewise(c.bytes), c.expected) << c.name << " byte by byte: " << escaped;
    }
}

// A plain byte is turned back into the US key that types it, with the Shift it needs: '!' becomes
// scan code 02h, character 21h, flag 02h. The flags add up: 02h is left Shift, 04h Ctrl and 08h
// Alt, so Escape before 'D' gives 0Ah. Bytes below 20h are Ctrl with a letter or sign, except
// those of Enter, Tab and Escape.
TEST(KeyDecoder, CharactersAndControlCodes) {
    // Some rows split the literal after "\x1b" because a hex escape takes every hex digit that
    // follows: "\x1bd" would be read as the single value 1BDh. The rows with a bare "\x1b[" or
    // "\x1bO" end where a sequence could still go on, so they become Alt keys only when time runs
    // out.
    check_table({
        {"letter", "a", "1E61/00"},
        {"capital letter is Shift with the letter", "A", "1E41/02"},
        {"upper row of a digit key", "!", "0221/02"},
        {"space", " ", "3920/00"},
        {"Enter", "\r", "1C0D/00"},
        {"Tab", "\t", "0F09/00"},
        {"7Fh is Backspace", "\x7f", "0E08/00"},
        {"08h is Ctrl-H", "\x08", "2308/04"},
        {"Ctrl-D", "\x04", "2004/04"},
        {"Ctrl-C is a key", "\x03", "2E03/04"},
        {"Ctrl-Z is a key", "\x1a", "2C1A/04"},
        {"Ctrl-backslash is a key", "\x1c", "2B1C/04"},
        {"Ctrl-J", "\n", "240A/04"},
        {"NUL is Ctrl-Space", std::string(1, '\0'), "3920/04"},
        {"Ctrl-_", "\x1f", "0C1F/04"},
        {"lone Escape after the delay", "\x1b", "011B/00"},
        {"Escape twice", "\x1b\x1b", "011B/00 011B/00"},
        {"Alt as an Escape prefix",
         "\x1b"
         "d",
         "2000/08"},
        {"Alt with a digit",
         "\x1b"
         "1",
         "7800/08"},
        {"Alt with Shift",
         "\x1b"
         "D",
         "2000/0A"},
        {"Alt with Ctrl", "\x1b\x04", "2000/0C"},
        {"Escape [ alone is Alt-[", "\x1b[", "1A00/08"},
        {"Escape O alone is Alt with Shift-O", "\x1bO", "1800/0A"},
        {"UTF-8 character in code page 437", "\xc3\xa9", "0082/00"},
        {"box line typed", "\xe2\x94\x82", "00B3/00"},
        {"character outside code page 437 is a keystroke of no key", "\xe2\x82\xac", "0000/00"},
        {"Alt-X as xterm's eighth bit, outside code page 437", "\xc3\xb8", "0000/00"},
        {"a C1 control is no character", "\xc2\x84", "0000/00"},
        {"Alt with a non-ASCII character", "\x1b\xc3\xa9", "0082/08"},
    });
}

// The modifier parameter is 1 plus a sum of bits: Shift 1, Alt 2, Ctrl 4, Super 8, Meta 32. So 5
// is Ctrl, 6 is Ctrl with Shift, and 33 is Meta, reported as Alt. 9 is Super, which is dropped and
// leaves a plain F1. Where Ctrl and Shift are both held on F1, the Ctrl word 5E00h wins while both
// flags are still reported.
TEST(KeyDecoder, VtAndXtermSequences) {
    // Final R is both F3 and a cursor position report; the parameters tell them apart, so "1;2" is
    // Shift-F3 and "12;40" gives no event. Keypad digits in application mode carry flag 20h, Num
    // Lock, since they arrive as digits: 'u' is 4C35/20.
    check_table({
        {"Up", "\x1b[A", "48E0/00"},
        {"Up in application cursor mode", "\x1bOA", "48E0/00"},
        {"Ctrl-Up", "\x1b[1;5A", "8DE0/04"},
        {"Home", "\x1b[H", "47E0/00"},
        {"End as 4~", "\x1b[4~", "4FE0/00"},
        {"Delete", "\x1b[3~", "53E0/00"},
        {"Ctrl-PgUp", "\x1b[5;5~", "84E0/04"},
        {"F1 as SS3", "\x1bOP", "3B00/00"},
        {"F1 as 11~", "\x1b[11~", "3B00/00"},
        {"F1 of the Linux console", "\x1b[[A", "3B00/00"},
        {"Shift-F1", "\x1b[1;2P", "5400/02"},
        {"Ctrl-F1", "\x1b[1;5P", "5E00/04"},
        {"Alt-F1", "\x1b[1;3P", "6800/08"},
        {"Ctrl with Shift F1", "\x1b[1;6P", "5E00/06"},
        {"Shift-F3", "\x1b[1;2R", "5600/02"},
        {"cursor position report is not F3", "\x1b[12;40R", ""},
        {"Shift-F5", "\x1b[15;2~", "5800/02"},
        {"Alt-F10", "\x1b[21;3~", "7100/08"},
        {"F11", "\x1b[23~", "8500/00"},
        {"Ctrl-F12", "\x1b[24;5~", "8A00/04"},
        {"Meta of the kitty protocol counts as Alt", "\x1b[1;33P", "6800/08"},
        {"Super is no key of the PC", "\x1b[1;9P", "3B00/00"},
        {"back tab", "\x1b[Z", "0F00/02"},
        {"Shift with keypad 5", "\x1b[1;2E", "4C35/02"},
        {"keypad 5 in application mode", "\x1bOu", "4C35/20"},
        {"keypad 7 in application mode", "\x1bOw", "4737/20"},
        {"keypad Enter", "\x1bOM", "E00D/00"},
        {"keypad minus", "\x1bOm", "4A2D/00"},
        {"Ctrl with keypad minus (modifier in SS3)", "\x1bO5m", "8E00/04"},
        {"':' sub-parameters of the modifiers", "\x1b[1;5:1A", "8DE0/04"},
        {"modifyOtherKeys Ctrl-Tab", "\x1b[27;5;9~", "9400/04"},
        {"modifyOtherKeys Ctrl-Shift-A", "\x1b[27;6;65~", "1E01/06"},
        {"modifyOtherKeys Alt-Space", "\x1b[27;3;32~", "3920/08"},
    });
}

// What urxvt 9.30 and mlterm 3.9 send (captured under Xvfb, keys typed
// through xdotool, mlterm with Meta sends Escape as lxconfig sets it), each
// beside the xterm form of the same key: both must give the same keystroke.
TEST(KeyDecoder, RxvtAndMltermFormsAreTheirXtermKeys) {
    // Two spellings of one key. The xterm bytes serve as the expected value, so the BIOS words are
    // written only once, in the tables of the other tests.
    struct Same {
        const char* name;
        std::string captured;
        std::string xterm;
    };
    // In rxvt's forms the final byte carries the modifier: '$' is Shift, '^' Ctrl, '@' both, and a
    // lower-case arrow letter is Shift after Escape [ but Ctrl after Escape O. Shifted function
    // keys have numbers of their own, so 34 is Shift-F10 and "34^" is Ctrl-Shift-F10. An extra
    // Escape in front adds Alt. The mlterm rows have both that Escape and Alt in the parameter,
    // and must still give one keystroke with Alt set once.
    const Same cases[] = {
        {"urxvt Shift-F3", "\x1b[25~", "\x1b[1;2R"},
        {"urxvt Shift-F10", "\x1b[34~", "\x1b[21;2~"},
        {"urxvt Shift-F11", "\x1b[23$", "\x1b[23;2~"},
        {"urxvt Shift-F12", "\x1b[24$", "\x1b[24;2~"},
        {"urxvt Ctrl-F1", "\x1b[11^", "\x1b[1;5P"},
        {"urxvt Ctrl-F2", "\x1b[12^", "\x1b[1;5Q"},
        {"urxvt Ctrl-F10", "\x1b[21^", "\x1b[21;5~"},
        {"urxvt Ctrl-F12", "\x1b[24^", "\x1b[24;5~"},
        {"urxvt Ctrl-Shift-F10", "\x1b[34^", "\x1b[21;6~"},
        {"urxvt Alt-F1", "\x1b\x1b[11~", "\x1b[1;3P"},
        {"urxvt Alt-F10", "\x1b\x1b[21~", "\x1b[21;3~"},
        {"urxvt Alt-Shift-F10", "\x1b\x1b[34~", "\x1b[21;4~"},
        {"urxvt Home", "\x1b[7~", "\x1b[H"},
        {"urxvt End", "\x1b[8~", "\x1b[F"},
        {"urxvt Shift-Up", "\x1b[a", "\x1b[1;2A"},
        {"urxvt Shift-Left", "\x1b[d", "\x1b[1;2D"},
        {"urxvt Shift-Home", "\x1b[7$", "\x1b[1;2H"},
        {"urxvt Shift-End", "\x1b[8$", "\x1b[1;2F"},
        {"urxvt Shift-Delete", "\x1b[3$", "\x1b[3;2~"},
        {"urxvt Ctrl-Up", "\x1bOa", "\x1b[1;5A"},
        {"urxvt Ctrl-Down", "\x1bOb", "\x1b[1;5B"},
        {"urxvt Ctrl-Right", "\x1bOc", "\x1b[1;5C"},
        {"urxvt Ctrl-Left", "\x1bOd", "\x1b[1;5D"},
        {"urxvt Ctrl-Home", "\x1b[7^", "\x1b[1;5H"},
        {"urxvt Ctrl-End", "\x1b[8^", "\x1b[1;5F"},
        {"urxvt Ctrl-PgUp", "\x1b[5^", "\x1b[5;5~"},
        {"urxvt Ctrl-PgDn", "\x1b[6^", "\x1b[6;5~"},
        {"urxvt Ctrl-Insert", "\x1b[2^", "\x1b[2;5~"},
        {"urxvt Ctrl-Delete", "\x1b[3^", "\x1b[3;5~"},
        {"urxvt Ctrl-Shift-Home", "\x1b[7@", "\x1b[1;6H"},
        {"urxvt Alt-Up", "\x1b\x1b[A", "\x1b[1;3A"},
        {"urxvt Alt-Home", "\x1b\x1b[7~", "\x1b[1;3H"},
        {"urxvt Alt-PgUp", "\x1b\x1b[5~", "\x1b[5;3~"},
        {"mlterm Alt-F1", "\x1b\x1b[1;3P", "\x1b[1;3P"},
        {"mlterm Alt-F10", "\x1b\x1b[21;3~", "\x1b[21;3~"},
        {"mlterm Alt-Shift-F10", "\x1b\x1b[21;4~", "\x1b[21;4~"},
        {"mlterm Alt-Up", "\x1b\x1b[1;3A", "\x1b[1;3A"},
        {"mlterm Alt-Home", "\x1b\x1b[1;3H", "\x1b[1;3H"},
    };
    for (const Same& c : cases) {
        std::string xterm = decode(c.xterm);
        // Without this check a pair would also pass when the decoder ignores both forms, since two
        // empty strings are equal.
        EXPECT_NE(xterm, "") << c.name;
        EXPECT_EQ(decode(c.captured), xterm) << c.name;
    }
    // Where rxvt's form is another key's, the other key's meaning stands.
    check_table({
        {"urxvt Shift-F1 is F11", "\x1b[23~", "8500/00"},
        {"urxvt Shift-F2 is F12", "\x1b[24~", "8600/00"},
        {"Ctrl-Shift-F1 is Ctrl-F11", "\x1b[23^", "8900/04"},
    });
}

// What the Linux console's keymap sends (measured on a real console, keys
// pressed through QEMU's monitor) beside xterm's and rxvt's bytes for the
// same keys.  Its Shift-F1 and Shift-F2 are the bytes of F11 and F12, and so
// F11 and F12 here, as in rxvt: where the console can be read as the PC's
// keyboard (its scan codes) that is done instead.
TEST(KeyDecoder, TheLinuxConsoleBesideXtermAndRxvt) {
    struct Row {
        const char* key;
        std::string console, xterm, rxvt;
        const char* expected;
    };
    const Row rows[] = {
        {"F1", "\x1b[[A", "\x1bOP", "\x1b[11~", "3B00/00"},
        {"F2", "\x1b[[B", "\x1bOQ", "\x1b[12~", "3C00/00"},
        {"F3", "\x1b[[C", "\x1bOR", "\x1b[13~", "3D00/00"},
        {"F4", "\x1b[[D", "\x1bOS", "\x1b[14~", "3E00/00"},
        {"F5", "\x1b[[E", "\x1b[15~", "\x1b[15~", "3F00/00"},
        {"F10", "\x1b[21~", "\x1b[21~", "\x1b[21~", "4400/00"},
        {"F11", "\x1b[23~", "\x1b[23~", "\x1b[23~", "8500/00"},
        {"F12", "\x1b[24~", "\x1b[24~", "\x1b[24~", "8600/00"},
        {"Shift-F1 taken as F11", "\x1b[23~", "\x1b[23~", "\x1b[23~", "8500/00"},
        {"Shift-F2 taken as F12", "\x1b[24~", "\x1b[24~", "\x1b[24~", "8600/00"},
        {"Shift-F3", "\x1b[25~", "\x1b[1;2R", "\x1b[25~", "5600/02"},
        {"Shift-F4", "\x1b[26~", "\x1b[1;2S", "\x1b[26~", "5700/02"},
        {"Shift-F5", "\x1b[28~", "\x1b[15;2~", "\x1b[28~", "5800/02"},
        {"Shift-F6", "\x1b[29~", "\x1b[17;2~", "\x1b[29~", "5900/02"},
        {"Shift-F7", "\x1b[31~", "\x1b[18;2~", "\x1b[31~", "5A00/02"},
        {"Shift-F8", "\x1b[32~", "\x1b[19;2~", "\x1b[32~", "5B00/02"},
        {"Shift-F9", "\x1b[33~", "\x1b[20;2~", "\x1b[33~", "5C00/02"},
        {"Shift-F10", "\x1b[34~", "\x1b[21;2~", "\x1b[34~", "5D00/02"},
        {"Home", "\x1b[1~", "\x1b[H", "\x1b[7~", "47E0/00"},
        {"End", "\x1b[4~", "\x1b[F", "\x1b[8~", "4FE0/00"},
        {"PgUp", "\x1b[5~", "\x1b[5~", "\x1b[5~", "49E0/00"},
    };
    for (const Row& row : rows) {
        check_table({{row.key, row.console, row.expected},
                     {row.key, row.xterm, row.expected},
                     {row.key, row.rxvt, row.expected}});
    }
}

// An Escape is Alt only for a whole key sequence that follows at once.
TEST(KeyDecoder, EscapeBeforeASequence) {
    // What follows the first Escape decides its meaning. Before a query's answer it is the Escape
    // key; before "\x1bx" it is also the Escape key, because the second Escape already serves as
    // the Alt of 'x'. A '$' is ambiguous too: in "[2$a" it ends Shift-Insert and the 'a' is typed,
    // while in "[?1036;2$y" the '?' form makes it part of the answer.
    check_table({
        {"Escape, then an answer", "\x1b\x1b[?64;1c", "011B/00 da1"},
        {"Escape, then a cursor style answer", "\x1b\x1bP1$r2 q\x1b\\", "011B/00 cursor:2"},
        {"Escape, then Alt-X", "\x1b\x1bx", "011B/00 2D00/08"},
        {"Escape three times", "\x1b\x1b\x1b", "011B/00 011B/00 011B/00"},
        {"Escape, then Alt-[", "\x1b\x1b[", "011B/00 1A00/08"},
        {"Alt with an unknown sequence gives nothing", "\x1b\x1b[5z", ""},
        {"rxvt Shift-Insert, then a letter", "\x1b[2$a", "52E0/02 1E61/00"},
        {"the answer of a mode keeps its '$'", "\x1b[?1036;2$y", "mode:1036=2"},
    });
    // The key's sequence in a read after the Escape, within the delay.
    KeyDecoder decoder;
    // Two Escapes alone could be two keystrokes or the start of an Alt sequence. At 5 ms the delay
    // of 25 ms is not over, so expire() has to leave both held; the "[21~" that follows then makes
    // Alt-F10 and no Escape key.
    decoder.feed("\x1b\x1b", 0);
    decoder.expire(5);
    decoder.feed("[21~", 5);
    decoder.expire(2000);
    EXPECT_EQ(drain(decoder), "7100/08");
}

// A key arrives as code, then modifiers with an optional event type, then 'u'. Type 2 is a repeat
// and counts as a press; type 3 is a release and gives no keystroke. Modifiers are again 1 plus
// bits, with Caps Lock as 64: "97;65" is 'a' under Caps Lock, 1E41/40. Only the modifier keys
// report their release, as a shift event.
TEST(KeyDecoder, KittyKeyboardProtocol) {
    // Ordinary keys say that Shift is down but not which one, so the side comes from the last
    // Shift key reported: after 57447, Shift-F1 carries 01h instead of 02h. A key without the
    // Shift bit clears the remembered side. In the row "not reported was let go", the plain 'a'
    // therefore comes with 00h, and the next Shift counts as left, 02h.
    check_table({
        {"Escape arrives at once", "\x1b[27u", "011B/00"},
        {"Alt-D", "\x1b[100;3u", "2000/08"},
        {"Ctrl-D", "\x1b[100;5u", "2004/04"},
        {"Shift with a letter", "\x1b[97;2u", "1E41/02"},
        {"Caps Lock with a letter", "\x1b[97;65u", "1E41/40"},
        {"Enter and Backspace", "\x1b[13u\x1b[127u", "1C0D/00 0E08/00"},
        {"a key repeated", "\x1b[97;1:2u", "1E61/00"},
        {"a key released gives nothing", "\x1b[97;1:3u", ""},
        {"F1 released", "\x1b[1;1:3P", ""},
        {"keypad 5 with Shift", "\x1b[57404;2u", "4C35/02"},
        {"keypad begin with Shift", "\x1b[57427;2u", "4C35/02"},
        {"keypad 7", "\x1b[57406u", "4737/20"},
        {"keypad home", "\x1b[57423u", "4700/00"},
        {"keypad Enter", "\x1b[57414u", "E00D/00"},
        {"non-ASCII key", "\x1b[233u", "0082/00"},
        {"Shift with a non-ASCII key", "\x1b[233;2u", "0090/02"},
        {"lock keys give nothing", "\x1b[57358u\x1b[57360u", ""},
        // The modifier keys themselves, with their sides.
        {"left Shift held", "\x1b[57441;2u", "shift:02"},
        {"right Shift held, then F1", "\x1b[57447;2u\x1b[1;2P", "shift:01 5400/01"},
        {"both Shift keys with F1", "\x1b[57441;2u\x1b[57447;2u\x1b[1;2P",
         "shift:02 shift:03 5400/03"},
        {"right Shift let go", "\x1b[57447;2u\x1b[57447;1:3u", "shift:01 shift:00"},
        {"right Ctrl and left Alt", "\x1b[57448;5u\x1b[57443;7u\x1b[100;7u",
         "shift:04 shift:0C 2000/0C"},
        {"a Shift seen held but not reported was let go", "\x1b[57447;2u\x1b[97u\x1b[98;2u",
         "shift:01 1E61/00 3042/02"},
        {"right Shift with keypad 5", "\x1b[57447;2u\x1b[57404;2u", "shift:01 4C35/01"},
    });
}

// With associated text the terminal sends what the user's layout made of a
// key; a US key and Shift alone would type the wrong character on any other
// layout.  Most cases are of a German layout.
TEST(KeyDecoder, KittyKeysTypeTheirText) {
    // The fields are key:shifted:US place, modifiers, then text as code points. Text decides the
    // character, and the Shift flag becomes what a US keyboard needs for it: "55:47;2;47" is '/',
    // reported without Shift although Shift is down. Ctrl with Alt yields to text that differs
    // from the key's own, as with AltGr's backslash, but stays a combination when the text is just
    // the key's letter. The dead-key row depends on order: "94u" types nothing only because an
    // earlier key brought text.
    check_table({
        {"Shift with '.' is ':'", "\x1b[46;2;58u", "273A/02"},
        {"the same with the shifted key told", "\x1b[46:58;2;58u", "273A/02"},
        {"AltGr with sharp s is backslash", "\x1b[223;;92u", "2B5C/00"},
        {"the same with the US key of its place told", "\x1b[223::45;;92u", "2B5C/00"},
        {"AltGr reported as Ctrl with Alt", "\x1b[223::45;7;92u", "2B5C/00"},
        {"AltGr with q is '@', Shift-2 on the PC", "\x1b[113;;64u", "0340/02"},
        {"Shift with 7 is '/', which needs no Shift", "\x1b[55:47;2;47u", "352F/00"},
        {"Shift with 2 is a double quote", "\x1b[50:34;2;34u", "2822/02"},
        {"the Z key where US has Y", "\x1b[122::121;;122u", "2C7A/00"},
        {"a-umlaut has no key of its own", "\x1b[228;;228u", "0084/00"},
        {"Shift with a-umlaut", "\x1b[228:196;2;196u", "008E/02"},
        {"sharp s", "\x1b[223::45;;223u", "00E1/00"},
        {"a US letter", "\x1b[97;;97u", "1E61/00"},
        {"Caps Lock", "\x1b[97;65;65u", "1E41/40"},
        {"Shift with Caps Lock", "\x1b[97:65;66;97u", "1E61/42"},
        {"Space", "\x1b[32;;32u", "3920/00"},
        {"a repeat types again", "\x1b[46:58;2:2;58u", "273A/02"},
        {"a release types nothing, text or not", "\x1b[46:58;2:3u\x1b[46;2:3;58u", ""},
        {"text outside code page 437: a keystroke of no key", "\x1b[101;;8364u", "0000/00"},
        {"several code points", "\x1b[0;;94:120u", "075E/02 2D78/00"},
        {"text without a key", "\x1b[0;;233u", "0082/00"},
        {"no key and no text", "\x1b[0u", ""},
        {"a directory", "\x1b[99:67;2;67u\x1b[46:58;2;58u\x1b[223::45;;92u\x1b[119:87;2;87u",
         "2E43/02 273A/02 2B5C/00 1157/02"},
        // The side of a Shift held survives a character that needs none.
        {"right Shift held", "\x1b[57447;2u\x1b[46:58;2;58u\x1b[55:47;2;47u\x1b[56:40;2;40u",
         "shift:01 273A/01 352F/00 0A28/01"},
        // Ctrl and Alt combinations stay keys: a letter by its label, any
        // other key by its place on a US layout.
        {"Ctrl with the key marked Z", "\x1b[122::121;5u", "2C1A/04"},
        {"Alt with the French key marked 1", "\x1b[38::49;3u", "7800/08"},
        {"the same without the place told", "\x1b[38;3u", "7E00/0A"},
        {"Ctrl with a Cyrillic letter", "\x1b[1089::99;5u", "2E03/04"},
        {"Alt with a letter and its text", "\x1b[100;3;100u", "2000/08"},
        {"Ctrl with Alt and the key's own text", "\x1b[100:68;8;68u", "2000/0E"},
        {"Ctrl with a control code for text", "\x1b[100;5;4u", "2004/04"},
        // Keys that type no character keep their keys.
        {"keypad digit with its text", "\x1b[57399;129;48u", "5230/20"},
        {"Enter with a control code for text", "\x1b[13;;13u", "1C0D/00"},
        // Once the terminal has sent text, a key without any typed none.
        {"a dead key, then its letter", "\x1b[97;;97u\x1b[94u\x1b[101;;234u", "1E61/00 0088/00"},
        {"keys and combinations after text",
         "\x1b[97;;97u\x1b[13u\x1b[100;5u\x1b[1;2P\x1b[57404;2u",
         "1E61/00 1C0D/00 2004/04 5400/02 4C35/02"},
    });
}

// Answers become events of their own kinds, in the order they arrive, and never keystrokes. The
// prefix matters: "[?...c" is the device attributes answer, while "[>...c" is dropped. A cursor
// style answer beginning "P0$r" carries no style and is reported as -1, which keeps it apart from
// every style number.
TEST(KeyDecoder, AnswersToQueries) {
    check_table({
        {"keyboard protocol flags", "\x1b[?11u", "kitty:11"},
        {"device attributes", "\x1b[?62;22c", "da1"},
        {"synchronized output known", "\x1b[?2026;2$y", "mode:2026=2"},
        {"synchronized output unknown", "\x1b[?2026;0$y", "mode:2026=0"},
        {"cursor style", "\x1bP1$r2 q\x1b\\", "cursor:2"},
        {"cursor style not known", "\x1bP0$r\x1b\\", "cursor:-1"},
        {"all at once, a key behind them", "\x1b[?0u\x1b[?2026;1$y\x1bP1$r6 q\x1b\\\x1b[?1;2cx",
         "kitty:0 mode:2026=1 cursor:6 da1 2D78/00"},
        {"secondary attributes ignored", "\x1b[>1;4000;15c", ""},
        {"modifyOtherKeys option", "\x1b[>4;0m", "keys:4=0"},
        {"modifyOtherKeys option at level 2", "\x1b[>4;2m", "keys:4=2"},
        {"Meta sends Escape known and reset", "\x1b[?1036;2$y", "mode:1036=2"},
    });
}

// Escape P begins both a key (Alt with Shift-P) and the answer to DECRQSS:
// the bytes after it decide, and the escape delay where they leave it open.
TEST(KeyDecoder, EscapePIsAKeyUnlessAnAnswersFormFollows) {
    // The decoder commits to an answer only after a digit, '$' and 'r'. If the form breaks before
    // that, the bytes held are played back as keys: "P1$x" gives Alt-Shift-P, '1', '$' and 'x'.
    // Once 'r' has been seen the bytes are never keys, so an answer cut after "2 " yields nothing.
    check_table({
        {"Escape P alone is Alt-Shift-P", "\x1bP", "1900/0A"},
        {"Alt-Shift-P, then a letter", "\x1bPx", "1900/0A 2D78/00"},
        {"Alt-Shift-P twice", "\x1bP\x1bP", "1900/0A 1900/0A"},
        {"Alt-Shift-P, then Escape \\ is Alt-\\", "\x1bP\x1b\\", "1900/0A 2B00/08"},
        {"Alt-Shift-P, then 1 and a letter", "\x1bP1x", "1900/0A 0231/00 2D78/00"},
        {"Alt-Shift-P, then 1 $ and no r", "\x1bP1$x", "1900/0A 0231/00 0524/02 2D78/00"},
        {"a cut answer is dropped, never keys", "\x1bP1$r2 ", ""},
        {"an answer, then Alt-Shift-P", "\x1bP0$r\x1b\\\x1bP", "cursor:-1 1900/0A"},
    });
    // Escape P 1 with nothing after it: a key once the escape delay is over.
    KeyDecoder decoder;
    // Here only time can settle it, because "P1" may still grow into an answer.
    decoder.feed("\x1bP1", 0);
    // Has to stop the test on failure, since the next line reads the optional's value.
    ASSERT_TRUE(decoder.deadline_ms().has_value());
    EXPECT_EQ(*decoder.deadline_ms(), KeyDecoder::DEFAULT_ESCAPE_DELAY_MS);
    // Expiring exactly at the deadline is enough; the deadline is the first moment at which held
    // bytes are released.
    decoder.expire(KeyDecoder::DEFAULT_ESCAPE_DELAY_MS);
    EXPECT_EQ(drain(decoder), "1900/0A 0231/00");
}

// The answers to the queries come whenever the terminal sends them, between
// keys and cut across reads anywhere: each is an answer, never a key, and the
// keys around them stay keys.
TEST(KeyDecoder, LateAnswersCutAnywhereAreNeverKeys) {
    // Six answers in one run, covering the CSI forms with '?' and '>' and the one that begins with
    // Escape P. The expected text lists their events in the same order.
    const std::string answers =
        "\x1b[?0u\x1b[?1036;2$y\x1b[>4;0m\x1b[?2026;2$y\x1bP1$r2 q\x1b\\\x1b[?62;22c";
    const std::string expected = "kitty:0 mode:1036=2 keys:4=0 mode:2026=2 cursor:2 da1";
    for (int delay_ms : {0, 150, 500, 2000}) {
        // Both ends are included, so in the first and the last turn one of the two reads is empty.
        for (size_t cut = 0; cut <= answers.size(); ++cut) {
            KeyDecoder decoder;
            decoder.feed("\r", 0);  // a key before them
            decoder.expire(delay_ms);
            decoder.feed(answers.substr(0, cut), delay_ms);
            // The 2 ms gap is shorter than the default escape delay, so a cut right after an
            // Escape, or after Escape P, still leaves the bytes waiting for the rest.
            decoder.feed(answers.substr(cut), delay_ms + 2);
            // An 'x' swallowed or given Alt would show that some byte of the answers was still
            // held.
            decoder.feed("x", delay_ms + 200);  // and one after them
            decoder.expire(delay_ms + 1000);
            EXPECT_EQ(drain(decoder), "1C0D/00 " + expected + " 2D78/00")
                << delay_ms << " ms, cut at " << cut;
        }
    }
}

// Damage must cost no more than the damaged sequence. A byte that breaks a UTF-8 character is
// decoded afresh, so C3h before 'a' still types 'a', and the overlong form E0 80 AF does not
// become '/'. A huge parameter is harmless to the key: the final 'A' still gives Up. A control
// byte after parameters discards the sequence and is then taken as a key, but right after "[" the
// Alt-[ is kept.
TEST(KeyDecoder, GarbageAndOverlongSequences) {
    std::string long_parameters(200, '1');
    // The length limit falls between two rows: 62 digits before '$' still decode, with the leading
    // zeros leaving 15, Shift-F5. With 63 digits the '$' no longer ends the sequence, so
    // everything through 'B' is dropped and only 'c' is typed.
    check_table({
        {"unknown final", "\x1b[5z", ""},
        {"huge parameter", "\x1b[99999999999999999999999A", "48E0/00"},
        {"over-long sequence dropped whole", "\x1b[" + long_parameters + "Ab", "3062/00"},
        // rxvt's Shift form is bound by the same length as any sequence.
        {"the longest digits before '$'", "\x1b[" + std::string(60, '0') + "15$", "5800/02"},
        {"over-long digits before '$' dropped up to the final",
         "\x1b[" + std::string(61, '6') + "60$Bc", "2E63/00"},
        {"unfinished sequence dropped", "\x1b[1;5", ""},
        {"control inside a sequence ends it", "\x1b[1;\x01", "1E01/04"},
        {"control right after Escape [", "\x1b[\x01", "1A00/08 1E01/04"},
        {"invalid UTF-8 first byte",
         "\xff"
         "a",
         "1E61/00"},
        {"UTF-8 cut short",
         "\xc3"
         "a",
         "1E61/00"},
        {"overlong UTF-8", "\xe0\x80\xaf", ""},
        {"stray continuation byte",
         "\x80"
         "b",
         "3062/00"},
        {"mouse report ignored", "\x1b[<0;10;5M", ""},
    });
    // An over-long sequence cut across reads: the rest up to its final byte goes too.
    KeyDecoder decoder;
    // The decoder has to remember between reads that it is discarding; otherwise the digits of the
    // second read would be typed as keys. 'B' ends the sequence and goes with it, so 'c' is the
    // first key.
    decoder.feed("\x1b[" + long_parameters, 0);
    decoder.feed(long_parameters + "Bc", 1);
    EXPECT_EQ(drain(decoder), "2E63/00");
}

TEST(KeyDecoder, NonUtf8LocaleIgnoresHighBytes) {
    KeyDecoder decoder;
    decoder.set_utf8(false);
    // Outside UTF-8 the two high bytes are dropped singly and do not wait for more, so 'z' comes
    // out at once, without a call to expire().
    decoder.feed("\xc3\xa9z", 0);
    EXPECT_EQ(drain(decoder), "2C7A/00");
}

TEST(KeyDecoder, SequencesCutAcrossReads) {
    // Bytes in two reads, the first at time 0 and the second at second_at_ms, with the events
    // expected from both together.
    struct Split {
        const char* name;
        std::string first;
        std::string second;
        int second_at_ms;
        const char* expected;
    };
    // The rows at 10 and 30 ms lie on either side of the 25 ms escape delay, so the same "\x1b"
    // and "x" are Alt-X in one and two keystrokes in the other. The half of a UTF-8 character is
    // not bound by that delay and still joins its second byte after 100 ms.
    const Split splits[] = {
        {"CSI cut in its parameters", "\x1b[1;", "5A", 5, "8DE0/04"},
        {"Escape, then [A within the delay", "\x1b", "[A", 10, "48E0/00"},
        {"Escape, then a letter within the delay is Alt", "\x1b", "x", 10, "2D00/08"},
        {"Escape, then a letter after the delay", "\x1b", "x", 30, "011B/00 2D78/00"},
        {"UTF-8 cut", "\xc3", "\xa9", 100, "0082/00"},
        {"kitty key cut", "\x1b[57447", ";2u", 1, "shift:01"},
        {"kitty key cut before its text", "\x1b[46:58;2;", "58u", 1, "273A/02"},
        {"kitty key cut in its text", "\x1b[0;;94:1", "20u", 1, "075E/02 2D78/00"},
        {"kitty key cut in its alternate keys", "\x1b[223:", ":45;;92u", 1, "2B5C/00"},
        {"answer cut", "\x1b[?2026;", "2$y", 1, "mode:2026=2"},
    };
    for (const Split& split : splits) {
        KeyDecoder decoder;
        decoder.feed(split.first, 0);
        std::string before = drain(decoder);
        // Time is moved on before the new bytes are fed, so an Escape whose delay has passed
        // becomes a key first. Fed the other way round, the late 'x' could still be joined to it.
        decoder.expire(split.second_at_ms);
        decoder.feed(split.second, split.second_at_ms);
        decoder.expire(split.second_at_ms + 1000);
        // No space is added between the two parts: none of these first reads completes an event,
        // and one that did would fail the comparison.
        EXPECT_EQ(before + drain(decoder), split.expected) << split.name;
    }
}

// Deadlines are absolute, on the clock the caller passes to feed(): an Escape read at 1000 is due
// at 1025. One millisecond earlier it is still held, and once it is released no deadline is left,
// so a caller has nothing to wait for.
TEST(KeyDecoder, EscapeWaitsForItsDelayOnly) {
    KeyDecoder decoder(KeyDecoder::DEFAULT_ESCAPE_DELAY_MS);
    decoder.feed("\x1b", 1000);
    ASSERT_TRUE(decoder.deadline_ms().has_value());
    EXPECT_EQ(*decoder.deadline_ms(), 1025);
    decoder.expire(1024);
    EXPECT_EQ(drain(decoder), "");
    decoder.expire(1025);
    EXPECT_EQ(drain(decoder), "011B/00");
    EXPECT_FALSE(decoder.deadline_ms().has_value());

    KeyDecoder slow(100);  // ESCDELAY=100
    slow.feed("\x1b", 0);
    slow.expire(99);
    EXPECT_EQ(drain(slow), "");
    slow.expire(100);
    EXPECT_EQ(drain(slow), "011B/00");

    // A finished sequence waits for nothing.
    KeyDecoder at_once;
    // There is no call to expire() here: the final 'B' completes Down, and the event must be ready
    // straight after feed().
    at_once.feed("\x1b[B", 0);
    EXPECT_EQ(drain(at_once), "50E0/00");
    EXPECT_FALSE(at_once.deadline_ms().has_value());
}

}  // namespace
}  // namespace terminal

namespace terminal {
namespace {

// Random bytes, rich in Escape and sequence bytes, cut at random into reads at
// random times: the decoder must never hold more than a sequence's worth,
// must give only well-formed events, and must have nothing left once time
// has run out.
TEST(KeyDecoder, RandomInputKeepsItsInvariants) {
    std::mt19937 random(7);
    const std::string alphabet = "\x1b[O;:?$u~ABCDPQRSZEHF0123456789\x7f\r\t\xc3\xa9\xe2\x94";
    for (int round = 0; round < 200; ++round) {
        KeyDecoder decoder;
        int64_t now = 0;
        for (int read = 0; read < 50; ++read) {
            std::string bytes;
            for (int n = static_cast<int>(random() % 12); n > 0; --n) {
                bytes += random() % 4 == 0 ? static_cast<char>(random() % 256)
                                           : alphabet[random() % alphabet.size()];
            }
            now += random() % 40;
            decoder.feed(bytes, now);
            decoder.expire(now);
            while (decoder.has_event()) {
                InputEvent event = decoder.next_event();
                if (event.kind == InputEvent::Kind::typed &&
                    event.typed.kind == emulated::HostKey::Kind::key) {
                    ASSERT_NE(event.typed.key, 0);
                    ASSERT_EQ(event.typed.shift_flags & 0x10, 0);  // Scroll Lock is never reported
                }
            }
            if (std::optional<int64_t> deadline = decoder.deadline_ms()) {
                ASSERT_LE(*deadline, now + KeyDecoder::SEQUENCE_TIMEOUT_MS);
            }
        }
        decoder.expire(now + KeyDecoder::SEQUENCE_TIMEOUT_MS);
        while (decoder.has_event())
            decoder.next_event();
        ASSERT_FALSE(decoder.deadline_ms().has_value()) << "round " << round;
    }
}

// The console's scan codes (as QEMU's keyboard gives them, measured in the
// console's K_RAW mode): presses and releases of the PC's own keys, the
// modifier keys on their own, each side apart.
std::string scan_codes(const std::string& bytes, uint8_t lock_flags, bool bytewise) {
    ScanCodes codes(lock_flags);
    std::string out;
    auto take = [&](std::string_view part) {
        for (const emulated::HostKey& key : codes.feed(part)) {
            if (!out.empty()) out += ' ';
            out += describe(InputEvent{.kind = InputEvent::Kind::typed, .typed = key});
        }
    };
    if (!bytewise) take(bytes);
    for (size_t i = 0; bytewise && i < bytes.size(); ++i)
        take(std::string_view(bytes).substr(i, 1));
    return out;
}

TEST(ScanCodes, EveryKeyAsThePcHasIt) {
    struct Codes {
        const char* name;
        std::string bytes;
        uint8_t lock_flags;
        const char* expected;
    };
    const Codes cases[] = {
        {"right Shift-F1", "\x36\x3b\xbb\xb6", 0, "shift:01 5400/01 shift:00"},
        {"left Shift-F1", "\x2a\x3b\xbb\xaa", 0, "shift:02 5400/02 shift:00"},
        {"Ctrl-F1", "\x1d\x3b\xbb\x9d", 0, "shift:04 5E00/04 shift:00"},
        {"Alt-F10", "\x38\x44\xc4\xb8", 0, "shift:08 7100/08 shift:00"},
        {"Ctrl-PgUp", "\x1d\xe0\x49\xe0\xc9\x9d", 0, "shift:04 84E0/04 shift:00"},
        {"right Ctrl and right Alt", "\xe0\x1d\xe0\x38\xe0\xb8\xe0\x9d", 0,
         "shift:04 shift:0C shift:04 shift:00"},
        {"Alt-D", "\x38\x20\xa0\xb8", 0, "shift:08 2000/08 shift:00"},
        {"Esc", "\x01\x81", 0, "011B/00"},
        {"a held down repeats", "\x1e\x1e\x9e", 0, "1E61/00 1E61/00"},
        {"Caps Lock toggles once however long it is held", "\x3a\x3a\xba\x1e\x9e\x3a\xba", 0,
         "shift:40 1E41/40 shift:00"},
        {"Num Lock as the console had it", "\x4c\xcc", emulated::FLAG_NUM_LOCK, "4C35/20"},
        // The keyboard's own Shift around a grey key is no key of the user's.
        {"grey Home with Num Lock on", "\xe0\x2a\xe0\x47\xe0\xc7\xe0\xaa", emulated::FLAG_NUM_LOCK,
         "47E0/20"},
        {"Pause sends no key", "\xe1\x1d\x45\xe1\x9d\xc5\x1e", 0, "1E61/00"},
        {"a release alone (the Enter that started the program)", "\x9c", 0, ""},
    };
    for (const Codes& c : cases) {
        EXPECT_EQ(scan_codes(c.bytes, c.lock_flags, false), c.expected) << c.name;
        EXPECT_EQ(scan_codes(c.bytes, c.lock_flags, true), c.expected) << c.name << " byte by byte";
    }
}

}  // namespace
}  // namespace terminal
