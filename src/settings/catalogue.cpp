/*
 * Turns setting values typed by the user into stored numbers, and hot-key records into names and
 * back. The choice parsers compare against item texts taken from the pages on first use. Hot keys
 * go through a catalogue whose constructor lists the presses that give a keystroke but captures
 * none; a lookup then picks presses by scan code and runs the page's own capture on them in an
 * emulated PC. Lookups are const yet fill mutable caches, and the pointers and references they
 * return lead into those caches.
 */
#include "settings/catalogue.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "app/host_interface.h"
#include "pc/emulated/keyboard.h"

namespace settings {

namespace {

using emulated::FLAG_ALT;
using emulated::FLAG_CTRL;
using emulated::FLAG_LEFT_SHIFT;
using emulated::FLAG_RIGHT_SHIFT;
using emulated::PhysicalKey;

// The cast matters: std::tolower is undefined for negative values other than EOF, and a plain char
// above 7Fh can be negative.
char lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// A text equal to the prefix counts as starting with it; a caller that needs something left over
// has to test for that itself.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           same_ignoring_case(text.substr(0, prefix.size()), prefix);
}

// The lines of a TextList, each without the blanks that place it.
std::vector<std::string> item_texts(const char* texts) {
    std::vector<std::string> items;
    // The strings lie back to back and an empty one ends the list, so each step skips a text and
    // its NUL: "A\0B\0\0" gives A, then B, then stops.
    for (const char* line = texts; *line != '\0'; line += std::string_view(line).size() + 1) {
        items.emplace_back(trimmed(line));
    }
    return items;
}

// Takes a whole decimal number below count. Of 3 items, "2" gives 2, while "3", "2x", "-1" and an
// empty text give nothing. The range test comes before the cast, which would otherwise turn 256
// into 0.
std::optional<uint8_t> number(std::string_view text, size_t count) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value >= count) {
        return std::nullopt;
    }
    return static_cast<uint8_t>(value);
}

// Only the whole text matches, and the first of two equal items wins.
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
    // A key counts if it gives a keystroke alone or with Shift, Ctrl or Alt. The probing stops at
    // the first that does, so no key is listed twice.
    for (unsigned key = 1; key <= 0xFF; ++key) {
        const auto physical = static_cast<PhysicalKey>(key);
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
    // The sort has to be stable to keep numeric order among equal counts: 0, then 1, 2, 4, 8, then
    // 3, 5, 6, 9, 10, 12, then 7, 11, 13, 14, and 15 last.
    std::stable_sort(combinations.begin(), combinations.end(), [](uint8_t a, uint8_t b) {
        return __builtin_popcount(a) < __builtin_popcount(b);
    });
    return combinations;
}

}  // namespace

// The sizes must be compared first: this form of std::equal reads as many characters from b as a
// has.
bool same_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

// Cuts blanks only, not tabs. The result points into the caller's text, which must outlive it.
std::string_view trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    // Without this a text with nothing but blanks would reach substr with npos, which throws.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The pointer leads into SETTINGS, so it stays valid for the whole run and can be compared by
// address to tell settings apart.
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
    static const std::vector<std::string> texts = item_texts(page_items(Page::color_style));
    return texts;
}

const std::vector<std::string>& word_processor_texts() {
    static const std::vector<std::string> texts = item_texts(page_items(Page::word_processor));
    return texts;
}

