// The keyboard BIOS of the emulated PC: the words of both read services for
// the key combinations the program cares about, and the shift flags.
#include "pc/emulated/keyboard.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "pc/emulated/keys.h"
#include "pc/emulated/machine.h"
#include "pc/pc.h"

namespace {

using namespace emulated;

constexpr uint8_t SHIFT = FLAG_LEFT_SHIFT;
constexpr uint8_t CTRL = FLAG_CTRL;
constexpr uint8_t ALT = FLAG_ALT;
// No row expects a word of 0 from either service, so 0 is free to mark the keys that the standard
// service drops.
constexpr uint16_t DROPPED = 0;  // the standard service never returns the key

// One press and the word that each of the two read services must give for it. The flags include
// lock states as well as held keys, since both change the word.
struct KeyCase {
    const char* name;
    PhysicalKey key;
    uint8_t flags;
    uint16_t enhanced;  // INT 16h 10h
    uint16_t standard;  // INT 16h 00h
};

// Words are compared as text so that a failure prints them in the form the table and the BIOS
// listings use, such as 011Bh.
std::string hex(uint16_t word) {
    // Four digits, the "h" and the closing zero take six of the eight bytes.
    char text[8];
    std::snprintf(text, sizeof text, "%04Xh", word);
    return text;
}

// clang-format off
const KeyCase KEY_CASES[] = {
//   name                     key                   flags          10h     00h
    {"Alt-D",                 keys::D,              ALT,           0x2000, 0x2000},
    {"Ctrl-D",                keys::D,              CTRL,          0x2004, 0x2004},
    {"Ctrl-Alt-D",            keys::D,              CTRL | ALT,    0x2000, 0x2000},
    {"Shift-Ctrl-D",          keys::D,              SHIFT | CTRL,  0x2004, 0x2004},
    {"d",                     keys::D,              0,             0x2064, 0x2064},
    {"Shift-D",               keys::D,              SHIFT,         0x2044, 0x2044},
    {"right Shift-D",         keys::D,              FLAG_RIGHT_SHIFT, 0x2044, 0x2044},
    {"Shift-F1",              keys::F1,             SHIFT,         0x5400, 0x5400},
    {"Ctrl-F1",               keys::F1,             CTRL,          0x5E00, 0x5E00},
    {"Alt-F10",               keys::F10,            ALT,           0x7100, 0x7100},
    {"Alt-1",                 keys::N1,             ALT,           0x7800, 0x7800},
    {"F11",                   keys::F11,            0,             0x8500, DROPPED},
    {"F12",                   keys::F12,            0,             0x8600, DROPPED},
    {"Shift-F11",             keys::F11,            SHIFT,         0x8700, DROPPED},
    {"Shift-F12",             keys::F12,            SHIFT,         0x8800, DROPPED},
    {"Ctrl-F11",              keys::F11,            CTRL,          0x8900, DROPPED},
    {"Ctrl-F12",              keys::F12,            CTRL,          0x8A00, DROPPED},
    {"Alt-F11",               keys::F11,            ALT,           0x8B00, DROPPED},
    {"Alt-F12",               keys::F12,            ALT,           0x8C00, DROPPED},
    {"Ctrl-Space",            keys::SPACE,          CTRL,          0x3920, 0x3920},
    {"Alt-Space",             keys::SPACE,          ALT,           0x3920, 0x3920},
    {"Ctrl-[",                keys::LEFT_BRACKET,   CTRL,          0x1A1B, 0x1A1B},
    {"Ctrl-M",                keys::M,              CTRL,          0x320D, 0x320D},
    {"Ctrl-H",                keys::H,              CTRL,          0x2308, 0x2308},
    {"Backspace",             keys::BACKSPACE,      0,             0x0E08, 0x0E08},
    {"Escape",                keys::ESC,            0,             0x011B, 0x011B},
    {"Alt-Escape",            keys::ESC,            ALT,           0x0100, DROPPED},
    {"Alt-keypad -",          keys::PAD_MINUS,      ALT,           0x4A00, DROPPED},
    {"keypad -",              keys::PAD_MINUS,      0,             0x4A2D, 0x4A2D},
    {"Ctrl-keypad 4",         keys::PAD_4,          CTRL,          0x7300, 0x7300},
    {"Ctrl-grey Left",        keys::LEFT,           CTRL,          0x73E0, 0x7300},
    {"grey Home",             keys::HOME,           0,             0x47E0, 0x4700},
    {"keypad Home",           keys::PAD_7,          0,             0x4700, 0x4700},
    {"Shift-grey Up",         keys::UP,             SHIFT,         0x48E0, 0x4800},
    {"Alt-grey Up",           keys::UP,             ALT,           0x9800, DROPPED},
    {"Ctrl-grey Up",          keys::UP,             CTRL,          0x8DE0, DROPPED},
    {"keypad Enter",          keys::PAD_ENTER,      0,             0xE00D, 0x1C0D},
    {"Ctrl-keypad Enter",     keys::PAD_ENTER,      CTRL,          0xE00A, 0x1C0A},
    {"keypad /",              keys::PAD_SLASH,      0,             0xE02F, 0x352F},
    {"Enter",                 keys::ENTER,          0,             0x1C0D, 0x1C0D},
    {"Shift-Tab",             keys::TAB,            SHIFT,         0x0F00, 0x0F00},
    {"Ctrl-Tab",              keys::TAB,            CTRL,          0x9400, DROPPED},
    {"keypad 5",              keys::PAD_5,          0,             0x4C00, DROPPED},
    {"Shift-keypad 5",        keys::PAD_5,          SHIFT,         0x4C35, 0x4C35},
    {"Num Lock keypad 5",     keys::PAD_5,          FLAG_NUM_LOCK, 0x4C35, 0x4C35},
    {"Num Lock keypad 8",     keys::PAD_8,          FLAG_NUM_LOCK, 0x4838, 0x4838},
    {"Num Lock Shift-keypad 8", keys::PAD_8,        FLAG_NUM_LOCK | SHIFT, 0x4800, 0x4800},
    {"Num Lock grey Up",      keys::UP,             FLAG_NUM_LOCK, 0x48E0, 0x4800},
    {"Caps Lock d",           keys::D,              FLAG_CAPS_LOCK, 0x2044, 0x2044},
    {"Caps Lock Shift-D",     keys::D,              FLAG_CAPS_LOCK | SHIFT, 0x2064, 0x2064},
    {"Caps Lock 1",           keys::N1,             FLAG_CAPS_LOCK, 0x0231, 0x0231},
    {"Caps Lock Ctrl-D",      keys::D,              FLAG_CAPS_LOCK | CTRL, 0x2004, 0x2004},
};
// clang-format on

// Each key alone, then a plain "a" behind it, so that a key the standard
// service throws away shows as the "a" it takes next.
TEST(KeyboardBios, BothServicesDeliverTheBiosWords) {
    constexpr uint16_t MARKER = 0x1E61;
    for (const KeyCase& c : KEY_CASES) {
        SCOPED_TRACE(c.name);
        // A new machine for each row starts with an empty buffer and no flags from the row before.
        Machine machine;
        ASSERT_TRUE(machine.press(c.key, c.flags));
        machine.press(keys::A, 0);
        EXPECT_EQ(hex(pc::bios_read_enhanced_key()), hex(c.enhanced));
        // Finding the marker directly behind the word shows that the press queued exactly one
        // keystroke.
        EXPECT_EQ(hex(pc::bios_read_enhanced_key()), hex(MARKER));

        ASSERT_TRUE(machine.press(c.key, c.flags));
        machine.press(keys::A, 0);
        // For F11 the service throws 8500h away and returns the 1E61h behind it. For a key it
        // keeps, such as Escape, it returns that key's own word.
        EXPECT_EQ(hex(pc::bios_read_key()), hex(c.standard == DROPPED ? MARKER : c.standard));
        // The count confirms it: a dropped key took the marker's read, so nothing is left, while
        // after a kept one the marker is still queued.
        EXPECT_EQ(machine.queued_keys(), c.standard == DROPPED ? 0u : 1u);
    }
}

TEST(KeyboardBios, CombinationsWithoutAKeystrokeQueueNothing) {
    struct Case {
        const char* name;
        PhysicalKey key;
        uint8_t flags;
    };
    // Modifier and lock keys, combinations for which the BIOS has no word, and a code that belongs
    // to no key. press() must answer false to each of them.
    const Case cases[] = {
        {"left Shift", keys::LEFT_SHIFT, SHIFT},
        {"Ctrl", keys::LEFT_CTRL, CTRL},
        {"right Alt", keys::RIGHT_ALT, ALT},
        {"Caps Lock", keys::CAPS_LOCK, 0},
        {"Ctrl-1", keys::N1, CTRL},
        {"Alt-keypad 7", keys::PAD_7, ALT},
        {"Print Screen", keys::PRINT_SCREEN, 0},
        {"not a key", 0x7F, 0},
    };
    // One machine serves all the rows, so a keystroke queued by mistake would show in the count at
    // once.
    Machine machine;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(machine.press(c.key, c.flags));
        EXPECT_EQ(machine.queued_keys(), 0u);
    }
}

