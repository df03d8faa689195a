// The keyboard BIOS's translation of key presses into keystroke words.
#include "pc/emulated/keyboard.h"

#include <array>

#include "pc/emulated/keys.h"

namespace emulated {

namespace {

enum class KeyKind : uint8_t {
    other,
    letter,  // Caps Lock swaps the plain and shifted words
    keypad,  // Num Lock swaps them: plain is the cursor function, shifted the digit
};

// Which of a row's words only the enhanced service delivers.
constexpr uint8_t E_PLAIN = 1, E_SHIFT = 2, E_CTRL = 4, E_ALT = 8;
constexpr uint8_t E_ALL = E_PLAIN | E_SHIFT | E_CTRL | E_ALT;

struct KeyRow {
    PhysicalKey key;
    KeyKind kind;
    uint16_t plain;
    uint16_t shift;
    uint16_t ctrl;
    uint16_t alt;
    uint8_t enhanced_only;
};

using enum KeyKind;
namespace k = keys;

// Every key of the 101/102-key keyboard with the words of the enhanced
// service (INT 16h 10h) for the key alone, with Shift, with Ctrl and with Alt.
// High byte scan code, low byte character; 0 gives no keystroke.  The codes are
// those of the PC AT and PS/2 BIOS keyboard service as its published interface
// reference tabulates them (standard and extended columns), cross-checked
// against the extended key-code tables of DOS reference manuals.  Keypad rows
// give the cursor function as plain and the digit as shifted.  Shift, Caps Lock
// and Num Lock leave the grey keys alone; the lock and shift keys themselves
// and Alt with the keypad digits (which composes a character code on release)
// queue nothing.
// clang-format off
constexpr std::array<KeyRow, 101> KEY_TABLE = {{
//   key                kind    plain   shift   ctrl    alt     enhanced-only
    {k::ESC,            other,  0x011B, 0x011B, 0x011B, 0x0100, E_ALT},            // Esc
    {k::N1,             other,  0x0231, 0x0221, 0,      0x7800, 0},                // 1 !
    {k::N2,             other,  0x0332, 0x0340, 0x0300, 0x7900, 0},                // 2 @
    {k::N3,             other,  0x0433, 0x0423, 0,      0x7A00, 0},                // 3 #
    {k::N4,             other,  0x0534, 0x0524, 0,      0x7B00, 0},                // 4 $
    {k::N5,             other,  0x0635, 0x0625, 0,      0x7C00, 0},                // 5 %
    {k::N6,             other,  0x0736, 0x075E, 0x071E, 0x7D00, 0},                // 6 ^
    {k::N7,             other,  0x0837, 0x0826, 0,      0x7E00, 0},                // 7 &
    {k::N8,             other,  0x0938, 0x092A, 0,      0x7F00, 0},                // 8 *
    {k::N9,             other,  0x0A39, 0x0A28, 0,      0x8000, 0},                // 9 (
    {k::N0,             other,  0x0B30, 0x0B29, 0,      0x8100, 0},                // 0 )
    {k::MINUS,          other,  0x0C2D, 0x0C5F, 0x0C1F, 0x8200, 0},                // - _
    {k::EQUALS,         other,  0x0D3D, 0x0D2B, 0,      0x8300, 0},                // = +
    {k::BACKSPACE,      other,  0x0E08, 0x0E08, 0x0E7F, 0x0E00, E_ALT},            // Backspace
    {k::TAB,            other,  0x0F09, 0x0F00, 0x9400, 0xA500, E_CTRL | E_ALT},   // Tab
    {k::Q,              letter, 0x1071, 0x1051, 0x1011, 0x1000, 0},                // Q
    {k::W,              letter, 0x1177, 0x1157, 0x1117, 0x1100, 0},                // W
    {k::E,              letter, 0x1265, 0x1245, 0x1205, 0x1200, 0},                // E
    {k::R,              letter, 0x1372, 0x1352, 0x1312, 0x1300, 0},                // R
    {k::T,              letter, 0x1474, 0x1454, 0x1414, 0x1400, 0},                // T
    {k::Y,              letter, 0x1579, 0x1559, 0x1519, 0x1500, 0},                // Y
    {k::U,              letter, 0x1675, 0x1655, 0x1615, 0x1600, 0},                // U
    {k::I,              letter, 0x1769, 0x1749, 0x1709, 0x1700, 0},                // I
    {k::O,              letter, 0x186F, 0x184F, 0x180F, 0x1800, 0},                // O
    {k::P,              letter, 0x1970, 0x1950, 0x1910, 0x1900, 0},                // P
    {k::LEFT_BRACKET,   other,  0x1A5B, 0x1A7B, 0x1A1B, 0x1A00, E_ALT},            // [ {
    {k::RIGHT_BRACKET,  other,  0x1B5D, 0x1B7D, 0x1B1D, 0x1B00, E_ALT},            // ] }
    {k::ENTER,          other,  0x1C0D, 0x1C0D, 0x1C0A, 0x1C00, E_ALT},            // Enter
    {k::LEFT_CTRL,      other,  0,      0,      0,      0,      0},                // left Ctrl
    {k::A,              letter, 0x1E61, 0x1E41, 0x1E01, 0x1E00, 0},                // A
    {k::S,              letter, 0x1F73, 0x1F53, 0x1F13, 0x1F00, 0},                // S
    {k::D,              letter, 0x2064, 0x2044, 0x2004, 0x2000, 0},                // D
    {k::F,              letter, 0x2166, 0x2146, 0x2106, 0x2100, 0},                // F
    {k::G,              letter, 0x2267, 0x2247, 0x2207, 0x2200, 0},                // G
    {k::H,              letter, 0x2368, 0x2348, 0x2308, 0x2300, 0},                // H
    {k::J,              letter, 0x246A, 0x244A, 0x240A, 0x2400, 0},                // J
    {k::K,              letter, 0x256B, 0x254B, 0x250B, 0x2500, 0},                // K
    {k::L,              letter, 0x266C, 0x264C, 0x260C, 0x2600, 0},                // L
    {k::SEMICOLON,      other,  0x273B, 0x273A, 0,      0x2700, E_ALT},            // ; :
    {k::APOSTROPHE,     other,  0x2827, 0x2822, 0,      0x2800, E_ALT},            // ' "
    {k::GRAVE,          other,  0x2960, 0x297E, 0,      0x2900, E_ALT},            // ` ~
    {k::LEFT_SHIFT,     other,  0,      0,      0,      0,      0},                // left Shift
    {k::BACKSLASH,      other,  0x2B5C, 0x2B7C, 0x2B1C, 0x2B00, E_ALT},            // \ |
    {k::Z,              letter, 0x2C7A, 0x2C5A, 0x2C1A, 0x2C00, 0},                // Z
    {k::X,              letter, 0x2D78, 0x2D58, 0x2D18, 0x2D00, 0},                // X
    {k::C,              letter, 0x2E63, 0x2E43, 0x2E03, 0x2E00, 0},                // C
    {k::V,              letter, 0x2F76, 0x2F56, 0x2F16, 0x2F00, 0},                // V
    {k::B,              letter, 0x3062, 0x3042, 0x3002, 0x3000, 0},                // B
    {k::N,              letter, 0x316E, 0x314E, 0x310E, 0x3100, 0},                // N
    {k::M,              letter, 0x326D, 0x324D, 0x320D, 0x3200, 0},                // M
    {k::COMMA,          other,  0x332C, 0x333C, 0,      0x3300, E_ALT},            // , <
    {k::PERIOD,         other,  0x342E, 0x343E, 0,      0x3400, E_ALT},            // . >
    {k::SLASH,          other,  0x352F, 0x353F, 0,      0x3500, E_ALT},            // / ?
    {k::RIGHT_SHIFT,    other,  0,      0,      0,      0,      0},                // right Shift
    {k::PAD_STAR,       other,  0x372A, 0x372A, 0x9600, 0x3700, E_CTRL | E_ALT},   // keypad *
    {k::LEFT_ALT,       other,  0,      0,      0,      0,      0},                // left Alt
    {k::SPACE,          other,  0x3920, 0x3920, 0x3920, 0x3920, 0},                // Space
    {k::CAPS_LOCK,      other,  0,      0,      0,      0,      0},                // Caps Lock
    {k::F1,             other,  0x3B00, 0x5400, 0x5E00, 0x6800, 0},                // F1
    {k::F2,             other,  0x3C00, 0x5500, 0x5F00, 0x6900, 0},                // F2
    {k::F3,             other,  0x3D00, 0x5600, 0x6000, 0x6A00, 0},                // F3
    {k::F4,             other,  0x3E00, 0x5700, 0x6100, 0x6B00, 0},                // F4
    {k::F5,             other,  0x3F00, 0x5800, 0x6200, 0x6C00, 0},                // F5
    {k::F6,             other,  0x4000, 0x5900, 0x6300, 0x6D00, 0},                // F6
    {k::F7,             other,  0x4100, 0x5A00, 0x6400, 0x6E00, 0},                // F7
    {k::F8,             other,  0x4200, 0x5B00, 0x6500, 0x6F00, 0},                // F8
    {k::F9,             other,  0x4300, 0x5C00, 0x6600, 0x7000, 0},                // F9
    {k::F10,            other,  0x4400, 0x5D00, 0x6700, 0x7100, 0},                // F10
    {k::NUM_LOCK,       other,  0,      0,      0,      0,      0},                // Num Lock
    {k::SCROLL_LOCK,    other,  0,      0,      0,      0,      0},                // Scroll Lock
    {k::PAD_7,          keypad, 0x4700, 0x4737, 0x7700, 0,      0},                // keypad 7 Home
    {k::PAD_8,          keypad, 0x4800, 0x4838, 0x8D00, 0,      E_CTRL},           // keypad 8 Up
    {k::PAD_9,          keypad, 0x4900, 0x4939, 0x8400, 0,      0},                // keypad 9 PgUp
    {k::PAD_MINUS,      other,  0x4A2D, 0x4A2D, 0x8E00, 0x4A00, E_CTRL | E_ALT},   // keypad -
    {k::PAD_4,          keypad, 0x4B00, 0x4B34, 0x7300, 0,      0},                // keypad 4 Left
    {k::PAD_5,          keypad, 0x4C00, 0x4C35, 0x8F00, 0,      E_PLAIN | E_CTRL}, // keypad 5
    {k::PAD_6,          keypad, 0x4D00, 0x4D36, 0x7400, 0,      0},                // keypad 6 Right
    {k::PAD_PLUS,       other,  0x4E2B, 0x4E2B, 0x9000, 0x4E00, E_CTRL | E_ALT},   // keypad +
    {k::PAD_1,          keypad, 0x4F00, 0x4F31, 0x7500, 0,      0},                // keypad 1 End
    {k::PAD_2,          keypad, 0x5000, 0x5032, 0x9100, 0,      E_CTRL},           // keypad 2 Down
    {k::PAD_3,          keypad, 0x5100, 0x5133, 0x7600, 0,      0},                // keypad 3 PgDn
    {k::PAD_0,          keypad, 0x5200, 0x5230, 0x9200, 0,      E_CTRL},           // keypad 0 Ins
    {k::PAD_PERIOD,     keypad, 0x5300, 0x532E, 0x9300, 0,      E_CTRL},           // keypad . Del
    {k::ISO_BACKSLASH,  other,  0x565C, 0x567C, 0,      0,      0},                // 102nd key \ |
    {k::F11,            other,  0x8500, 0x8700, 0x8900, 0x8B00, E_ALL},            // F11
    {k::F12,            other,  0x8600, 0x8800, 0x8A00, 0x8C00, E_ALL},            // F12
    {k::PAD_ENTER,      other,  0xE00D, 0xE00D, 0xE00A, 0xA600, E_ALT},            // keypad Enter
    {k::RIGHT_CTRL,     other,  0,      0,      0,      0,      0},                // right Ctrl
    {k::PAD_SLASH,      other,  0xE02F, 0xE02F, 0x9500, 0xA400, E_CTRL | E_ALT},   // keypad /
    {k::PRINT_SCREEN,   other,  0,      0,      0x7200, 0,      0},                // Print Screen
    {k::RIGHT_ALT,      other,  0,      0,      0,      0,      0},                // right Alt
    {k::HOME,           other,  0x47E0, 0x47E0, 0x77E0, 0x9700, E_ALT},            // grey Home
    {k::UP,             other,  0x48E0, 0x48E0, 0x8DE0, 0x9800, E_CTRL | E_ALT},   // grey Up
    {k::PAGE_UP,        other,  0x49E0, 0x49E0, 0x84E0, 0x9900, E_ALT},            // grey PgUp
    {k::LEFT,           other,  0x4BE0, 0x4BE0, 0x73E0, 0x9B00, E_ALT},            // grey Left
    {k::RIGHT,          other,  0x4DE0, 0x4DE0, 0x74E0, 0x9D00, E_ALT},            // grey Right
    {k::END,            other,  0x4FE0, 0x4FE0, 0x75E0, 0x9F00, E_ALT},            // grey End
    {k::DOWN,           other,  0x50E0, 0x50E0, 0x91E0, 0xA000, E_CTRL | E_ALT},   // grey Down
    {k::PAGE_DOWN,      other,  0x51E0, 0x51E0, 0x76E0, 0xA100, E_ALT},            // grey PgDn
    {k::INSERT,         other,  0x52E0, 0x52E0, 0x92E0, 0xA200, E_CTRL | E_ALT},   // grey Insert
    {k::DELETE,         other,  0x53E0, 0x53E0, 0x93E0, 0xA300, E_CTRL | E_ALT},   // grey Delete
}};
// clang-format on

static_assert(KEY_TABLE.size() == 101, "one row for every key of the 101/102-key keyboard");

constexpr bool keys_unique() {
    for (size_t i = 0; i < KEY_TABLE.size(); ++i) {
        for (size_t j = i + 1; j < KEY_TABLE.size(); ++j) {
            if (KEY_TABLE[i].key == KEY_TABLE[j].key) return false;
        }
    }
    return true;
}
static_assert(keys_unique(), "each key has one row");

// The row of each key by its code, so that a press costs no search: the
// settings commands look at every key with every shift combination.
constexpr uint8_t NO_ROW = 0xFF;
constexpr std::array<uint8_t, 256> ROW_OF_KEY = [] {
    std::array<uint8_t, 256> rows{};
    rows.fill(NO_ROW);
    for (size_t i = 0; i < KEY_TABLE.size(); ++i)
        rows[KEY_TABLE[i].key] = static_cast<uint8_t>(i);
    return rows;
}();

const KeyRow* find_row(PhysicalKey key) {
    const uint8_t row = ROW_OF_KEY[key];
    return row == NO_ROW ? nullptr : &KEY_TABLE[row];
}

}  // namespace

uint16_t enhanced_keystroke(PhysicalKey key, uint8_t shift_flags) {
    const KeyRow* row = find_row(key);
    if (row == nullptr) return 0;
    // Alt outranks Ctrl, which outranks Shift.
    if (shift_flags & FLAG_ALT) return row->alt;
    if (shift_flags & FLAG_CTRL) return row->ctrl;
    bool shifted = (shift_flags & (FLAG_LEFT_SHIFT | FLAG_RIGHT_SHIFT)) != 0;
    if (row->kind == letter && (shift_flags & FLAG_CAPS_LOCK)) shifted = !shifted;
    if (row->kind == keypad && (shift_flags & FLAG_NUM_LOCK)) shifted = !shifted;
    return shifted ? row->shift : row->plain;
}

bool enhanced_only(uint16_t word) {
    const uint8_t scan = word >> 8;
    // Scan codes above 84h (Ctrl-PgUp, the last of the standard set) are all
    // the enhanced keyboard's, except E0h, keypad Enter and /.
    if (scan > 0x84 && scan != 0xE0) return true;
    for (const KeyRow& row : KEY_TABLE) {
        const uint16_t words[] = {row.plain, row.shift, row.ctrl, row.alt};
        for (int column = 0; column < 4; ++column) {
            if ((row.enhanced_only & (1 << column)) && words[column] == word) return true;
        }
    }
    return false;
}

uint16_t standard_form(uint16_t word) {
    uint8_t scan = word >> 8;
    uint8_t character = word & 0xFF;
    if (character == 0xE0 && scan != 0) character = 0;
    if (scan == 0xE0) scan = character == '/' ? 0x35 : 0x1C;
    return static_cast<uint16_t>(scan << 8 | character);
}

}  // namespace emulated
