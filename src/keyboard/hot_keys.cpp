// Hot-key capture and naming.
//
// The key-name table is kept packed: each entry is its name, a NUL and the
// modifier rule, one entry right after the other and no index, and a lookup
// walks from the first entry (at keyboard speed that costs nothing).  It is
// packed at compile time from the readable rows below, so the rows are what a
// reader checks and the packed bytes are what the program walks.
#include "keyboard/hot_keys.h"

#include <array>
#include <cstddef>

#include "keyboard/key_input.h"
#include "screen/bytes.h"

namespace {

struct KeyNameRow {
    const char* name;
    uint8_t rule;
};

// Short column values so that the table reads as one row a key.
constexpr uint8_t NEVER = RULE_REFUSED;
constexpr uint8_t CTRL_ALT = RULE_CTRL_OR_ALT;
constexpr uint8_t ONE_SHIFT = RULE_ONE_SHIFT;
constexpr uint8_t CTRL = pc::FLAG_CTRL;  // the scan code only comes with Ctrl held
constexpr uint8_t ALT = pc::FLAG_ALT;    // the scan code only comes with Alt held

// The shift keys, the lock keys and Ctrl with PrtSc are named by one blank.
// clang-format off
constexpr KeyNameRow KEY_NAME_ROWS[] = {
//   name           rule         scan code
    {"Escape",      NEVER},      // 01h
    {"1",           CTRL_ALT},   // 02h
    {"2",           CTRL_ALT},   // 03h
    {"3",           CTRL_ALT},   // 04h
    {"4",           CTRL_ALT},   // 05h
    {"5",           CTRL_ALT},   // 06h
    {"6",           CTRL_ALT},   // 07h
    {"7",           CTRL_ALT},   // 08h
    {"8",           CTRL_ALT},   // 09h
    {"9",           CTRL_ALT},   // 0Ah
    {"0",           CTRL_ALT},   // 0Bh
    {"-",           CTRL_ALT},   // 0Ch
    {"=",           CTRL_ALT},   // 0Dh
    {"Backspace",   NEVER},      // 0Eh
    {"Tab",         CTRL_ALT},   // 0Fh
    {"Q",           CTRL_ALT},   // 10h
    {"W",           CTRL_ALT},   // 11h
    {"E",           CTRL_ALT},   // 12h
    {"R",           CTRL_ALT},   // 13h
    {"T",           CTRL_ALT},   // 14h
    {"Y",           CTRL_ALT},   // 15h
    {"U",           CTRL_ALT},   // 16h
    {"I",           CTRL_ALT},   // 17h
    {"O",           CTRL_ALT},   // 18h
    {"P",           CTRL_ALT},   // 19h
    {"[",           CTRL_ALT},   // 1Ah
    {"]",           CTRL_ALT},   // 1Bh
    {"Enter",       NEVER},      // 1Ch
    {" ",           NEVER},      // 1Dh Ctrl
    {"A",           CTRL_ALT},   // 1Eh
    {"S",           CTRL_ALT},   // 1Fh
    {"D",           CTRL_ALT},   // 20h
    {"F",           CTRL_ALT},   // 21h
    {"G",           CTRL_ALT},   // 22h
    {"H",           CTRL_ALT},   // 23h
    {"J",           CTRL_ALT},   // 24h
    {"K",           CTRL_ALT},   // 25h
    {"L",           CTRL_ALT},   // 26h
    {";",           CTRL_ALT},   // 27h
    {"'",           CTRL_ALT},   // 28h
    {"`",           CTRL_ALT},   // 29h
    {" ",           NEVER},      // 2Ah left Shift
    {"\\",          CTRL_ALT},   // 2Bh
    {"Z",           CTRL_ALT},   // 2Ch
    {"X",           CTRL_ALT},   // 2Dh
    {"C",           CTRL_ALT},   // 2Eh
    {"V",           CTRL_ALT},   // 2Fh
    {"B",           CTRL_ALT},   // 30h
    {"N",           CTRL_ALT},   // 31h
    {"M",           CTRL_ALT},   // 32h
    {",",           CTRL_ALT},   // 33h
    {".",           CTRL_ALT},   // 34h
    {"/",           CTRL_ALT},   // 35h
    {" ",           NEVER},      // 36h right Shift
    {"*",           CTRL_ALT},   // 37h
    {" ",           NEVER},      // 38h Alt
    {"Space",       CTRL_ALT},   // 39h
    {" ",           NEVER},      // 3Ah Caps Lock
    {"F1",          CTRL_ALT},   // 3Bh
    {"F2",          CTRL_ALT},   // 3Ch
    {"F3",          CTRL_ALT},   // 3Dh
    {"F4",          CTRL_ALT},   // 3Eh
    {"F5",          CTRL_ALT},   // 3Fh
    {"F6",          CTRL_ALT},   // 40h
    {"F7",          CTRL_ALT},   // 41h
    {"F8",          CTRL_ALT},   // 42h
    {"F9",          CTRL_ALT},   // 43h
    {"F10",         CTRL_ALT},   // 44h
    {" ",           NEVER},      // 45h Num Lock
    {" ",           NEVER},      // 46h Scroll Lock
    {"Home",        CTRL_ALT},   // 47h
    {"up",          CTRL_ALT},   // 48h
    {"PgUp",        CTRL_ALT},   // 49h
    {"pad-minus",   CTRL_ALT},   // 4Ah
    {"left",        CTRL_ALT},   // 4Bh
    {"Shift-pad-5", ONE_SHIFT},  // 4Ch
    {"right",       CTRL_ALT},   // 4Dh
    {"pad-plus",    CTRL_ALT},   // 4Eh
    {"End",         CTRL_ALT},   // 4Fh
    {"down",        CTRL_ALT},   // 50h
    {"PgDn",        CTRL_ALT},   // 51h
    {"Insert",      CTRL_ALT},   // 52h
    {"Del",         CTRL_ALT},   // 53h
    {"Shift-F1",    ONE_SHIFT},  // 54h
    {"Shift-F2",    ONE_SHIFT},  // 55h
    {"Shift-F3",    ONE_SHIFT},  // 56h
    {"Shift-F4",    ONE_SHIFT},  // 57h
    {"Shift-F5",    ONE_SHIFT},  // 58h
    {"Shift-F6",    ONE_SHIFT},  // 59h
    {"Shift-F7",    ONE_SHIFT},  // 5Ah
    {"Shift-F8",    ONE_SHIFT},  // 5Bh
    {"Shift-F9",    ONE_SHIFT},  // 5Ch
    {"Shift-F10",   ONE_SHIFT},  // 5Dh
    {"Ctrl-F1",     CTRL},       // 5Eh
    {"Ctrl-F2",     CTRL},       // 5Fh
    {"Ctrl-F3",     CTRL},       // 60h
    {"Ctrl-F4",     CTRL},       // 61h
    {"Ctrl-F5",     CTRL},       // 62h
    {"Ctrl-F6",     CTRL},       // 63h
    {"Ctrl-F7",     CTRL},       // 64h
    {"Ctrl-F8",     CTRL},       // 65h
    {"Ctrl-F9",     CTRL},       // 66h
    {"Ctrl-F10",    CTRL},       // 67h
    {"Alt-F1",      ALT},        // 68h
    {"Alt-F2",      ALT},        // 69h
    {"Alt-F3",      ALT},        // 6Ah
    {"Alt-F4",      ALT},        // 6Bh
    {"Alt-F5",      ALT},        // 6Ch
    {"Alt-F6",      ALT},        // 6Dh
    {"Alt-F7",      ALT},        // 6Eh
    {"Alt-F8",      ALT},        // 6Fh
    {"Alt-F9",      ALT},        // 70h
    {"Alt-F10",     ALT},        // 71h
    {" ",           NEVER},      // 72h Ctrl with PrtSc
    {"Ctrl-left",   CTRL},       // 73h
    {"Ctrl-right",  CTRL},       // 74h
    {"Ctrl-End",    CTRL},       // 75h
    {"Ctrl-PgDn",   CTRL},       // 76h
    {"Ctrl-Home",   CTRL},       // 77h
    {"Alt-1",       ALT},        // 78h
    {"Alt-2",       ALT},        // 79h
    {"Alt-3",       ALT},        // 7Ah
    {"Alt-4",       ALT},        // 7Bh
    {"Alt-5",       ALT},        // 7Ch
    {"Alt-6",       ALT},        // 7Dh
    {"Alt-7",       ALT},        // 7Eh
    {"Alt-8",       ALT},        // 7Fh
    {"Alt-9",       ALT},        // 80h
    {"Alt-0",       ALT},        // 81h
    {"Alt-hyphen",  ALT},        // 82h
    {"Alt-=",       ALT},        // 83h
    {"Ctrl-PgUp",   CTRL},       // 84h
    {"F11",         CTRL_ALT},   // 85h
    {"F12",         CTRL_ALT},   // 86h
    {"Shift-F11",   ONE_SHIFT},  // 87h
    {"Shift-F12",   ONE_SHIFT},  // 88h
    {"Ctrl-F11",    CTRL},       // 89h
    {"Ctrl-F12",    CTRL},       // 8Ah
    {"Alt-F11",     ALT},        // 8Bh
    {"Alt-F12",     ALT},        // 8Ch
};
// clang-format on

constexpr size_t ROW_COUNT = sizeof(KEY_NAME_ROWS) / sizeof(KEY_NAME_ROWS[0]);
static_assert(ROW_COUNT == MAX_SCAN_CODE, "one row for each scan code from 01h");

constexpr size_t name_length(const char* name) {
    size_t length = 0;
    while (name[length] != '\0')
        ++length;
    return length;
}

constexpr bool rows_are_well_formed() {
    for (const KeyNameRow& row : KEY_NAME_ROWS) {
        const size_t length = name_length(row.name);
        if (length < 1 || length > 11) return false;
    }
    return true;
}
static_assert(rows_are_well_formed(), "every name has 1 to 11 characters");

constexpr size_t packed_size() {
    size_t size = 0;
    for (const KeyNameRow& row : KEY_NAME_ROWS)
        size += name_length(row.name) + 2;
    return size;
}

constexpr size_t KEY_NAME_TABLE_SIZE = packed_size();
// 140 entries: 558 name characters, plus a NUL and a rule byte each.
static_assert(KEY_NAME_TABLE_SIZE == 838, "the packed table's size has changed");

using PackedTable = std::array<char, KEY_NAME_TABLE_SIZE>;

constexpr PackedTable pack_key_names() {
    PackedTable packed{};
    size_t at = 0;
    for (const KeyNameRow& row : KEY_NAME_ROWS) {
        for (const char* c = row.name; *c != '\0'; ++c)
            packed[at++] = *c;
        packed[at++] = '\0';
        packed[at++] = static_cast<char>(row.rule);
    }
    return packed;
}

constexpr PackedTable KEY_NAME_TABLE = pack_key_names();

constexpr const char* PREFIX_RIGHT_SHIFT = "R";
constexpr const char* PREFIX_LEFT_SHIFT = "L";
constexpr const char* PREFIX_CTRL = "Ctrl-";
constexpr const char* PREFIX_ALT = "Alt-";

HotKeyCapture refused(uint8_t scan_code) {
    HotKeyCapture capture{};
    capture.accepted = false;
    capture.key = HotKey{0, 0, 0};
    capture.prefix = nullptr;
    capture.name = nullptr;
    capture.scan_code = scan_code;
    return capture;
}

}  // namespace

