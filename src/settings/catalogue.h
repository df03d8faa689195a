// The settings of LEXIMOR.CFG by name, and the values each takes: the items
// of the two choice pages as they read on the screen, the hot-key names the
// pages show with the key a user presses for each, and the characters the
// directory field can be typed with.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/host_interface.h"
#include "pc/emulated/machine.h"

namespace settings {

enum class Kind : uint8_t { color_style, word_processor, hot_key, directory };

struct Setting {
    const char* name;  // as --show prints it and --set takes it
    Kind kind;
    uint8_t hot_key;  // Kind::hot_key: its index in hot_key_names and hot_keys
};

// In the order of the main menu's pages, which is the order --show prints.
// clang-format off
inline constexpr std::array<Setting, 9> SETTINGS = {{
    {"color-style",               Kind::color_style,    0},
    {"word-processor",            Kind::word_processor, 0},
    {"primary.word-definition",   Kind::hot_key,        0},
    {"primary.phrase-capture",    Kind::hot_key,        1},
    {"primary.options-menu",      Kind::hot_key,        2},
    {"alternate.word-definition", Kind::hot_key,        3},
    {"alternate.phrase-capture",  Kind::hot_key,        4},
    {"alternate.options-menu",    Kind::hot_key,        5},
    {"directory",                 Kind::directory,      0},
}};
// clang-format on
inline constexpr uint8_t HOT_KEYS_PER_PAGE = 3;

// Case does not matter.
const Setting* find_setting(std::string_view name);
std::string setting_names();  // "color-style, word-processor, ..."

bool same_ignoring_case(std::string_view a, std::string_view b);
std::string_view trimmed(std::string_view text);

// The items of a choice page without their padding: "A: white on blue",
// "Microsoft Word".  Item i is the value stored.
const std::vector<std::string>& color_style_texts();
const std::vector<std::string>& word_processor_texts();
// A colour style by its letter, number or text; a word processor by its
// number or text.  Case does not matter.
std::optional<uint8_t> parse_color_style(std::string_view value);
std::optional<uint8_t> parse_word_processor(std::string_view value);

// What follows every refusal of a hot key.
inline constexpr char HOT_KEY_RULE[] =
    "a hot key is Ctrl or Alt with a letter, digit, punctuation or function key (Alt-X, "
    "Ctrl-F1), or one Shift key with a function key or keypad 5 (RShift-F1, LShift-pad-5)";

// A physical key pressed with these shift flags held.
struct KeyPress {
    emulated::PhysicalKey key;
    uint8_t shift_flags;
};

// What the hot-key pages make of every key of the keyboard with every
// combination of the four shift keys: the page's own capture is run on each
// press, so the names are the ones it shows.  Nothing is captured before it
// is asked for, and then only the presses that can give what is asked: a
// stored key is named after a few presses, not the thousand and more of the
// whole keyboard.  The captures run on an emulated PC of their own, so that
// no lookup may be made while another program run is under way.
class HotKeyCatalogue {
public:
    struct Name {
        std::string name;  // "Alt-X", "LShift-pad-5"
        KeyPress press;    // the first press that gives it
        HotKey record;     // what the capture stores for that press
    };

    HotKeyCatalogue();

    // The names the pages show, in key order (every press captured once).
    const std::vector<Name>& names() const;
    // Case does not matter.
    const Name* find(std::string_view name) const;
    // The name the page shows for a stored record: that of the first press
    // the page stores with the same shift mask and scan code; none when no
    // press gives that record.
    const Name* name_of(const HotKey& record) const;
    // name_of for several records, their presses captured together.
    std::vector<const Name*> names_of(const std::vector<HotKey>& records) const;
    // The press a name that is none of names() spells: Shift, Ctrl and Alt
    // named in front of a key ("Ctrl-Alt-D", "Shift-D", "D"); none when no
    // key has that name.
    std::optional<KeyPress> spelled_press(std::string_view name) const;
    // Why the page will not store `name` for that press: it refuses the
    // press, or it names it otherwise.
    std::string refusal(std::string_view name, KeyPress press) const;

private:
    struct Press {
        KeyPress press;
        uint8_t scan_code;  // as the program reads the keystroke the press queues
    };
    struct Verdict {
        KeyPress press;
        bool accepted;
        std::string name;  // accepted only
        HotKey record;     // accepted only
    };

    // The page's capture of each press, in the order given.
    static std::vector<Verdict> capture(const std::vector<KeyPress>& presses);
    // The presses, in key order, whose keystroke the program may read with
    // one of these scan codes.
    std::vector<KeyPress> presses_reading_as(const std::vector<bool>& scan_codes) const;
    // The entry of an accepted press, kept where a pointer to it stays valid.
    const Name* keep(const Verdict& verdict) const;

    std::vector<Press> presses_;  // every press that queues a keystroke, in key order
    mutable std::optional<std::vector<Name>> names_;
    mutable std::deque<Name> found_;
    mutable std::vector<std::pair<std::string, emulated::PhysicalKey>> key_names_;  // "D", "F1"
};

const HotKeyCatalogue& hot_key_catalogue();

// Whether the PC makes a keystroke of the press at all (Ctrl-4 it does not).
bool gives_keystroke(KeyPress press);

// What --set takes for the directory, in a sentence.
inline constexpr char DIRECTORY_RULE[] =
    "empty, or 3 to 78 characters from blank to ~; the page adds the closing backslash";

// The press that types `character` into the directory field, if any key does.
std::optional<KeyPress> typing_press(char character);

}  // namespace settings