// Every F11 and F12 combination is invisible to the standard service, however
// many are typed ahead of a real key.
TEST(KeyboardBios, StandardServiceNeverReturnsF11OrF12) {
    Machine machine;
    for (PhysicalKey key : {keys::F11, keys::F12}) {
        // Two keys with six combinations make twelve keystrokes. They fit the buffer of 15 and
        // leave room for F10, so no press is lost for lack of space.
        for (int flags :
             {0, 0x02, 0x04, 0x08, 0x06, 0x0C}) {  // alone, Shift, Ctrl, Alt, both pairs
            ASSERT_TRUE(machine.press(key, static_cast<uint8_t>(flags)));
        }
    }
    machine.press(keys::F10, 0);
    // This single read has to throw away twelve words before it reaches F10, so the service must
    // loop and not just skip one.
    EXPECT_EQ(hex(pc::bios_read_key()), hex(0x4400));
    EXPECT_EQ(machine.queued_keys(), 0u);
}

// A word that some key gives the standard service must not be thrown away by
// it as enhanced-only: that would make the table contradict itself.
TEST(KeyboardBios, NoStandardWordIsTakenForAnEnhancedOne) {
    // The counter is an int because a byte would wrap round to 0 after 255 and the loop would not
    // end.
    for (int key = 1; key < 256; ++key) {
        for (int flags : {0, 0x02, 0x04, 0x08}) {
            const uint16_t word =
                enhanced_keystroke(static_cast<PhysicalKey>(key), static_cast<uint8_t>(flags));
            // A word of 0 means that the combination gives no keystroke, and an enhanced-only word
            // has no form for the standard service. Neither has anything to check.
            if (word == 0 || enhanced_only(word)) continue;
            const uint16_t standard = standard_form(word);
            // For example, grey Home is 47E0h and becomes 4700h for the standard service. If 4700h
            // were classed as enhanced-only, the keypad's Home, which has that very word, would be
            // thrown away.
            EXPECT_FALSE(enhanced_only(standard))
                << "key " << key << " flags " << flags << " word " << hex(word);
        }
    }
}

