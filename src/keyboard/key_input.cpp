// Key input through the BIOS keyboard service, with the extra codes of the
// enhanced keyboard folded into those of the standard one.
#include "keyboard/key_input.h"

#include "pc/pc.h"

PROGRAM_STATE uint8_t enhanced_keyboard = 0;

namespace {

constexpr uint8_t ENHANCED_MARK = 0xE0;  // the enhanced service's grey-key byte
constexpr uint8_t SCAN_MAIN_SLASH = 0x35;
constexpr uint8_t CHAR_SLASH = 0x2F;
constexpr uint8_t SHIFT_KEY_BITS =
    pc::FLAG_RIGHT_SHIFT | pc::FLAG_LEFT_SHIFT | pc::FLAG_CTRL | pc::FLAG_ALT;
constexpr uint8_t TOGGLE_BITS = static_cast<uint8_t>(~SHIFT_KEY_BITS);
// DOS 0Ch runs this input function after the flush; 00h is none, so no key is read.
constexpr uint8_t NO_INPUT_FUNCTION = 0x00;

constexpr KeyCode key_code(uint8_t scan, uint8_t character) {
    return static_cast<KeyCode>(scan << 8 | character);
}

}  // namespace

void detect_enhanced_keyboard() {
    if ((pc::read_byte(pc::KEYBOARD_STATUS_3) & pc::ENHANCED_KEYBOARD_PRESENT) != 0) {
        enhanced_keyboard = 1;
    }
}

KeyCode read_key() {
    const KeyCode key = enhanced_keyboard == 1 ? pc::bios_read_enhanced_key() : pc::bios_read_key();
    return fold_enhanced_key(key);
}

ShiftState read_shift_state() {
    const uint8_t flags = pc::bios_shift_flags();
    return {static_cast<uint8_t>(flags & SHIFT_KEY_BITS),
            static_cast<uint8_t>(flags & TOGGLE_BITS)};
}

KeyCode fold_enhanced_key(KeyCode key) {
    uint8_t scan = scan_code_of(key);
    uint8_t character = char_code_of(key);
    // A grey cursor-block key reads like its keypad twin.  With scan code 0
    // the E0h was typed as Alt plus keypad digits and is a real character.
    if (character == ENHANCED_MARK && scan != 0) character = 0;
    // Keypad Enter and keypad slash read like the main keys; other keys with
    // this scan code (Ctrl with keypad Enter) stay as they are.
    if (scan == ENHANCED_MARK) {
        if (character == CHAR_ENTER) {
            scan = scan_code_of(KEY_ENTER);
        } else if (character == CHAR_SLASH) {
            scan = SCAN_MAIN_SLASH;
        }
    }
    return key_code(scan, character);
}

void flush_keyboard() {
    pc::dos_flush_keyboard(NO_INPUT_FUNCTION);
}
