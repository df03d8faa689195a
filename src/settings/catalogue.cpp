/*
 * Turns what a user types for a setting into the value to store, and stored hot keys back into the
 * names the pages show. The choice lists are cut from the menu windows' own text. Hot-key names
 * come from running the page's capture over emulated presses, so they cannot drift from the page.
 * A name that find() misses can go through spelled_press() to a press, which refusal() then
 * explains. Lists and catalogue are built once, on first use, and kept, so references and pointers
 * into them stay valid.
 */
#include "settings/catalogue.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "app/pages.h"
#include "keyboard/key_input.h"
#include "pc/emulated/keyboard.h"

namespace settings {

namespace {

using emulated::FLAG_ALT;
using emulated::FLAG_CTRL;
using emulated::FLAG_LEFT_SHIFT;
using emulated::FLAG_RIGHT_SHIFT;
using emulated::PhysicalKey;

// std::tolower is undefined for negative values other than EOF, hence the step through unsigned
// char for characters above 7Fh.
char lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           same_ignoring_case(text.substr(0, prefix.size()), prefix);
}

// The lines of a TextList, each without the blanks that place it.
std::vector<std::string> item_texts(const char* texts) {
    std::vector<std::string> items;
    // The texts lie end to end, each closed by a zero byte, and an empty one ends the list: "  A\0
    // B\0\0" gives "A", "B". A line of blanks does not end it; it becomes an empty item, so later
    // indexes still match the page.
    for (const char* line = texts; *line != '\0'; line += std::string_view(line).size() + 1) {
        items.emplace_back(trimmed(line));
    }
    return items;
}

// The whole text must be digits and the value below count. With count 3, "2" gives 2, while "3",
// "2x", "-1" and an empty text give none.
std::optional<uint8_t> number(std::string_view text, size_t count) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value >= count) {
        return std::nullopt;
    }
    return static_cast<uint8_t>(value);
}

std::optional<uint8_t> item_named(std::string_view value, const std::vector<std::string>& items) {
    for (size_t i = 0; i < items.size(); ++i) {
        if (same_ignoring_case(value, items[i])) return static_cast<uint8_t>(i);
    }
    return std::nullopt;
}

// Every physical key the keyboard has, in the order of their make codes:
// the main block and the keypad come before the grey keys.
std::vector<PhysicalKey> physical_keys() {
    std::vector<PhysicalKey> keys;
    // The counter is wider than a byte: a uint8_t would wrap from FFh to 0 and the loop would
    // never end.
    for (unsigned key = 1; key <= 0xFF; ++key) {
        const auto physical = static_cast<PhysicalKey>(key);
        // A code counts as a key if it gives a keystroke plain or with one of three shift keys;
        // the break keeps it from being listed twice.
        for (uint8_t flags : {uint8_t{0}, FLAG_LEFT_SHIFT, FLAG_CTRL, FLAG_ALT}) {
            if (emulated::enhanced_keystroke(physical, flags) != 0) {
                keys.push_back(physical);
                break;
            }
        }
    }
    return keys;
}

// The sixteen combinations of the shift keys, fewest held first, so that the
// first press found for a name is the plainest one.
std::vector<uint8_t> shift_combinations() {
    std::vector<uint8_t> combinations;
    for (uint8_t flags = 0; flags < 16; ++flags)
        combinations.push_back(flags);
    // Stable, so equal counts stay in numeric order: 0, 1, 2, 4, 8, 3, 5, 6, 9 and so on up to 15.
    std::stable_sort(combinations.begin(), combinations.end(), [](uint8_t a, uint8_t b) {
        return __builtin_popcount(a) < __builtin_popcount(b);
    });
    return combinations;
}

}  // namespace

bool same_ignoring_case(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

// Strips blanks only, not tabs. The result is a view into the caller's text and must not outlive
// it.
std::string_view trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    // Without this return a text of blanks would make substr throw, as npos lies past its end.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

const Setting* find_setting(std::string_view name) {
    for (const Setting& setting : SETTINGS) {
        if (same_ignoring_case(name, setting.name)) return &setting;
    }
    return nullptr;
}

std::string setting_names() {
    std::string names;
    for (const Setting& setting : SETTINGS) {
        if (!names.empty()) names += ", ";
        names += setting.name;
    }
    return names;
}

const std::vector<std::string>& color_style_texts() {
    static const std::vector<std::string> texts = item_texts(color_menu.window.texts);
    return texts;
}

const std::vector<std::string>& word_processor_texts() {
    static const std::vector<std::string> texts = item_texts(wp_menu.window.texts);
    return texts;
}

// Tried in order: index, whole item, then either side of the colon. For an item "A: white on
// blue", both "a" and "White on Blue" find it.
std::optional<uint8_t> parse_color_style(std::string_view value) {
    value = trimmed(value);
    const auto& items = color_style_texts();
    if (auto index = number(value, items.size())) return index;
    if (auto index = item_named(value, items)) return index;
    // "A" alone, or the text after "A: ".
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string_view item = items[i];
        const size_t colon = item.find(':');
        if (colon == std::string_view::npos) continue;
        if (same_ignoring_case(value, item.substr(0, colon)) ||
            same_ignoring_case(value, trimmed(item.substr(colon + 1)))) {
            return static_cast<uint8_t>(i);
        }
    }
    return std::nullopt;
}

std::optional<uint8_t> parse_word_processor(std::string_view value) {
    value = trimmed(value);
    const auto& items = word_processor_texts();
    if (auto index = number(value, items.size())) return index;
    return item_named(value, items);
}

// ---- hot keys ----------------------------------------------------------------------

