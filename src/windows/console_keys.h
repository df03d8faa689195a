// The Windows console's key events as the keys of a PC keyboard.
//
// The console names the physical key of each event by its scan code, the
// PC's own set-1 make code, with ENHANCED_KEY for the keys a PC sends with an
// E0h prefix; it says which Ctrl and Alt are held, each side apart, and what
// the user's layout typed.  Left and right Shift are told apart by the scan
// codes of their own key events.
#pragma once

#include <cstdint>
#include <optional>

#include "pc/emulated/host.h"
#include "pc/emulated/typing.h"

namespace windows {

// The bits of a key event's dwControlKeyState.
constexpr uint32_t RIGHT_ALT_HELD = 0x0001, LEFT_ALT_HELD = 0x0002;
constexpr uint32_t RIGHT_CTRL_HELD = 0x0004, LEFT_CTRL_HELD = 0x0008;
constexpr uint32_t SHIFT_HELD = 0x0010, NUM_LOCK_ON = 0x0020, SCROLL_LOCK_ON = 0x0040;
constexpr uint32_t CAPS_LOCK_ON = 0x0080, ENHANCED = 0x0100;

// One KEY_EVENT_RECORD, the fields that count.
struct ConsoleKeyEvent {
    bool down = true;
    uint16_t virtual_key = 0;
    uint16_t scan_code = 0;
    char16_t character = 0;  // UTF-16: a character beyond it comes in two events
    uint32_t control_state = 0;
};

class ConsoleKeyboard {
public:
    // What the event gives the PC, if anything.
    std::optional<emulated::HostKey> take(const ConsoleKeyEvent& event);

private:
    emulated::ModifierKeys held_;
    char16_t high_surrogate_ = 0;
};

}  // namespace windows
