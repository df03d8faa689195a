// Keys a host takes from a person on their way into the BIOS buffer: what a
// typed character becomes, and the rules of the type-ahead.
#include "pc/emulated/typing.h"

#include <gtest/gtest.h>

#include "pc/emulated/host.h"
#include "pc/emulated/keys.h"
#include "pc/emulated/machine.h"
#include "pc/pc.h"

namespace {

using namespace emulated;

// Builds the expected key. The character field is left at its default, so a typed_key that also
// filled it in would fail the comparison.
HostKey press(PhysicalKey key, uint8_t flags = 0) {
    return HostKey{.kind = HostKey::Kind::key, .key = key, .shift_flags = flags};
}

TEST(TypedKey, TheUsKeyWithTheShiftItNeedsTheSideOfAShiftHeldKept) {
    struct Case {
        char32_t typed;
        uint8_t held;
        HostKey wanted;
    };
    // A needed Shift that is not held is added as the left one, while a held right Shift stays the
    // right one. With Caps Lock on, a small 'a' needs Shift, since the key alone would give 'A'. A
    // character without a US key travels as its code page 437 byte, 82h for U+00E9, or as 0 where
    // that page has none.
    const Case cases[] = {
        {U'a', 0, press(keys::A)},
        {U'A', 0, press(keys::A, FLAG_LEFT_SHIFT)},
        {U'A', FLAG_RIGHT_SHIFT, press(keys::A, FLAG_RIGHT_SHIFT)},
        // A layout's Shift that makes a character a US key types unshifted.
        {U'.', FLAG_LEFT_SHIFT, press(keys::PERIOD)},
        {U':', FLAG_RIGHT_SHIFT, press(keys::SEMICOLON, FLAG_RIGHT_SHIFT)},
        // Caps Lock turns the case of letters only.
        {U'a', FLAG_CAPS_LOCK, press(keys::A, FLAG_CAPS_LOCK | FLAG_LEFT_SHIFT)},
        {U'1', FLAG_CAPS_LOCK, press(keys::N1, FLAG_CAPS_LOCK)},
        // AltGr (Ctrl with Alt) made the character: neither reaches the PC.
        {U'\\', FLAG_CTRL | FLAG_ALT, press(keys::BACKSLASH)},
        {U'\u00E9',
         FLAG_LEFT_SHIFT,
         {.kind = HostKey::Kind::character, .shift_flags = FLAG_LEFT_SHIFT, .character = 0x82}},
        {U'\u20AC', 0, {.kind = HostKey::Kind::character, .character = 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(typed_key(c.typed, c.held), c.wanted) << "U+" << std::hex << uint32_t{c.typed};
    }
}

class TypeAheadTest : public ::testing::Test {
protected:
    Machine machine;
    TypeAhead type_ahead;
};

TEST_F(TypeAheadTest, TheProgramWaitingGetsOneKeystrokeTheRestWaitTheirTurn) {
    type_ahead.push({.kind = HostKey::Kind::shift_change, .shift_flags = FLAG_RIGHT_SHIFT});
    type_ahead.push(press(keys::F1, FLAG_RIGHT_SHIFT));
    type_ahead.push(press(keys::ESC));
    // The shift change makes no keystroke, so delivery goes on to F1 and stops there, with Esc
    // still waiting.
    EXPECT_TRUE(type_ahead.deliver(machine, Delivery::one_key));
    EXPECT_EQ(machine.queued_keys(), 1u);
    // The high byte is the scan code and the low byte the character. Shifted F1 has no character,
    // so it reads 54h and 00h.
    EXPECT_EQ(pc::bios_read_key(), 0x5400);  // Shift-F1
    EXPECT_FALSE(type_ahead.empty());
    EXPECT_TRUE(type_ahead.deliver(machine, Delivery::one_key));
    EXPECT_EQ(pc::bios_read_key(), 0x011B);
    EXPECT_TRUE(type_ahead.empty());
}

TEST_F(TypeAheadTest, ABusyProgramsBufferTakesFifteenKeystrokesTheRestAreLost) {
    // Of the 20 keys, 15 fit the BIOS buffer. The other five are dropped and not held back, which
    // is why the type-ahead is empty afterwards.
    for (int i = 0; i < 20; ++i)
        type_ahead.push(press(keys::A));
    EXPECT_TRUE(type_ahead.deliver(machine, Delivery::all_keys));
    EXPECT_EQ(machine.queued_keys(), TYPE_AHEAD_CAPACITY);
    EXPECT_TRUE(type_ahead.empty());
}

TEST_F(TypeAheadTest, AFlushThrowsKeysAwayButTheShiftKeysHeldStillCount) {
    type_ahead.push(press(keys::A));
    type_ahead.push({.kind = HostKey::Kind::shift_change, .shift_flags = FLAG_LEFT_SHIFT});
    type_ahead.push(press(keys::B, FLAG_LEFT_SHIFT));
    // The result counts the two keys but not the shift change between them, which still reaches
    // the machine's shift flags.
    EXPECT_EQ(type_ahead.discard(machine), 2u);
    EXPECT_EQ(machine.queued_keys(), 0u);
    EXPECT_EQ(pc::bios_shift_flags() & 0x0F, FLAG_LEFT_SHIFT);
    EXPECT_TRUE(type_ahead.empty());
}

TEST_F(TypeAheadTest, AKeyThatGivesNoKeystrokeDoesNotCountAsTheOneKey) {
    // Caps Lock puts nothing in the buffer, so the same delivery goes on to Enter, read back as
    // 1C0Dh.
    type_ahead.push(press(keys::CAPS_LOCK));
    type_ahead.push(press(keys::ENTER));
    EXPECT_TRUE(type_ahead.deliver(machine, Delivery::one_key));
    EXPECT_EQ(machine.queued_keys(), 1u);
    EXPECT_EQ(pc::bios_read_key(), 0x1C0D);
}

}  // namespace