HotKeyCatalogue::HotKeyCatalogue() {
    const std::vector<PhysicalKey> keys = physical_keys();
    const std::vector<uint8_t> combinations = shift_combinations();
    emulated::Machine machine;
    machine.run([&] {
        detect_enhanced_keyboard();
        for (PhysicalKey key : keys) {
            for (uint8_t flags : combinations) {
                if (!machine.press(key, flags)) continue;
                const HotKeyCapture capture = capture_hot_key();
                Verdict verdict{.press = {key, flags}, .accepted = capture.accepted, .name = {}};
                if (capture.accepted) {
                    // The prefix may be null, and a std::string must not be built from a null
                    // pointer.
                    verdict.name = std::string(capture.prefix ? capture.prefix : "") + capture.name;
                    // Looks in the list being filled, so the first press to give a name keeps it.
                    // Keys are the outer loop: an earlier key wins even over a later one that
                    // needs fewer shift keys.
                    if (find(verdict.name) == nullptr) {
                        names_.push_back(Name{verdict.name, verdict.press, capture.key});
                    }
                }
                // Refused presses are recorded too, with an empty name; refusal() reads them here.
                verdicts_.push_back(verdict);
            }
        }
    });
    // The keys by the table's name of what they give alone, a Shift-only
    // key (keypad 5) without its "Shift-".
    for (PhysicalKey key : keys) {
        // The high byte of the keystroke word is the scan code, by which the name table is
        // searched.
        const uint16_t word = emulated::enhanced_keystroke(key, 0);
        const KeyNameLookup entry = find_key_name(static_cast<uint8_t>(word >> 8));
        if (!entry.found || std::string_view(entry.name) == " ") continue;
        std::string_view name = entry.name;
        if (entry.modifier_rule == RULE_ONE_SHIFT && name.starts_with("Shift-"))
            name.remove_prefix(6);
        // When two keys share a name, the one with the lower make code keeps it.
        const bool known = std::any_of(
            key_names_.begin(), key_names_.end(),
            [&](const auto& known_key) { return same_ignoring_case(known_key.first, name); });
        if (!known) key_names_.emplace_back(std::string(name), key);
    }
}

const HotKeyCatalogue::Name* HotKeyCatalogue::find(std::string_view name) const {
    for (const Name& entry : names_) {
        if (same_ignoring_case(entry.name, name)) return &entry;
    }
    return nullptr;
}

const HotKeyCatalogue::Name* HotKeyCatalogue::name_of(const HotKey& record) const {
    for (const Name& entry : names_) {
        if (entry.record.shift_mask == record.shift_mask &&
            entry.record.scan_code == record.scan_code) {
            return &entry;
        }
    }
    return nullptr;
}

// "Ctrl-Alt-D": the shift keys named in front, in any order, then a key.
std::optional<KeyPress> HotKeyCatalogue::spelled_press(std::string_view name) const {
    struct Modifier {
        std::string_view prefix;
        uint8_t flag;
    };
    constexpr Modifier MODIFIERS[] = {
        {"Ctrl-", FLAG_CTRL},          {"Alt-", FLAG_ALT},          {"LShift-", FLAG_LEFT_SHIFT},
        {"RShift-", FLAG_RIGHT_SHIFT}, {"Shift-", FLAG_LEFT_SHIFT},
    };
    uint8_t flags = 0;
    // Passes repeat until one strips nothing, which is what allows any order. "Alt-Ctrl-D" loses
    // "Alt-" in the first pass and "Ctrl-" in the second, leaving "D" with both flags set.
    for (bool more = true; more;) {
        more = false;
        for (const Modifier& modifier : MODIFIERS) {
            // Strictly longer, so something is left to name the key: "Ctrl--" leaves "-", while
            // "Ctrl-" alone is not stripped.
            if (name.size() > modifier.prefix.size() &&
                starts_with_ignoring_case(name, modifier.prefix)) {
                flags |= modifier.flag;
                name.remove_prefix(modifier.prefix.size());
                more = true;
            }
        }
    }
    for (const auto& [key_name, key] : key_names_) {
        if (same_ignoring_case(key_name, name)) return KeyPress{key, flags};
    }
    return std::nullopt;
}

std::string HotKeyCatalogue::refusal(std::string_view name, KeyPress press) const {
    // Key and flags must both match exactly. A press with no verdict, because the machine did not
    // take it, ends in the same message as a refused one.
    for (const Verdict& verdict : verdicts_) {
        if (verdict.press.key != press.key || verdict.press.shift_flags != press.shift_flags)
            continue;
        if (verdict.accepted)
            return "the page takes " + std::string(name) + " as " + verdict.name + ": ask for that";
        break;
    }
    return "the page refuses " + std::string(name) + " as a hot key";
}

const HotKeyCatalogue& hot_key_catalogue() {
    static const HotKeyCatalogue catalogue;
    return catalogue;
}

bool gives_keystroke(KeyPress press) {
    return emulated::enhanced_keystroke(press.key, press.shift_flags) != 0;
}

std::optional<KeyPress> typing_press(char character) {
    // Control characters are keys with a meaning of their own (Enter, Esc,
    // Backspace, Tab), not text.
    if (character < ' ' || character > '~') return std::nullopt;
    static const std::vector<PhysicalKey> keys = physical_keys();
    for (PhysicalKey key : keys) {
        for (uint8_t flags : {uint8_t{0}, FLAG_LEFT_SHIFT}) {
            const uint16_t word = emulated::enhanced_keystroke(key, flags);
            // The low byte is the character, the high byte the scan code, and both must fit:
            // 1E41h, Shift with the A key, types "A". The plain press is tried before the shifted
            // one.
            if (word != 0 && static_cast<char>(word & 0xFF) == character && (word >> 8) != 0) {
                return KeyPress{key, flags};
            }
        }
    }
    return std::nullopt;
}

}  // namespace settings
