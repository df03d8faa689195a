// The console's host under wine, in a console of the test's own: its key
// events as HostKeys, case by case, and the rules every host keeps (the
// host contract), typed as console input and read back as cells.
#include "windows/console_host.h"

#include <windows.h>
// keys.h names the PC's Delete key as Windows' header names an access right.
#undef DELETE

#include <string>
#include <vector>

#include "harness/host_contract.h"
#include "pc/emulated/keys.h"
#include "windows/console_keys.h"

namespace windows {
namespace {

namespace k = emulated::keys;
using emulated::HostKey;

constexpr uint8_t LEFT = emulated::FLAG_LEFT_SHIFT, RIGHT = emulated::FLAG_RIGHT_SHIFT;
constexpr uint8_t CTRL = emulated::FLAG_CTRL, ALT = emulated::FLAG_ALT;
constexpr uint8_t NUM = emulated::FLAG_NUM_LOCK, CAPS = emulated::FLAG_CAPS_LOCK;

// The expected values for the table. Fields a helper leaves out keep HostKey's own default
// initialisers, so a key carries no character set here and a character no flags.
HostKey key(emulated::PhysicalKey physical, uint8_t flags) {
    return HostKey{.kind = HostKey::Kind::key, .key = physical, .shift_flags = flags};
}
HostKey shift_change(uint8_t flags) {
    return HostKey{.kind = HostKey::Kind::shift_change, .shift_flags = flags};
}
HostKey character(uint8_t code) {
    return HostKey{.kind = HostKey::Kind::character, .character = code};
}

struct KeyCase {
    const char* what;
    std::vector<ConsoleKeyEvent> events;  // the last one's HostKey is checked
    std::optional<HostKey> expected;
};

TEST(ConsoleKeyboard, KeyEventsBecomeThePcsKeysWithTheirShiftFlags) {
    // Both Shift keys share virtual key 0x10 and the state bit SHIFT_HELD, so the scan code alone
    // tells them apart: 0x2A is left, 0x36 is right.
    const ConsoleKeyEvent shift_left = {true, 0x10, 0x2A, 0, SHIFT_HELD};
    const ConsoleKeyEvent shift_right = {true, 0x10, 0x36, 0, SHIFT_HELD};
    // Each event gives down, virtual key, scan code, character and state bits, in that order. Scan
    // codes alone can be ambiguous: 0x48 is both grey Up and keypad 8, and 0x1C both Enter keys,
    // with ENHANCED set for grey Up and keypad Enter. In the AltGr case the layout makes @, which
    // a US keyboard types as Shift-2, hence N2 with LEFT although no Shift is held. The character
    // é has no US key and comes as its code page 437 byte, 0x82.
    const std::vector<KeyCase> cases = {
        {"a letter types as its US key", {{true, 'A', 0x1E, u'a', 0}}, key(k::A, 0)},
        {"a key let go gives nothing", {{false, 'A', 0x1E, u'a', 0}}, std::nullopt},
        {"left Shift is a shift change", {shift_left}, shift_change(LEFT)},
        {"right Shift told by its scan code", {shift_right}, shift_change(RIGHT)},
        {"right Shift with F1",
         {shift_right, {true, 0x70, 0x3B, 0, SHIFT_HELD}},
         key(k::F1, RIGHT)},
        {"Shift reported without its key counts as the left one",
         {{true, 0x70, 0x3B, 0, SHIFT_HELD}},
         key(k::F1, LEFT)},
        {"a Shift let go unseen is not held",
         {shift_right, {true, 0x70, 0x3B, 0, 0}},
         key(k::F1, 0)},
        {"an upper-case letter with Shift",
         {shift_left, {true, 'A', 0x1E, u'A', SHIFT_HELD}},
         key(k::A, LEFT)},
        {"Caps Lock: the letter without Shift",
         {{true, 'A', 0x1E, u'A', CAPS_LOCK_ON}},
         key(k::A, CAPS)},
        {"the grey Up is the E0h key", {{true, 0x26, 0x48, 0, ENHANCED}}, key(k::UP, 0)},
        {"the keypad's 8 with Num Lock is the keypad key",
         {{true, 0x68, 0x48, u'8', NUM_LOCK_ON}},
         key(k::PAD_8, NUM)},
        {"keypad Enter", {{true, 0x0D, 0x1C, u'\r', ENHANCED}}, key(k::PAD_ENTER, 0)},
        {"Ctrl-C is a key, not a signal",
         {{true, 'C', 0x2E, 0x03, LEFT_CTRL_HELD}},
         key(k::C, CTRL)},
        {"Ctrl-Enter is not Ctrl-J",
         {{true, 0x0D, 0x1C, u'\n', LEFT_CTRL_HELD}},
         key(k::ENTER, CTRL)},
        {"right Ctrl with F1", {{true, 0x70, 0x3B, 0, RIGHT_CTRL_HELD}}, key(k::F1, CTRL)},
        {"right Ctrl itself",
         {{true, 0x11, 0x1D, 0, RIGHT_CTRL_HELD | ENHANCED}},
         shift_change(CTRL)},
        {"Alt-X", {{true, 'X', 0x2D, u'x', LEFT_ALT_HELD}}, key(k::X, ALT)},
        {"Alt with Shift and a letter",
         {shift_left, {true, 'Q', 0x10, u'Q', LEFT_ALT_HELD | SHIFT_HELD}},
         key(k::Q, ALT | LEFT)},
        {"Ctrl with the letter a layout puts elsewhere (AZERTY Q)",
         {{true, 'Q', 0x1E, 0x11, LEFT_CTRL_HELD}},
         key(k::Q, CTRL)},
        {"AltGr types what the layout makes, without Ctrl and Alt",
         {{true, 'Q', 0x10, u'@', RIGHT_ALT_HELD | LEFT_CTRL_HELD}},
         key(k::N2, LEFT)},
        {"a character of no US key", {{true, 0xDE, 0x28, u'\u00e9', 0}}, character(0x82)},
        {"a character code page 437 cannot hold",
         {{true, 0xE7, 0, u'\xd83d', 0}, {true, 0xE7, 0, u'\xde00', 0}},
         character(0)},
        {"Pause gives nothing", {{true, 0x13, 0x45, 0, 0}}, std::nullopt},
        {"F12", {{true, 0x7B, 0x58, 0, 0}}, key(k::F12, 0)},
    };
    for (const KeyCase& c : cases) {
        // A new keyboard for each case, because it remembers which Shift went down: after
        // shift_right, F1 with SHIFT_HELD gives RIGHT, while the same F1 alone gives LEFT. A
        // shared one would make the results depend on the order of the cases.
        ConsoleKeyboard keyboard;
        std::optional<HostKey> taken;
        // Each result overwrites the one before, so the shift change from a leading Shift event is
        // dropped and the key after it is compared.
        for (const ConsoleKeyEvent& event : c.events)
            taken = keyboard.take(event);
        EXPECT_EQ(taken, c.expected) << c.what;
    }
}

// ---- the host contract, in a console of the test's own ---------------------------

// The test's console, made once: under wine without a terminal the process
// has none.
void have_console() {
    // A function-local static runs its initialiser on the first call only, so later drivers in the
    // same process reuse the console.
    static const bool made = [] {
        if (GetConsoleWindow() == nullptr) {
            // AllocConsole fails while the process is still attached to a console, and one can be
            // attached without having a window, so it is detached first.
            FreeConsole();
            AllocConsole();
        }
        return true;
    }();
    (void)made;
}

// Adapts the console host to the shared contract tests: they type through the real input buffer
// and read the result back from the real screen buffer, so both directions pass through Windows'
// console.
class ConsoleDriver {
public:
    ConsoleDriver() {
        have_console();
        std::string error;
        if (!console_.take(&error)) ADD_FAILURE() << error;
        // The host is built in place only after the console has been taken, which is why it is an
        // optional and not a plain member.
        host_.emplace(console_);
    }
    emulated::Host& host() { return *host_; }
    // Takes lower-case letters a to z only, since the virtual key is computed from the letter. It
    // returns void because the ASSERT macros leave by a plain return.
    void type(std::string_view letters) {
        const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
        std::vector<INPUT_RECORD> records;
        for (char letter : letters) {
            const auto physical = emulated::ascii_key(static_cast<uint8_t>(letter)).key;
            // A press and then a release for each letter, so "ab" becomes four records in the
            // order a down, a up, b down, b up.
            for (bool down : {true, false}) {
                INPUT_RECORD record{};
                record.EventType = KEY_EVENT;
                record.Event.KeyEvent.bKeyDown = down;
                record.Event.KeyEvent.wRepeatCount = 1;
                // Virtual key codes of letters equal their upper-case ASCII codes: 'a' is 0x61 -
                // 0x61 + 0x41 = 0x41.
                record.Event.KeyEvent.wVirtualKeyCode = static_cast<WORD>(letter - 'a' + 'A');
                record.Event.KeyEvent.wVirtualScanCode = physical;
                record.Event.KeyEvent.uChar.UnicodeChar = static_cast<wchar_t>(letter);
                records.push_back(record);
            }
        }
        DWORD written = 0;
        // CONIN$ names the console's input buffer even when standard input is redirected, as it
        // may be under a test runner.
        const HANDLE conin =
            CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
        (void)input;
        ASSERT_TRUE(WriteConsoleInputW(conin, records.data(), static_cast<DWORD>(records.size()),
                                       &written));
        CloseHandle(conin);
        ASSERT_EQ(written, records.size());
    }
    std::string shown_row(int row) {
        const HANDLE out = screen();
        std::vector<CHAR_INFO> cells(80);
        // The rectangle's edges are inclusive, so columns 0 to 79 make the 80 cells. The call
        // writes back the area it really read, so this cannot be const.
        SMALL_RECT area = {0, static_cast<SHORT>(row), 79, static_cast<SHORT>(row)};
        EXPECT_TRUE(ReadConsoleOutputW(out, cells.data(), COORD{80, 1}, COORD{0, 0}, &area));
        CloseHandle(out);
        std::string text;
        for (const CHAR_INFO& cell : cells) {
            const wchar_t c = cell.Char.UnicodeChar;
            // Anything outside ASCII, such as a line-drawing character, reads back as '?', so each
            // cell stays one char and columns still match.
            text += c < 0x80 ? static_cast<char>(c) : '?';
        }
        // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole string
        // is erased.
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    }
    std::optional<std::pair<int, int>> shown_cursor() {
        const HANDLE out = screen();
        CONSOLE_SCREEN_BUFFER_INFO info{};
        CONSOLE_CURSOR_INFO cursor{};
        EXPECT_TRUE(GetConsoleScreenBufferInfo(out, &info) && GetConsoleCursorInfo(out, &cursor));
        CloseHandle(out);
        if (!cursor.bVisible) return std::nullopt;
        // Row first, then column, both counted from 0; a hidden cursor has already returned
        // nullopt.
        return std::make_pair(static_cast<int>(info.dwCursorPosition.Y),
                              static_cast<int>(info.dwCursorPosition.X));
    }

private:
    // The active screen buffer: the host's own while it has the console.
    static HANDLE screen() {
        // Opened afresh for each reading, so it follows a change of the active buffer; the caller
        // closes the handle.
        return CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    }

    // Declared before the host so that it is destroyed after it: members go in reverse order, and
    // the host was built on this console.
    Console console_;
    std::optional<ConsoleHost> host_;
};

}  // namespace
}  // namespace windows

namespace host_contract {
INSTANTIATE_TYPED_TEST_SUITE_P(Console, HostContract, ::testing::Types<windows::ConsoleDriver>);
}  // namespace host_contract
