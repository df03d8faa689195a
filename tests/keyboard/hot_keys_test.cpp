// Hot-key capture and naming on the emulated PC: keys are pressed on its
// keyboard with the shift keys held, and the program reads them through the
// BIOS as it does when a hot-key page runs.
#include "keyboard/hot_keys.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "harness/harness.h"
#include "keyboard/key_input.h"
#include "screen/video.h"

namespace {

using harness::FLAG_ALT;
using harness::FLAG_CAPS_LOCK;
using harness::FLAG_CTRL;
using harness::FLAG_LEFT_SHIFT;
using harness::FLAG_NUM_LOCK;
using harness::FLAG_RIGHT_SHIFT;
using harness::PhysicalKey;
using harness::TestPc;
namespace keys = harness::keys;

// ---- the key-name table ----------------------------------------------------------

struct NameRun {
    // Scan code of the first name; the name at index i belongs to `first_scan` + i. In the run
    // starting at 3Bh, "F1" is 3Bh and "F10" is 44h.
    uint8_t first_scan;
    // One rule for the whole run. In the cases below, FFh goes with keys refused under every
    // modifier tried, and 00h with plain names that take "Ctrl-" or "Alt-" in front. 01h, 04h and
    // 08h go with names that already contain Shift, Ctrl or Alt.
    uint8_t rule;
    std::vector<std::string> names;
};

// The names by runs of scan codes, as the hot-key pages and the resident
// dictionary know them.
const std::vector<NameRun> EXPECTED_NAME_RUNS = {
    {0x01, 0xFF, {"Escape"}},
    {0x02, 0x00, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "-", "="}},
    {0x0E, 0xFF, {"Backspace"}},
    {0x0F, 0x00, {"Tab", "Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "[", "]"}},
    {0x1C, 0xFF, {"Enter", " "}},
    {0x1E, 0x00, {"A", "S", "D", "F", "G", "H", "J", "K", "L", ";", "'", "`"}},
    {0x2A, 0xFF, {" "}},
    {0x2B, 0x00, {"\\", "Z", "X", "C", "V", "B", "N", "M", ",", ".", "/"}},
    {0x36, 0xFF, {" "}},
    {0x37, 0x00, {"*"}},
    {0x38, 0xFF, {" "}},
    {0x39, 0x00, {"Space"}},
    {0x3A, 0xFF, {" "}},
    {0x3B, 0x00, {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10"}},
    {0x45, 0xFF, {" ", " "}},
    {0x47, 0x00, {"Home", "up", "PgUp", "pad-minus", "left"}},
    {0x4C, 0x01, {"Shift-pad-5"}},
    {0x4D, 0x00, {"right", "pad-plus", "End", "down", "PgDn", "Insert", "Del"}},
    {0x54,
     0x01,
     {"Shift-F1", "Shift-F2", "Shift-F3", "Shift-F4", "Shift-F5", "Shift-F6", "Shift-F7",
      "Shift-F8", "Shift-F9", "Shift-F10"}},
    {0x5E,
     0x04,
     {"Ctrl-F1", "Ctrl-F2", "Ctrl-F3", "Ctrl-F4", "Ctrl-F5", "Ctrl-F6", "Ctrl-F7", "Ctrl-F8",
      "Ctrl-F9", "Ctrl-F10"}},
    {0x68,
     0x08,
     {"Alt-F1", "Alt-F2", "Alt-F3", "Alt-F4", "Alt-F5", "Alt-F6", "Alt-F7", "Alt-F8", "Alt-F9",
      "Alt-F10"}},
    {0x72, 0xFF, {" "}},
    {0x73, 0x04, {"Ctrl-left", "Ctrl-right", "Ctrl-End", "Ctrl-PgDn", "Ctrl-Home"}},
    {0x78,
     0x08,
     {"Alt-1", "Alt-2", "Alt-3", "Alt-4", "Alt-5", "Alt-6", "Alt-7", "Alt-8", "Alt-9", "Alt-0",
      "Alt-hyphen", "Alt-="}},
    {0x84, 0x04, {"Ctrl-PgUp"}},
    {0x85, 0x00, {"F11", "F12"}},
    {0x87, 0x01, {"Shift-F11", "Shift-F12"}},
    {0x89, 0x04, {"Ctrl-F11", "Ctrl-F12"}},
    {0x8B, 0x08, {"Alt-F11", "Alt-F12"}},
};

// `scan` counts on across the runs, so the expected table must cover the codes from 1 upwards
// without a gap or an overlap.
TEST(KeyNameTable, NamesAndRulesOfEveryScanCode) {
    int scan = 1;
    for (const NameRun& run : EXPECTED_NAME_RUNS) {
        ASSERT_EQ(run.first_scan, scan) << "the runs of the expected table have a gap";
        for (const std::string& name : run.names) {
            SCOPED_TRACE(testing::Message() << "scan code " << std::hex << scan);
            const KeyNameLookup entry = find_key_name(static_cast<uint8_t>(scan));
            // Stops the test here, because the name of an entry that was not found must not be
            // read.
            ASSERT_TRUE(entry.found);
            EXPECT_EQ(std::string(entry.name), name);
            EXPECT_EQ(entry.modifier_rule, run.rule);
            ++scan;
        }
    }
    // `scan` is now one past the last name. The last run starts at 8Bh and has two names, so the
    // count ends at 8Dh and the highest named code must be 8Ch.
    EXPECT_EQ(scan, MAX_SCAN_CODE + 1);
}

TEST(KeyNameTable, ScanCodeZeroAndAboveTheLastAreNotFound) {
    EXPECT_FALSE(find_key_name(0).found);
    // The counter is an `int` because a `uint8_t` would wrap from FFh to 0 and the loop would
    // never end.
    for (int scan = MAX_SCAN_CODE + 1; scan <= 0xFF; ++scan) {
        EXPECT_FALSE(find_key_name(static_cast<uint8_t>(scan)).found) << std::hex << scan;
    }
}

// Each entry is its name, its NUL and its rule byte, the next entry right
// behind: no index, no padding.
TEST(KeyNameTable, EntriesArePackedOneAfterTheOther) {
    // Stops one short of the last code, since each round also looks up the entry that follows.
    for (int scan = 1; scan < MAX_SCAN_CODE; ++scan) {
        SCOPED_TRACE(testing::Message() << "scan code " << std::hex << scan);
        const KeyNameLookup entry = find_key_name(static_cast<uint8_t>(scan));
        const KeyNameLookup next = find_key_name(static_cast<uint8_t>(scan + 1));
        const size_t length = std::strlen(entry.name);
        EXPECT_EQ(static_cast<uint8_t>(entry.name[length + 1]), entry.modifier_rule);
        // Compares addresses, not text. For "F1" the length is 2: the NUL is at offset 2, the rule
        // at 3, and the next name must start at 4.
        EXPECT_EQ(next.name, entry.name + length + 2);
    }
}

// ---- capture through the emulated keyboard -----------------------------------------

// Starts the screen and the keyboard as the program does before a hot-key page.
void start_program() {
    ScreenSetup setup{};
    // A fatal assertion needs a `void` function and leaves only this one; the caller's next
    // statement still runs. These calls belong inside the function given to `TestPc::run`, where
    // the emulated PC is in place.
    ASSERT_EQ(start_screen(START_NEW, setup), SCREEN_STARTED);
    detect_enhanced_keyboard();
}

struct Press {
    const char* what;
    PhysicalKey key;
    uint8_t flags;  // BIOS shift flags held, lock states included
};

// GoogleTest prints a parameter through this operator, so a failing case shows its description
// instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Press& press) {
    return out << press.what;
}

// Each call builds a fresh PC, so no keystroke or shift state carries over between cases. The PC
// is gone when the capture is returned, so `prefix` and `name` must point to storage that outlives
// it.
HotKeyCapture capture_after(const Press& press) {
    TestPc pc;
    pc.key(press.key, press.flags);
    HotKeyCapture capture{};
    const harness::RunResult result = pc.run([&] {
        start_program();
        capture = capture_hot_key();
    });
    // If the combination gave no keystroke, the program would wait past the end of the script and
    // the capture would still be all zero. This check tells that apart from a refused key.
    EXPECT_EQ(result.ending, harness::Ending::returned) << press.what << ": no keystroke read";
    EXPECT_EQ(pc.steps_left(), 0u);
    return capture;
}

struct AcceptedCase {
    Press press;
    // Shift mask, scan code and character code, in that order. The mask is 1 for right Shift, 2
    // for left Shift, 4 for Ctrl and 8 for Alt. Ctrl D is 04h, 20h, 04h: Ctrl, the D key, and
    // control character 4. Lock states do not enter the mask, and with Ctrl and left Shift on F1
    // only Ctrl does.
    HotKey key;
    // Comes before `name` in the full text. Right Shift F1 is "R" and "Shift-F1", since the table
    // name does not tell which Shift it was. Ctrl F1 needs no prefix because its table name
    // already says Ctrl.
    const char* prefix;  // nullptr: none
    const char* name;
};

std::ostream& operator<<(std::ostream& out, const AcceptedCase& c) {
    return out << c.press;
}

class AcceptedHotKey : public testing::TestWithParam<AcceptedCase> {};

TEST_P(AcceptedHotKey, GivesTheRecordAndTheName) {
    const AcceptedCase& expected = GetParam();
    const HotKeyCapture capture = capture_after(expected.press);
    // The name and prefix are compared only for an accepted key, so a refusal ends the test here.
    ASSERT_TRUE(capture.accepted);
    EXPECT_EQ(capture.key.shift_mask, expected.key.shift_mask);
    EXPECT_EQ(capture.key.scan_code, expected.key.scan_code);
    EXPECT_EQ(capture.key.char_code, expected.key.char_code);
    // The scan code is reported twice, inside the record and beside it. The outer one is also what
    // a refused key hands back.
    EXPECT_EQ(capture.scan_code, expected.key.scan_code);
    // No prefix has to be a null pointer; an empty string would fail.
    if (expected.prefix == nullptr) {
        EXPECT_EQ(capture.prefix, nullptr);
    } else {
        ASSERT_NE(capture.prefix, nullptr);
        EXPECT_STREQ(capture.prefix, expected.prefix);
    }
    EXPECT_STREQ(capture.name, expected.name);
}

// The prefix can name one Shift only, "L" or "R", so F1 and keypad 5 with both held are expected
// to be refused.
constexpr uint8_t BOTH_SHIFTS = FLAG_LEFT_SHIFT | FLAG_RIGHT_SHIFT;

// clang-format off
INSTANTIATE_TEST_SUITE_P(Combinations, AcceptedHotKey, testing::Values(
    AcceptedCase{{"Alt D", keys::D, FLAG_ALT},                         {0x08, 0x20, 0x00}, "Alt-", "D"},
    AcceptedCase{{"Ctrl D", keys::D, FLAG_CTRL},                       {0x04, 0x20, 0x04}, "Ctrl-", "D"},
    AcceptedCase{{"Ctrl D, Caps Lock on", keys::D, FLAG_CTRL | FLAG_CAPS_LOCK},
                                                                       {0x04, 0x20, 0x04}, "Ctrl-", "D"},
    AcceptedCase{{"Ctrl D, Num Lock on", keys::D, FLAG_CTRL | FLAG_NUM_LOCK},
                                                                       {0x04, 0x20, 0x04}, "Ctrl-", "D"},
    AcceptedCase{{"Ctrl B", keys::B, FLAG_CTRL},                       {0x04, 0x30, 0x02}, "Ctrl-", "B"},
    AcceptedCase{{"right Shift F1", keys::F1, FLAG_RIGHT_SHIFT},       {0x01, 0x54, 0x00}, "R", "Shift-F1"},
    AcceptedCase{{"left Shift F1", keys::F1, FLAG_LEFT_SHIFT},         {0x02, 0x54, 0x00}, "L", "Shift-F1"},
    AcceptedCase{{"left Shift F10", keys::F10, FLAG_LEFT_SHIFT},       {0x02, 0x5D, 0x00}, "L", "Shift-F10"},
    AcceptedCase{{"Ctrl F1", keys::F1, FLAG_CTRL},                     {0x04, 0x5E, 0x00}, nullptr, "Ctrl-F1"},
    AcceptedCase{{"Ctrl left Shift F1", keys::F1, FLAG_CTRL | FLAG_LEFT_SHIFT},
                                                                       {0x04, 0x5E, 0x00}, nullptr, "Ctrl-F1"},
    AcceptedCase{{"Alt F10", keys::F10, FLAG_ALT},                     {0x08, 0x71, 0x00}, nullptr, "Alt-F10"},
    AcceptedCase{{"Alt 1", keys::N1, FLAG_ALT},                        {0x08, 0x78, 0x00}, nullptr, "Alt-1"},
    AcceptedCase{{"Alt hyphen", keys::MINUS, FLAG_ALT},                {0x08, 0x82, 0x00}, nullptr, "Alt-hyphen"},
    AcceptedCase{{"Ctrl Space", keys::SPACE, FLAG_CTRL},               {0x04, 0x39, 0x20}, "Ctrl-", "Space"},
    AcceptedCase{{"Alt Space", keys::SPACE, FLAG_ALT},                 {0x08, 0x39, 0x20}, "Alt-", "Space"},
    AcceptedCase{{"Ctrl [", keys::LEFT_BRACKET, FLAG_CTRL},            {0x04, 0x1A, 0x1B}, "Ctrl-", "["},
    AcceptedCase{{"grey Home with Ctrl", keys::HOME, FLAG_CTRL},       {0x04, 0x77, 0x00}, nullptr, "Ctrl-Home"},
    AcceptedCase{{"keypad 5, right Shift", keys::PAD_5, FLAG_RIGHT_SHIFT},
                                                                       {0x01, 0x4C, 0x35}, "R", "Shift-pad-5"},
    AcceptedCase{{"keypad 5, left Shift", keys::PAD_5, FLAG_LEFT_SHIFT},
                                                                       {0x02, 0x4C, 0x35}, "L", "Shift-pad-5"},
    AcceptedCase{{"Alt keypad plus", keys::PAD_PLUS, FLAG_ALT},        {0x08, 0x4E, 0x00}, "Alt-", "pad-plus"},
    AcceptedCase{{"Ctrl F11", keys::F11, FLAG_CTRL},                   {0x04, 0x89, 0x00}, nullptr, "Ctrl-F11"},
    AcceptedCase{{"left Shift F12", keys::F12, FLAG_LEFT_SHIFT},       {0x02, 0x88, 0x00}, "L", "Shift-F12"},
    AcceptedCase{{"Alt F12", keys::F12, FLAG_ALT},                     {0x08, 0x8C, 0x00}, nullptr, "Alt-F12"}));
// clang-format on

struct RefusedCase {
    Press press;
    // This is the code the BIOS delivers, which can differ from the key's own: F1 gives 3Bh alone
    // but 54h with Shift.
    uint8_t scan_code;  // handed back to the caller for its own navigation keys
};

std::ostream& operator<<(std::ostream& out, const RefusedCase& c) {
    return out << c.press;
}

class RefusedHotKey : public testing::TestWithParam<RefusedCase> {};

// Only the verdict and the scan code are checked; the record, prefix and name of a refused key are
// left open.
TEST_P(RefusedHotKey, GivesBackTheScanCode) {
    const RefusedCase& expected = GetParam();
    const HotKeyCapture capture = capture_after(expected.press);
    EXPECT_FALSE(capture.accepted);
    EXPECT_EQ(capture.scan_code, expected.scan_code);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Combinations, RefusedHotKey, testing::Values(
    RefusedCase{{"D alone", keys::D, 0},                                        0x20},
    RefusedCase{{"left Shift D", keys::D, FLAG_LEFT_SHIFT},                     0x20},
    RefusedCase{{"Ctrl Alt D", keys::D, FLAG_CTRL | FLAG_ALT},                  0x20},
    RefusedCase{{"Ctrl left Shift D", keys::D, FLAG_CTRL | FLAG_LEFT_SHIFT},    0x20},
    RefusedCase{{"Alt right Shift D", keys::D, FLAG_ALT | FLAG_RIGHT_SHIFT},    0x20},
    RefusedCase{{"F1 alone", keys::F1, 0},                                      0x3B},
    RefusedCase{{"both Shifts F1", keys::F1, BOTH_SHIFTS},                      0x54},
    RefusedCase{{"keypad 5, both Shifts", keys::PAD_5, BOTH_SHIFTS},            0x4C},
    RefusedCase{{"F11 alone", keys::F11, 0},                                    0x85},
    RefusedCase{{"Ctrl grey Up, above the table", keys::UP, FLAG_CTRL},         0x8D},
    // "Alt-pad-minus" would be 13 characters, one more than a name holds.
    RefusedCase{{"Alt keypad minus", keys::PAD_MINUS, FLAG_ALT},                0x4A}));
// clang-format on

// Keys that are never hot keys stay refused whatever is held with them.
TEST(RefusedHotKey, NeverKeysWithEveryModifier) {
    // The rule FFh in the name table covers Escape, Backspace and Enter. Keypad Enter is tried as
    // a separate physical key.
    const std::vector<std::pair<const char*, PhysicalKey>> never_keys = {
        {"Escape", keys::ESC},
        {"Enter", keys::ENTER},
        {"Backspace", keys::BACKSPACE},
        {"keypad Enter", keys::PAD_ENTER},
    };
    const std::vector<uint8_t> modifiers = {
        0,
        FLAG_RIGHT_SHIFT,
        FLAG_LEFT_SHIFT,
        BOTH_SHIFTS,
        FLAG_CTRL,
        FLAG_ALT,
        FLAG_CTRL | FLAG_ALT,
        FLAG_CTRL | FLAG_LEFT_SHIFT,
        FLAG_ALT | FLAG_RIGHT_SHIFT,
        FLAG_CTRL | FLAG_CAPS_LOCK,
    };
    // Counts the combinations that reached capture, as the loop skips those without a keystroke.
    int captured = 0;
    for (const auto& [what, key] : never_keys) {
        for (uint8_t flags : modifiers) {
            SCOPED_TRACE(testing::Message() << what << " with flags " << std::hex << int{flags});
            // The key is pressed before the program starts, so it already waits in the buffer and
            // the script stays empty. Starting the screen and keyboard must not discard it.
            TestPc pc;
            // Some combinations give no keystroke at all; those never reach capture.
            if (!pc.machine().press(key, flags)) {
                // Skipping is allowed only with a modifier held; otherwise a key that never worked
                // would pass unnoticed.
                EXPECT_NE(flags, 0) << "the key alone must give a keystroke";
                continue;
            }
            HotKeyCapture capture{};
            const harness::RunResult result = pc.run([&] {
                start_program();
                capture = capture_hot_key();
            });
            // Had the waiting key been lost, the empty script would end the run with
            // `script_ended`.
            ASSERT_EQ(result.ending, harness::Ending::returned);
            EXPECT_FALSE(capture.accepted);
            ++captured;
        }
    }
    // Four keys with ten modifier sets make 40 combinations. At least half must have been
    // captured, so the test cannot pass by skipping nearly everything.
    EXPECT_GE(captured, 20);
}

TEST(RefusedHotKey, KeysNamedByOneBlank) {
    // The shift and lock keys give no keystroke; their scan codes can still
    // arrive as raw words.
    const std::vector<uint8_t> blank_scans = {0x1D, 0x2A, 0x36, 0x38, 0x3A, 0x45, 0x46, 0x72};
    const std::vector<uint8_t> modifiers = {0, FLAG_CTRL, FLAG_ALT, FLAG_LEFT_SHIFT};
    for (uint8_t scan : blank_scans) {
        for (uint8_t flags : modifiers) {
            SCOPED_TRACE(testing::Message()
                         << "scan " << std::hex << int{scan} << " flags " << int{flags});
            TestPc pc;
            // A BIOS key word has the scan code in its high byte and the character in the low one:
            // scan 1Dh becomes 1D00h, with no character.
            pc.code(static_cast<uint16_t>(scan << 8), flags);
            HotKeyCapture capture{};
            pc.run([&] {
                start_program();
                capture = capture_hot_key();
            });
            EXPECT_FALSE(capture.accepted);
            // Also shows that a key was read: the capture starts with scan code 0, which is not in
            // the list.
            EXPECT_EQ(capture.scan_code, scan);
        }
    }
}

TEST(RefusedHotKey, CharacterTypedAsAltWithKeypadDigits) {
    // Alt held, keypad 2, 2, 4 typed: character E0h arrives with scan code 0.
    TestPc pc;
    // Enhanced keyboard reads also give E0h as the character of the grey cursor keys, but with a
    // scan code in the high byte. Here that byte is 0, so there is no key to look up.
    pc.code(0x00E0, FLAG_ALT);
    HotKeyCapture capture{};
    pc.run([&] {
        start_program();
        capture = capture_hot_key();
    });
    EXPECT_FALSE(capture.accepted);
    EXPECT_EQ(capture.scan_code, 0);
}

// ---- the name written into a HotKeyName --------------------------------------------

// A HotKeyName between two guard bytes, to show nothing is written past it.
struct GuardedName {
    // The two guards differ from each other and from the name characters used, so a stray write or
    // shifted bytes show up in the comparison.
    uint8_t before = 0xA5;
    HotKeyName field{};
    uint8_t after = 0x5A;
};

// Taking the array by reference fixes its size: a literal that is not exactly 12 characters plus
// NUL does not compile. Short names are therefore padded with blanks, which later show which old
// bytes survived.
GuardedName guarded(const char (&text)[HOT_KEY_NAME_CAPACITY + 1], uint8_t terminator = 0) {
    GuardedName name;
    name.field.capacity = HOT_KEY_NAME_CAPACITY;
    // Copies the 12 characters without the literal's NUL; the terminator byte is set on its own
    // below.
    std::memcpy(name.field.text, text, HOT_KEY_NAME_CAPACITY);
    name.field.terminator = terminator;
    return name;
}

// `bytes_of` relies on this too: padding would have no defined value and would make byte
// comparisons meaningless.
static_assert(sizeof(GuardedName) == sizeof(HotKeyName) + 2, "the guards sit right beside it");

// Reads the object as raw bytes, so one comparison covers the guards, the capacity, the text and
// the terminator.
std::vector<uint8_t> bytes_of(const GuardedName& name) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&name);
    return std::vector<uint8_t>(bytes, bytes + sizeof(GuardedName));
}

// The guards and the capacity byte around 13 bytes of text and terminator.
std::vector<uint8_t> expected_bytes(const char (&text_and_terminator)[14]) {
    // One guard, the capacity byte, 12 bytes of text, the terminator and the other guard make 16.
    std::vector<uint8_t> bytes(16);
    bytes[0] = 0xA5;
    bytes[1] = HOT_KEY_NAME_CAPACITY;
    // The literals spell out 13 bytes, the terminator included; the fourteenth is the NUL the
    // compiler adds and is not copied.
    std::memcpy(&bytes[2], text_and_terminator, 13);
    bytes[15] = 0x5A;
    return bytes;
}

HotKeyCapture capture_named_after(const Press& press, GuardedName& name) {
    TestPc pc;
    pc.key(press.key, press.flags);
    HotKeyCapture capture{};
    pc.run([&] {
        start_program();
        // Only the address of the text is passed, with no length, so the callee itself must stop
        // at 12 characters and a NUL.
        capture = capture_hot_key_named(name.field.text);
    });
    return capture;
}

// "Alt-F10" and its NUL take offsets 0 to 7 of the text. Offsets 8 to 11 keep the blanks of the
// old value, so a reader of the field must stop at the first NUL.
TEST(HotKeyNameField, ShorterNameKeepsTheOldBytesAfterItsNul) {
    GuardedName name = guarded("Ctrl-D      ");
    const HotKeyCapture capture = capture_named_after({"Alt F10", keys::F10, FLAG_ALT}, name);
    ASSERT_TRUE(capture.accepted);
    EXPECT_EQ(bytes_of(name), expected_bytes("Alt-F10\0    \0"));
}

// "Ctrl-" and "Space" give 10 characters, the NUL goes to offset 10, and one old blank is left at
// offset 11.
TEST(HotKeyNameField, PrefixAndNameJoined) {
    GuardedName name = guarded("Alt-D       ");
    const HotKeyCapture capture = capture_named_after({"Ctrl Space", keys::SPACE, FLAG_CTRL}, name);
    ASSERT_TRUE(capture.accepted);
    EXPECT_EQ(bytes_of(name), expected_bytes("Ctrl-Space\0 \0"));
}

TEST(HotKeyNameField, TwelveCharacterNameFillsTextAndTerminator) {
    // The terminator is set to something else first to show that the name's
    // NUL is what lands on it.
    GuardedName name = guarded("Alt-D       ", 0x77);
    // "L" and "Shift-pad-5" are 1 + 11 = 12 characters, which fill the text. The NUL at offset 12
    // replaces the 77h in the terminator, and the guard behind it must stay 5Ah.
    const HotKeyCapture capture =
        capture_named_after({"keypad 5, left Shift", keys::PAD_5, FLAG_LEFT_SHIFT}, name);
    ASSERT_TRUE(capture.accepted);
    EXPECT_EQ(bytes_of(name), expected_bytes("LShift-pad-5\0"));
}

// Three different grounds for refusal: a name of 4 + 9 = 13 characters, two Shifts at once, and a
// key that is never a hot key. The decision has to come before the first byte is written, or
// "Alt-" could be left in the field. "Alt-pad-plus", at exactly 12, is among the accepted cases.
TEST(HotKeyNameField, RefusedKeyLeavesTheFieldAlone) {
    for (const Press& press :
         {Press{"Alt keypad minus", keys::PAD_MINUS, FLAG_ALT},
          Press{"both Shifts F1", keys::F1, BOTH_SHIFTS}, Press{"Escape", keys::ESC, 0}}) {
        SCOPED_TRACE(press.what);
        // The terminator is not zero here, so even a single NUL written to it would be noticed.
        GuardedName name = guarded("Ctrl-D      ", 0x77);
        const std::vector<uint8_t> before = bytes_of(name);
        const HotKeyCapture capture = capture_named_after(press, name);
        EXPECT_FALSE(capture.accepted);
        EXPECT_EQ(bytes_of(name), before);
    }
}

}  // namespace
