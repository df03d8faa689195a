// The hot-key catalogue captures only the presses a lookup needs: what it
// finds must be what capturing every press of the keyboard gives.
#include "settings/catalogue.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

using settings::HotKeyCatalogue;

std::string lower_case(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

TEST(HotKeyCatalogue, LookupsOfAFewPressesAgreeWithTheWholeKeyboard) {
    const HotKeyCatalogue whole;
    const std::vector<HotKeyCatalogue::Name>& names = whole.names();
    ASSERT_GT(names.size(), 100u);

    const HotKeyCatalogue lazy;  // never asked for every name
    for (const HotKeyCatalogue::Name& expected : names) {
        for (const std::string& asked : {expected.name, lower_case(expected.name)}) {
            const HotKeyCatalogue::Name* found = lazy.find(asked);
            ASSERT_NE(found, nullptr) << asked;
            EXPECT_EQ(found->name, expected.name) << asked;
            EXPECT_EQ(found->press.key, expected.press.key) << asked;
            EXPECT_EQ(found->press.shift_flags, expected.press.shift_flags) << asked;
            EXPECT_EQ(found->record.char_code, expected.record.char_code) << asked;
        }
        // The name of a stored record leaves its character code aside.
        HotKey stored = expected.record;
        stored.char_code ^= 0x40;
        for (const HotKeyCatalogue* catalogue : {&whole, &lazy}) {
            const HotKeyCatalogue::Name* named = catalogue->name_of(stored);
            ASSERT_NE(named, nullptr) << expected.name;
            EXPECT_EQ(named->name, expected.name);
            EXPECT_EQ(named->record.char_code, expected.record.char_code) << expected.name;
        }
    }
    const std::vector<HotKey> given_by_no_press = {
        {0x10, 0x20, 0x00},  // Insert is no shift key
        {0x08, 0x01, 0x00},  // Alt-Escape: refused
        {0x04, 0x00, 0x00},  // scan code 0
        {0x01, 0x20, 0x00},  // Shift with D is no hot key
        {0x08, 0x5E, 0x00},  // Ctrl-F1's scan code comes with Ctrl only
    };
    for (const HotKey& record : given_by_no_press)
        EXPECT_EQ(lazy.name_of(record), nullptr) << int{record.scan_code};
    for (const char* name : {"Alt-pad-minus", "Shift-D", "D", "Ctrl-Alt-D", "Alt-"})
        EXPECT_EQ(lazy.find(name), nullptr) << name;
}

}  // namespace
