// Hot-key capture and naming: one keystroke with the shift keys held, judged
// against the key-name table and turned into the record and the readable name
// that LEXIMOR.CFG stores.
#pragma once

#include <cstdint>

struct HotKey {
    uint8_t shift_mask;  // exactly one SHIFT_* bit
    uint8_t scan_code;
    uint8_t char_code;
};
static_assert(sizeof(HotKey) == 3);

constexpr uint8_t HOT_KEY_NAME_CAPACITY = 12;

struct HotKeyName {
    uint8_t capacity;  // 12: capture never changes it
    char text[HOT_KEY_NAME_CAPACITY];
    uint8_t terminator;
};
static_assert(sizeof(HotKeyName) == 14);

constexpr uint8_t MAX_SCAN_CODE = 140;
constexpr uint8_t RULE_CTRL_OR_ALT = 0x00;
constexpr uint8_t RULE_ONE_SHIFT = 0x01;
constexpr uint8_t RULE_REFUSED = 0xFF;

struct KeyNameLookup {
    bool found;  // false for scan code 0 and above MAX_SCAN_CODE
    const char* name;
    uint8_t modifier_rule;
};

struct HotKeyCapture {
    bool accepted;
    HotKey key;          // accepted only
    const char* prefix;  // accepted only: "R", "L", "Ctrl-", "Alt-" or nullptr
    const char* name;    // accepted only: the table's name
    uint8_t scan_code;   // the keystroke's scan code, accepted or refused
};

KeyNameLookup find_key_name(uint8_t scan_code);
HotKeyCapture capture_hot_key();
// On acceptance writes prefix and name with its NUL from `text_area`, offset 1
// of a HotKeyName; never past its 12 text bytes and terminator.
HotKeyCapture capture_hot_key_named(char* text_area);
