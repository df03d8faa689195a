// Key input: the folding of enhanced-keyboard codes, the two BIOS read
// services, the shift state and the type-ahead flush.
#include "keyboard/key_input.h"

#include <gtest/gtest.h>

#include <vector>

#include "harness/harness.h"

namespace {

using harness::Ending;
using harness::TestPc;
namespace keys = harness::keys;

// The low byte is the character and the high byte the scan code. A low byte of E0h with a nonzero
// scan code is cleared, so 47E0h becomes 4700h, while 00E0h has no scan code and stays. A high
// byte of E0h is replaced only for the two keypad codes 0Dh and 2Fh; E00Ah passes unchanged.
TEST(FoldEnhancedKey, Table) {
    struct Case {
        const char* name;
        KeyCode in;
        KeyCode out;
    };
    // clang-format off
    const Case cases[] = {
        // name                          in       out
        {"grey Home",                    0x47E0,  0x4700},
        {"keypad Home",                  0x4700,  0x4700},
        {"grey Delete",                  0x53E0,  0x5300},
        {"grey Up with Ctrl",            0x8DE0,  0x8D00},
        {"Alt + keypad 224",             0x00E0,  0x00E0},  // a real character
        {"keypad Enter",                 0xE00D,  0x1C0D},
        {"keypad slash",                 0xE02F,  0x352F},
        {"Ctrl + keypad Enter",          0xE00A,  0xE00A},
        {"Alt + keypad Enter",           0xA600,  0xA600},
        {"scan E0h, character E0h",      0xE0E0,  0xE000},  // the character goes first
        {"Enter",                        0x1C0D,  0x1C0D},
        {"Esc",                          0x011B,  0x011B},
        {"F11",                          0x8500,  0x8500},
        {"a",                            0x1E61,  0x1E61},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(fold_enhanced_key(c.in), c.out) << c.name;
    }
}

// Reads `count` keys with the given service; returns what read_key gave.
std::vector<KeyCode> read_keys(TestPc& pc, uint8_t service, int count) {
    std::vector<KeyCode> got;
    // The service is chosen inside the run because the variable is expected to be back at 0 when a
    // run starts.
    const harness::RunResult result = pc.run([&] {
        enhanced_keyboard = service;
        for (int i = 0; i < count; ++i)
            got.push_back(read_key());
    });
    // EXPECT, not ASSERT: the fatal macros return without a value and do not compile in a function
    // that returns a vector.
    EXPECT_EQ(result.ending, Ending::returned);
    return got;
}

TEST(ReadKey, EnhancedServiceFoldsTheGreyKeys) {
    TestPc pc;
    pc.key(keys::HOME)
        .key(keys::PAD_7)
        .key(keys::PAD_ENTER)
        .key(keys::PAD_SLASH)
        .key(keys::PAD_ENTER, harness::FLAG_CTRL)
        .code(0x00E0)
        .key(keys::F11)
        .key(keys::F12, harness::FLAG_LEFT_SHIFT);
    // One entry per keystroke, in order. Grey Home and keypad 7 must give the same 4700h, while
    // keypad Enter folds to 1C0Dh only without Ctrl.
    const std::vector<KeyCode> expected = {0x4700, 0x4700, 0x1C0D, 0x352F,
                                           0xE00A, 0x00E0, 0x8500, 0x8800};
    EXPECT_EQ(read_keys(pc, 1, 8), expected);
}

TEST(ReadKey, StandardServiceNeverDeliversF11OrF12) {
    TestPc pc;
    pc.key(keys::F11)
        .key(keys::F12, harness::FLAG_CTRL)
        .key(keys::F11, harness::FLAG_ALT)
        .key(keys::F12, harness::FLAG_RIGHT_SHIFT)
        .key(keys::ESC)
        .key(keys::HOME)
        .key(keys::PAD_ENTER);
    // Any value but 1 picks the standard service.
    const std::vector<KeyCode> expected = {KEY_ESCAPE, KEY_HOME, 0x1C0D};
    // Seven keystrokes are scripted but three are read: the four F11 and F12 strokes must be
    // passed over, whatever shift key is held. One that got through would shift the whole list.
    EXPECT_EQ(read_keys(pc, 2, 3), expected);
}

TEST(ReadKey, EnhancedKeyboardIsOffAtLoadAndDetectedFromTheBiosFlag) {
    // The order matters: the pass with the keyboard present leaves the variable at 1, so the
    // second pass also shows that a new run starts from 0 again.
    for (bool present : {true, false}) {
        SCOPED_TRACE(present);
        emulated::Settings settings;
        settings.enhanced_keyboard = present;
        TestPc pc(settings);
        // EEh is neither 0 nor 1, so a value the run never stored fails the checks below.
        uint8_t at_load = 0xEE;
        uint8_t detected = 0xEE;
        pc.run([&] {
            at_load = enhanced_keyboard;
            detect_enhanced_keyboard();
            detected = enhanced_keyboard;
        });
        EXPECT_EQ(at_load, 0);
        EXPECT_EQ(detected, present ? 1 : 0);
    }
}

TEST(ReadShiftState, SplitsShiftKeysFromToggles) {
    struct Case {
        uint8_t flags;
        uint8_t shift_keys;
        uint8_t toggles;
    };
    // clang-format off
    const Case cases[] = {
        // flags held                       shift keys  toggles
        {0x04,                              0x04,       0x00},  // Ctrl
        {0x04 | 0x40,                       0x04,       0x40},  // Ctrl, Caps Lock on
        {0x04 | 0xF0,                       0x04,       0xF0},  // Ctrl, every lock on
        {0x06 | 0x20,                       0x06,       0x20},  // Ctrl and left Shift
        {0x03,                              0x03,       0x00},  // both Shift keys
        {0x08 | 0x80,                       0x08,       0x80},  // Alt, Insert on
        {0x00,                              0x00,       0x00},
    };
    // clang-format on
    for (const Case& c : cases) {
        // The cast to int prints a number; a uint8_t would be streamed as a character.
        SCOPED_TRACE(::testing::Message() << std::hex << int{c.flags});
        TestPc pc;
        // The key code is the same in each case; only the flags sent with it vary. For 26h the low
        // four bits give shift keys 06h and the high four give toggles 20h.
        pc.code(0x1E01, c.flags);
        ShiftState state{0xEE, 0xEE};
        pc.run([&] {
            enhanced_keyboard = 1;
            // The key is read first so that the state is taken with that keystroke's flags in
            // force.
            read_key();
            state = read_shift_state();
        });
        EXPECT_EQ(state.shift_keys, c.shift_keys);
        EXPECT_EQ(state.toggles, c.toggles);
    }
}

TEST(FlushKeyboard, EmptiesTheTypeAheadAndReadsNothing) {
    TestPc pc;
    // Three keys wait together and Esc is a later step of the script. The first read takes one, so
    // the flush has two left to drop.
    pc.type_ahead({{0x1E61, 0}, {0x3062, 0}, {0x2E63, 0}}).key(keys::ESC);
    KeyCode first = 0;
    KeyCode after_flush = 0;
    size_t left_after_flush = 99;
    const harness::RunResult result = pc.run([&] {
        first = read_key();
        flush_keyboard();
        // Counted before the next read, which is what brings in Esc.
        left_after_flush = pc.machine().queued_keys();
        after_flush = read_key();
    });
    EXPECT_EQ(result.ending, Ending::returned);
    EXPECT_EQ(first, 0x1E61);
    EXPECT_EQ(left_after_flush, 0u);
    EXPECT_EQ(after_flush, KEY_ESCAPE);  // the next key typed, not one flushed
    // Nothing left in the script shows that Esc was delivered and not flushed with the others.
    EXPECT_EQ(pc.steps_left(), 0u);
}

}  // namespace