KeyNameLookup find_key_name(uint8_t scan_code) {
    if (scan_code == 0 || scan_code > MAX_SCAN_CODE) return KeyNameLookup{false, nullptr, 0};
    const char* entry = KEY_NAME_TABLE.data();
    for (uint8_t skip = 1; skip < scan_code; ++skip) {
        while (*entry != '\0')
            ++entry;
        entry += 2;  // the NUL and the rule byte
    }
    const char* name = entry;
    while (*entry != '\0')
        ++entry;
    return KeyNameLookup{true, name, static_cast<uint8_t>(entry[1])};
}

HotKeyCapture capture_hot_key() {
    const KeyCode key = read_key();
    // Sampled right after the key so that it tells what is held with it.
    const uint8_t shift_keys = read_shift_state().shift_keys;
    const uint8_t scan_code = scan_code_of(key);

    const KeyNameLookup entry = find_key_name(scan_code);
    if (!entry.found) return refused(scan_code);

    uint8_t shift_mask = 0;
    const char* prefix = nullptr;
    switch (entry.modifier_rule) {
        case RULE_REFUSED:
            return refused(scan_code);
        case RULE_CTRL_OR_ALT:
            if (shift_keys == pc::FLAG_CTRL) {
                shift_mask = pc::FLAG_CTRL;
                prefix = PREFIX_CTRL;
            } else if (shift_keys == pc::FLAG_ALT) {
                shift_mask = pc::FLAG_ALT;
                prefix = PREFIX_ALT;
            } else {
                return refused(scan_code);
            }
            break;
        case RULE_ONE_SHIFT:
            if (shift_keys == pc::FLAG_RIGHT_SHIFT) {
                shift_mask = pc::FLAG_RIGHT_SHIFT;
                prefix = PREFIX_RIGHT_SHIFT;
            } else if (shift_keys == pc::FLAG_LEFT_SHIFT) {
                shift_mask = pc::FLAG_LEFT_SHIFT;
                prefix = PREFIX_LEFT_SHIFT;
            } else {
                return refused(scan_code);
            }
            break;
        default:
            // The scan code itself says which shift key is down.
            shift_mask = entry.modifier_rule;
            break;
    }

    // The enhanced service can bring combinations whose name does not fit
    // the 12 text bytes of a HotKeyName (Alt with the keypad minus gives
    // "Alt-pad-minus"); a shortened name would be ambiguous, so such a key
    // is refused like any other illegal one.
    const uint16_t prefix_length = prefix != nullptr ? string_length(prefix) : 0;
    if (prefix_length + string_length(entry.name) > HOT_KEY_NAME_CAPACITY) {
        return refused(scan_code);
    }

    HotKeyCapture capture{};
    capture.accepted = true;
    capture.key = HotKey{shift_mask, scan_code, char_code_of(key)};
    capture.prefix = prefix;
    capture.name = entry.name;
    capture.scan_code = scan_code;
    return capture;
}

HotKeyCapture capture_hot_key_named(char* text_area) {
    const HotKeyCapture capture = capture_hot_key();
    if (!capture.accepted) return capture;
    char* destination = text_area;
    if (capture.prefix != nullptr) {
        const char* prefix = capture.prefix;
        append_string(destination, prefix);
    }
    const char* name = capture.name;
    copy_string(destination, name);
    return capture;
}