TEST(KeyboardBios, ShiftFlagsAreThoseHeldAtThePressOfTheKeyJustRead) {
    Machine machine(Settings{.lock_flags = FLAG_NUM_LOCK});
    // Before any key is read the flags are the lock state from the settings.
    EXPECT_EQ(pc::bios_shift_flags(), FLAG_NUM_LOCK);
    // The two keys are pressed with different flags and queued together, so the reads below show
    // whether each key brings its own.
    machine.press(keys::F1, CTRL | FLAG_LEFT_SHIFT | FLAG_NUM_LOCK);
    machine.press(keys::F2, FLAG_ALT | FLAG_INSERT);
    EXPECT_EQ(pc::bios_shift_flags(), FLAG_NUM_LOCK);  // queued, not yet taken

    EXPECT_EQ(pc::bios_read_key(), 0x5E00);
    EXPECT_EQ(pc::bios_shift_flags(), CTRL | FLAG_LEFT_SHIFT | FLAG_NUM_LOCK);
    // The enhanced service updates the flags in the same way. Num Lock is gone again because the
    // second press did not include it.
    EXPECT_EQ(pc::bios_read_enhanced_key(), 0x6900);
    EXPECT_EQ(pc::bios_shift_flags(), FLAG_ALT | FLAG_INSERT);

    // Flags can also change without a keystroke, as when a key is let go; this takes effect at
    // once and needs no read.
    machine.set_shift_flags(0);
    EXPECT_EQ(pc::bios_shift_flags(), 0);
}

TEST(KeyboardBios, FlagsOfAThrownAwayKeyAreReplacedByTheNextKeys) {
    Machine machine;
    // Alt-F11 is dropped inside the read below. Its Alt must not remain in the flags, or the Enter
    // behind it would look like Alt-Enter.
    machine.press(keys::F11, ALT);
    machine.queue(Keystroke{0x1C0D, FLAG_RIGHT_SHIFT});
    EXPECT_EQ(pc::bios_read_key(), 0x1C0D);
    EXPECT_EQ(pc::bios_shift_flags(), FLAG_RIGHT_SHIFT);
}

TEST(KeyboardBios, RawWordsPassAsQueued) {
    Machine machine;
    // In the words of the grey keys a low byte of E0h is turned into 0 for the standard service,
    // as in 47E0h to 4700h. Here the high byte is 0, so E0h is a character and both services must
    // leave it alone.
    machine.queue(Keystroke{0x00E0, ALT});  // character E0h typed with Alt and the keypad
    machine.queue(Keystroke{0x00E0, ALT});
    EXPECT_EQ(pc::bios_read_key(), 0x00E0);
    EXPECT_EQ(pc::bios_read_enhanced_key(), 0x00E0);
}

TEST(KeyboardBios, WaitingWithoutAKeyboardIsAnError) {
    Machine machine;
    // With an empty buffer and no host set, no key could ever come, so the read throws instead of
    // waiting for ever.
    EXPECT_THROW(pc::bios_read_key(), std::logic_error);
    EXPECT_THROW(pc::bios_read_enhanced_key(), std::logic_error);
}

