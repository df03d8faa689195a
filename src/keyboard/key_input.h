// Key input: the program's only contact with the keyboard.
#pragma once

#include <cstdint>

#include "pc/pc.h"

using KeyCode = uint16_t;  // high byte scan code, low byte character code

constexpr KeyCode KEY_ESCAPE = 0x011B;
constexpr KeyCode KEY_BACKSPACE = 0x0E08;
constexpr KeyCode KEY_ENTER = 0x1C0D;  // the main Enter
constexpr KeyCode KEY_HOME = 0x4700;
constexpr KeyCode KEY_UP = 0x4800;
constexpr KeyCode KEY_PAGE_UP = 0x4900;
constexpr KeyCode KEY_LEFT = 0x4B00;
constexpr KeyCode KEY_RIGHT = 0x4D00;
constexpr KeyCode KEY_END = 0x4F00;
constexpr KeyCode KEY_DOWN = 0x5000;
constexpr KeyCode KEY_PAGE_DOWN = 0x5100;
constexpr KeyCode KEY_INSERT = 0x5200;
constexpr KeyCode KEY_DELETE = 0x5300;

constexpr uint8_t scan_code_of(KeyCode key) {
    return static_cast<uint8_t>(key >> 8);
}
constexpr uint8_t char_code_of(KeyCode key) {
    return static_cast<uint8_t>(key & 0xFF);
}
constexpr uint8_t CHAR_ENTER = char_code_of(KEY_ENTER);  // Enter on the keypad too

struct ShiftState {
    uint8_t shift_keys;  // pc::FLAG_* bits, the low four bits of the BIOS flag byte
    uint8_t toggles;     // the lock states, the high four bits left in place
};

// 1 selects the enhanced read service (INT 16h 10h); any other value the standard one.
extern uint8_t enhanced_keyboard;

// Sets enhanced_keyboard when the BIOS reports a 101/102-key keyboard
// (0040:0096 bit 4), so that F11 and F12 can be read.
void detect_enhanced_keyboard();
KeyCode read_key();
ShiftState read_shift_state();
KeyCode fold_enhanced_key(KeyCode key);
void flush_keyboard();
