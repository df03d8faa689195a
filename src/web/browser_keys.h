// The page's keyboard events as the keys of a PC keyboard.
//
// A browser names the physical key of each event (KeyboardEvent.code, the
// place on a US keyboard) and what the user's layout made of it
// (KeyboardEvent.key).  Left and right Shift, Ctrl and Alt are keys of their
// own, so their sides are known from the presses and releases seen.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "pc/emulated/machine.h"
#include "pc/emulated/typing.h"

namespace web {

// The physical key a KeyboardEvent.code names, if a PC keyboard has it.
std::optional<emulated::PhysicalKey> physical_key(std::string_view code);

struct BrowserEvent {
    bool press = true;       // keydown (a repeat too); false for keyup
    std::string_view code;   // KeyboardEvent.code
    std::string_view key;    // KeyboardEvent.key, UTF-8
    bool shift = false;      // KeyboardEvent.shiftKey
    bool ctrl = false;       // ctrlKey
    bool alt = false;        // altKey
    bool alt_graph = false;  // getModifierState("AltGraph")
    bool caps_lock = false;  // getModifierState("CapsLock")
    bool num_lock = false;   // getModifierState("NumLock")
};

class BrowserKeyboard {
public:
    // What the event gives the PC, if anything.
    std::optional<emulated::HostKey> take(const BrowserEvent& event);

private:
    emulated::ModifierKeys held_;
};

}  // namespace web