std::optional<uint8_t> parse_color_style(std::string_view value) {
    value = trimmed(value);
    const auto& items = color_style_texts();
    if (auto index = number(value, items.size())) return index;
    if (auto index = item_named(value, items)) return index;
    // "A" alone, or the text after "A: ".
    for (size_t i = 0; i < items.size(); ++i) {
        // For "A: white on blue", both "a" and "White on Blue" give 0. An item without a colon can
        // be chosen only by its number or whole text.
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
    // Keys are the outer loop and combinations the inner one, so presses_ is in key order with
    // each key's plainest press first. The lookups that take the first matching press depend on
    // this order.
    const std::vector<uint8_t> combinations = shift_combinations();
    for (PhysicalKey key : physical_keys()) {
        for (uint8_t flags : combinations) {
            const uint16_t word = emulated::enhanced_keystroke(key, flags);
            if (word != 0) presses_.push_back(Press{{key, flags}, scan_code_read_as(word)});
        }
    }
}

// Gives one verdict for each press, refused ones included, in the order given; callers that read
// front() rely on that. An empty list returns before a machine is made.
std::vector<HotKeyCatalogue::Verdict> HotKeyCatalogue::capture(
    const std::vector<KeyPress>& presses) {
    std::vector<Verdict> verdicts;
    if (presses.empty()) return verdicts;
    emulated::Machine machine;
    machine.run([&] {
        for (const KeyPress& press : presses) {
            Verdict verdict{.press = press, .accepted = false, .name = {}, .record = {}};
            // The page's capture runs only after a press the machine took. Otherwise the verdict
            // stays refused, with an empty name.
            if (machine.press(press.key, press.shift_flags)) {
                const HotKeyCapture capture = capture_page_key();
                verdict.accepted = capture.accepted;
                if (capture.accepted) {
                    // The prefix may be null, and a std::string must not be built from a null
                    // pointer.
                    verdict.name = std::string(capture.prefix ? capture.prefix : "") + capture.name;
                    verdict.record = capture.key;
                }
            }
            verdicts.push_back(std::move(verdict));
        }
    });
    return verdicts;
}

std::vector<KeyPress> HotKeyCatalogue::presses_reading_as(
    const std::vector<bool>& scan_codes) const {
    std::vector<KeyPress> presses;
    for (const Press& press : presses_) {
        // The list is indexed by a full byte without a bounds check, so it must have 256 entries.
        if (scan_codes[press.scan_code]) presses.push_back(press.press);
    }
    return presses;
}

// The same press is stored once, so repeated lookups give the same pointer. A deque's push_back
// leaves references to its elements valid, where a vector could move them.
const HotKeyCatalogue::Name* HotKeyCatalogue::keep(const Verdict& verdict) const {
    for (const Name& entry : found_) {
        if (entry.press.key == verdict.press.key &&
            entry.press.shift_flags == verdict.press.shift_flags)
            return &entry;
    }
    found_.push_back(Name{verdict.name, verdict.press, verdict.record});
    return &found_.back();
}

const std::vector<HotKeyCatalogue::Name>& HotKeyCatalogue::names() const {
    if (names_) return *names_;
    std::vector<KeyPress> every_press;
    for (const Press& press : presses_)
        every_press.push_back(press.press);
    names_.emplace();
    std::vector<std::string> seen;  // in lower case
    // Captures the whole keyboard, which is why find() and names_of() do not call this and capture
    // only what they need.
    for (const Verdict& verdict : capture(every_press)) {
        if (!verdict.accepted) continue;
        std::string lowered;
        for (char c : verdict.name)
            lowered += lower(c);
        // Several presses can give one name. The first one is kept, and names differing only in
        // case count as the same, as they do in find().
        if (std::find(seen.begin(), seen.end(), lowered) != seen.end()) continue;
        seen.push_back(std::move(lowered));
        names_->push_back(Name{verdict.name, verdict.press, verdict.record});
    }
    return *names_;
}

// A capture names a press by its table entry's name, with a prefix or
// without: only the presses read with the scan code of an entry whose name
// ends the name asked for can give it.
const HotKeyCatalogue::Name* HotKeyCatalogue::find(std::string_view name) const {
    const auto named = [&](const Name& entry) { return same_ignoring_case(entry.name, name); };
    // Once the full list exists it answers without another capture, for a name it lacks as well.
    if (names_) {
        const auto entry = std::find_if(names_->begin(), names_->end(), named);
        return entry == names_->end() ? nullptr : &*entry;
    }
    std::vector<bool> scan_codes(256, false);
    for (unsigned scan = 1; scan <= MAX_SCAN_CODE; ++scan) {
        const std::string_view entry_name = find_key_name(static_cast<uint8_t>(scan)).name;
        // Asked for "Alt-X", an entry named "X" is marked, and the capture settles the "Alt-"
        // part. The size test also keeps the subtraction from wrapping round when the entry's name
        // is the longer one.
        scan_codes[scan] =
            name.size() >= entry_name.size() &&
            same_ignoring_case(name.substr(name.size() - entry_name.size()), entry_name);
    }
    for (const Verdict& verdict : capture(presses_reading_as(scan_codes))) {
        // The marks may let in too much, as an entry named "1" also ends "Alt-F1", so the full
        // captured name decides.
        if (verdict.accepted && same_ignoring_case(verdict.name, name)) return keep(verdict);
    }
    return nullptr;
}

const HotKeyCatalogue::Name* HotKeyCatalogue::name_of(const HotKey& record) const {
    return names_of({record}).front();
}

// The name of the first press stored as the record: every press stored so
// is named alike, by its scan code and the shift key that makes it.
std::vector<const HotKeyCatalogue::Name*> HotKeyCatalogue::names_of(
    const std::vector<HotKey>& records) const {
    std::vector<bool> scan_codes(256, false);
    for (const HotKey& record : records)
        scan_codes[record.scan_code] = true;
    const std::vector<Verdict> verdicts = capture(presses_reading_as(scan_codes));
    std::vector<const Name*> named(records.size(), nullptr);
    // The result runs parallel to records: entry i belongs to record i and is null if no press
    // gives it.
    for (size_t i = 0; i < records.size(); ++i) {
        for (const Verdict& verdict : verdicts) {
            // The character code is left out of the match, so a record that differs only there
            // still gets a name.
            if (verdict.accepted && verdict.record.shift_mask == records[i].shift_mask &&
                verdict.record.scan_code == records[i].scan_code) {
                named[i] = keep(verdict);
                break;
            }
        }
    }
    return named;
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
    // Rounds go on until one strips nothing, which allows any order. For "Alt-Ctrl-D" the first
    // round takes "Alt-", the second "Ctrl-", and the third finds only "D" and ends the loop.
    for (bool more = true; more;) {
        more = false;
        for (const Modifier& modifier : MODIFIERS) {
            // The size must be strictly greater, so that something is left to name the key:
            // "Ctrl-" alone is not stripped, while "Ctrl--" leaves "-".
            if (name.size() > modifier.prefix.size() &&
                starts_with_ignoring_case(name, modifier.prefix)) {
                flags |= modifier.flag;
                name.remove_prefix(modifier.prefix.size());
                more = true;
            }
        }
    }
    // The keys by the table's name of what they give alone, a Shift-only
    // key (keypad 5) without its "Shift-".
    if (key_names_.empty()) {
        // Filled by the first call and kept for later ones.
        for (PhysicalKey key : physical_keys()) {
            const uint16_t word = emulated::enhanced_keystroke(key, 0);
            const KeyNameLookup entry = find_key_name(static_cast<uint8_t>(word >> 8));
            if (!entry.found || std::string_view(entry.name) == " ") continue;
            std::string_view key_name = entry.name;
            // The loop above has already taken "Shift-" off the name asked for, so these 6
            // characters must go here too, or the two would never meet.
            if (entry.modifier_rule == RULE_ONE_SHIFT && key_name.starts_with("Shift-"))
                key_name.remove_prefix(6);
            const bool known =
                std::any_of(key_names_.begin(), key_names_.end(), [&](const auto& known_key) {
                    return same_ignoring_case(known_key.first, key_name);
                });
            // The first key of a name is kept, so a main block or keypad key goes before a grey
            // key of the same name.
            if (!known) key_names_.emplace_back(std::string(key_name), key);
        }
    }
    for (const auto& [key_name, key] : key_names_) {
        if (same_ignoring_case(key_name, name)) return KeyPress{key, flags};
    }
    return std::nullopt;
}

// Meant for a name that find() does not know: if the page accepts the press after all, it does so
// under another name, which the message then gives. This runs a capture, so it must not be called
// during another program run.
std::string HotKeyCatalogue::refusal(std::string_view name, KeyPress press) const {
    const std::vector<Verdict> verdicts = capture({press});
    if (verdicts.front().accepted)
        return "the page takes " + std::string(name) + " as " + verdicts.front().name +
               ": ask for that";
    return "the page refuses " + std::string(name) + " as a hot key";
}

// One catalogue for the whole process, made at the first call, so that its caches serve every
// caller.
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
    // The first key, alone or with Shift, that types each character.
    static const std::array<std::optional<KeyPress>, 128> presses = [] {
        std::array<std::optional<KeyPress>, 128> found{};
        for (PhysicalKey key : physical_keys()) {
            for (uint8_t flags : {uint8_t{0}, FLAG_LEFT_SHIFT}) {
                const uint16_t word = emulated::enhanced_keystroke(key, flags);
                const uint8_t typed = static_cast<uint8_t>(word & 0xFF);
                // The first press to give a character keeps its place. Character codes from 128 up
                // are skipped because the table ends there.
                if (word != 0 && typed < found.size() && (word >> 8) != 0 && !found[typed])
                    found[typed] = KeyPress{key, flags};
            }
        }
        return found;
    }();
    // The test at the top leaves only 20h to 7Eh, so the index stays inside the table. A character
    // no key types gives an empty entry.
    return presses[static_cast<uint8_t>(character)];
}

}  // namespace settings