// A keyboard that types one key per wait, and counts the waits.
class OneKeyAtATime : public Host {
public:
    explicit OneKeyAtATime(std::vector<Keystroke> keystrokes)
        : keystrokes_(std::move(keystrokes)) {}
    // Queues the next keystroke of the list and returns, leaving it to the BIOS read to wait again
    // if that key was thrown away. When the list is used up it throws, so a read that waits too
    // often fails the test and does not loop.
    void wait_for_key(Machine& machine) override {
        ++waits;
        if (next_ == keystrokes_.size()) throw std::runtime_error("out of keys");
        machine.queue(keystrokes_[next_++]);
    }
    // Raised before the list is checked, so a wait that finds no key left is counted too.
    int waits = 0;

private:
    std::vector<Keystroke> keystrokes_;
    // Index of the next keystroke to queue; equal to the size of the list once all have been
    // typed.
    size_t next_ = 0;
};

TEST(KeyboardBios, AnEmptyBufferAsksTheHostUntilAKeyArrives) {
    Machine machine;
    // The read drops the first two words and has to ask again after each, so three waits are
    // needed for one returned key.
    OneKeyAtATime host({{0x8500, 0}, {0x8600, 0}, {0x011B, 0}});
    machine.set_host(&host);
    EXPECT_EQ(pc::bios_read_key(), 0x011B);  // F11 and F12 thrown away on the way
    EXPECT_EQ(host.waits, 3);
}

TEST(KeyboardBios, FlushEmptiesTheBufferAndReadsOnlyWhenAsked) {
    Machine machine;
    OneKeyAtATime host({{0x1C0D, 0}});
    machine.set_host(&host);
    machine.press(keys::A, 0);
    machine.press(keys::B, 0);
    // FFh names no input function, so DOS only empties the buffer. The host has an Enter ready,
    // and zero waits show that it was not asked.
    pc::dos_flush_keyboard(0xFF);
    EXPECT_EQ(machine.queued_keys(), 0u);
    EXPECT_EQ(host.waits, 0);

    machine.press(keys::A, 0);
    // The flush must come before the read. Otherwise the queued A would satisfy the read and the
    // host would not be asked; as it is, the host's Enter is read and used up.
    pc::dos_flush_keyboard(0x08);  // input without echo: one key read after the flush
    EXPECT_EQ(host.waits, 1);
    EXPECT_EQ(machine.queued_keys(), 0u);
}

// A PC's buffer holds 15 keystrokes; a key pressed while it is full is lost.
TEST(KeyboardBios, AFullBufferLosesKeys) {
    Machine machine;
    // Each of the 15 presses must be accepted; printing the index tells how far a smaller buffer
    // would have got.
    for (size_t i = 0; i < emulated::TYPE_AHEAD_CAPACITY; ++i) {
        ASSERT_TRUE(machine.press(keys::A, 0)) << i;
    }
    // Both ways in, a key press and a raw word, are refused when the buffer is full, and the
    // caller learns of it from the result.
    EXPECT_FALSE(machine.press(keys::B, 0));
    EXPECT_FALSE(machine.queue(Keystroke{0x011B, 0}));
    EXPECT_EQ(machine.queued_keys(), 15u);
    // The oldest key is still first, so the refused ones overwrote nothing. Taking it frees the
    // one place used next.
    EXPECT_EQ(pc::bios_read_key(), 0x1E61);
    EXPECT_TRUE(machine.queue(Keystroke{0x011B, 0}));  // room for one again
}

// The keyboard behind the BIOS holds keys too (a terminal's unread input):
// a flush is passed on so that it throws them away as well.
class CountsFlushes : public OneKeyAtATime {
public:
    // With an empty list any wait throws, so a flush that went on to read a key would fail the
    // test.
    CountsFlushes() : OneKeyAtATime({}) {}
    // Notes how many keys the machine still holds at the moment of the call, which tells whether
    // the BIOS buffer was emptied before or after the host was told.
    void type_ahead_flushed(Machine& machine) override {
        ++flushes;
        queued_at_flush = machine.queued_keys();
    }
    int flushes = 0;
    // More than the buffer can hold, so it cannot pass for a count taken during a flush.
    size_t queued_at_flush = 99;
};

TEST(KeyboardBios, AFlushIsPassedOnToTheKeyboard) {
    Machine machine;
    CountsFlushes host;
    machine.set_host(&host);
    machine.press(keys::A, 0);
    pc::dos_flush_keyboard(0xFF);
    EXPECT_EQ(host.flushes, 1);
    // The A had already gone when the host was called, so a host may rely on finding the buffer
    // empty.
    EXPECT_EQ(host.queued_at_flush, 0u);
}

}  // namespace
