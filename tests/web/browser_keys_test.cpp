// The page's keyboard events as PC keys: the sides of the modifier keys, the
// user's layout, AltGr, the keypad, and keys that type nothing.
#include "web/browser_keys.h"

#include <gtest/gtest.h>

#include <vector>

#include "pc/emulated/keys.h"

namespace {

using namespace emulated;
using web::BrowserEvent;
using web::BrowserKeyboard;

// Fields not named keep their defaults, and the tests compare whole HostKeys, so an unexpected
// flag or character makes a comparison fail.
HostKey press(PhysicalKey key, uint8_t flags = 0) {
    return HostKey{.kind = HostKey::Kind::key, .key = key, .shift_flags = flags};
}
// A change of the modifiers alone. The flags are the complete state after the change, so 0 means
// that none is held.
HostKey shift_change(uint8_t flags) {
    return HostKey{.kind = HostKey::Kind::shift_change, .shift_flags = flags};
}

// The keys a run of events gives, in order.
std::vector<HostKey> take_all(const std::vector<BrowserEvent>& events) {
    // One keyboard takes the whole run because it remembers modifiers between events; a new one
    // for each event would lose which Shift is down.
    BrowserKeyboard keyboard;
    std::vector<HostKey> keys;
    for (const BrowserEvent& event : events) {
        // Events that give no key are left out, so an unwanted or a missing key shows as a list of
        // different length.
        if (std::optional<HostKey> key = keyboard.take(event)) keys.push_back(*key);
    }
    return keys;
}

// The events for F1 and F2 say merely that a Shift is down. Which one must be remembered from the
// code of the Shift event before them, and the release in between has to clear it, or F2 would
// carry the right Shift's flag.
TEST(BrowserKeys, LeftAndRightShiftAreToldApart) {
    EXPECT_EQ(
        take_all({
            {.code = "ShiftRight", .key = "Shift", .shift = true},
            {.code = "F1", .key = "F1", .shift = true},
            {.press = false, .code = "ShiftRight", .key = "Shift"},
            {.code = "ShiftLeft", .key = "Shift", .shift = true},
            {.code = "F2", .key = "F2", .shift = true},
        }),
        (std::vector<HostKey>{shift_change(FLAG_RIGHT_SHIFT), press(keys::F1, FLAG_RIGHT_SHIFT),
                              shift_change(0), shift_change(FLAG_LEFT_SHIFT),
                              press(keys::F2, FLAG_LEFT_SHIFT)}));
}

TEST(BrowserKeys, AModifierLetGoUnseenDoesNotStick) {
    // The release happened in another window: the next event says no Shift.
    EXPECT_EQ(take_all({{.code = "ShiftRight", .key = "Shift", .shift = true},
                        {.code = "F3", .key = "F3"}}),
              (std::vector<HostKey>{shift_change(FLAG_RIGHT_SHIFT), press(keys::F3)}));
    // Shift reported with no Shift key seen counts as the left one.
    EXPECT_EQ(take_all({{.code = "F4", .key = "F4", .shift = true}}),
              (std::vector<HostKey>{press(keys::F4, FLAG_LEFT_SHIFT)}));
}

// What counts is mostly the character the layout produced, turned into the US key and Shift state
// that type it. So Period with ":" becomes Shift with the semicolon key, and AltGr with Q becomes
// Shift-2, its Ctrl and Alt dropped.
TEST(BrowserKeys, KeysAsTheUsersLayoutMadeThem) {
    struct Case {
        const char* what;
        BrowserEvent event;
        // No value means that the event must give no key at all.
        std::optional<HostKey> wanted;
    };
    // Some cases do not follow the character. French Alt with "&" goes by the code Digit1, since
    // "&" would lead to Shift-7 on a US keyboard. Keypad 1 is told from the top-row 1 by its code.
    // With Caps Lock on, "A" gets the Caps Lock flag and no Shift. The accented letter has no US
    // key and is passed as a character, 0x82 in code page 437.
    const Case cases[] = {
        {"US a", {.code = "KeyA", .key = "a"}, press(keys::A)},
        {"US Shift-1",
         {.code = "Digit1", .key = "!", .shift = true},
         press(keys::N1, FLAG_LEFT_SHIFT)},
        {"German Shift with the key marked . types :",
         {.code = "Period", .key = ":", .shift = true},
         press(keys::SEMICOLON, FLAG_LEFT_SHIFT)},
        {"German z on the US Y key", {.code = "KeyY", .key = "z"}, press(keys::Z)},
        {"German AltGr with Q types @",
         {.code = "KeyQ", .key = "@", .ctrl = true, .alt = true, .alt_graph = true},
         press(keys::N2, FLAG_LEFT_SHIFT)},
        {"French \u00E9 has no US key",
         {.code = "Digit2", .key = "\u00E9"},
         HostKey{.kind = HostKey::Kind::character, .character = 0x82}},
        {"French Ctrl with the key marked A is Ctrl-A",
         {.code = "KeyQ", .key = "a", .ctrl = true},
         press(keys::A, FLAG_CTRL)},
        {"French Alt with the top-row key marked 1 is Alt-1",
         {.code = "Digit1", .key = "&", .alt = true},
         press(keys::N1, FLAG_ALT)},
        {"Enter", {.code = "Enter", .key = "Enter"}, press(keys::ENTER)},
        {"keypad 1 with Num Lock on",
         {.code = "Numpad1", .key = "1", .num_lock = true},
         press(keys::PAD_1, FLAG_NUM_LOCK)},
        {"the grey End", {.code = "End", .key = "End"}, press(keys::END)},
        {"Caps Lock on: a types A",
         {.code = "KeyA", .key = "A", .caps_lock = true},
         press(keys::A, FLAG_CAPS_LOCK)},
        {"a dead key types nothing yet", {.code = "BracketLeft", .key = "Dead"}, std::nullopt},
        {"a key no PC has", {.code = "AudioVolumeUp", .key = "AudioVolumeUp"}, std::nullopt},
        {"the release of a key", {.press = false, .code = "KeyA", .key = "a"}, std::nullopt},
    };
    for (const Case& c : cases) {
        // A new keyboard for each case, so that no modifier state is carried into the next one.
        BrowserKeyboard keyboard;
        EXPECT_EQ(keyboard.take(c.event), c.wanted) << c.what;
    }
}

// The first run has three events and gives two keys: AltGr itself reports no change of the
// modifiers. The euro sign is not in code page 437 and arrives as character 0, and F5 has no Alt
// flag although AltGr is still down. In the second run the same physical key reports itself as Alt
// and sets the flag.
TEST(BrowserKeys, AltGrIsNoAltForTheKeysAfterIt) {
    EXPECT_EQ(take_all({{.code = "AltRight", .key = "AltGraph", .alt_graph = true},
                        {.code = "KeyE", .key = "\u20AC", .alt_graph = true},
                        {.code = "F5", .key = "F5", .alt_graph = true}}),
              (std::vector<HostKey>{HostKey{.kind = HostKey::Kind::character, .character = 0},
                                    press(keys::F5)}));
    // Without a layout's AltGr the right Alt is Alt.
    EXPECT_EQ(take_all({{.code = "AltRight", .key = "Alt", .alt = true},
                        {.code = "KeyX", .key = "x", .alt = true}}),
              (std::vector<HostKey>{shift_change(FLAG_ALT), press(keys::X, FLAG_ALT)}));
}

TEST(BrowserKeys, EveryKeyOfTheKeyboardHasItsCode) {
    // A sample from each block: without its code a hot key could not be pressed.
    const std::pair<const char*, PhysicalKey> codes[] = {
        {"Escape", keys::ESC},
        {"F11", keys::F11},
        {"F12", keys::F12},
        {"NumpadEnter", keys::PAD_ENTER},
        {"NumpadDivide", keys::PAD_SLASH},
        {"ControlRight", keys::RIGHT_CTRL},
        {"IntlBackslash", keys::ISO_BACKSLASH},
        {"PageDown", keys::PAGE_DOWN},
        {"Insert", keys::INSERT},
        {"Backquote", keys::GRAVE},
    };
    // An unknown code gives no value, which equals none of the keys, so a missing entry fails here
    // and is named by its code.
    for (const auto& [code, key] : codes)
        EXPECT_EQ(web::physical_key(code), key) << code;
    // A code without a PC key must give no value and not some default key, which a program would
    // take for real typing.
    EXPECT_EQ(web::physical_key("MetaLeft"), std::nullopt);
}

}  // namespace
