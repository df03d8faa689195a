// What the keyboard BIOS of the emulated PC makes of a key press, and how its
// standard read service (INT 16h 00h) differs from the enhanced one (10h).
#pragma once

#include <cstdint>

#include "pc/emulated/machine.h"

namespace emulated {

// The word the enhanced service (10h) delivers for `key` pressed with these
// shift flags held, lock flags included; 0 when the combination gives none.
uint16_t enhanced_keystroke(PhysicalKey key, uint8_t shift_flags);

// True for words that only the enhanced service delivers: the standard
// service takes them out of the buffer and throws them away.
bool enhanced_only(uint16_t word);

// A word the standard service does deliver, as it delivers it: the grey
// keys' character E0h becomes 00h, keypad Enter and / (scan code E0h) get the
// main keys' scan codes 1Ch and 35h.
uint16_t standard_form(uint16_t word);

}  // namespace emulated
