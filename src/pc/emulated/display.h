// How the colour adapters show the text page: the 16 colours, the cursor's
// look and the character cells, for every host that draws the screen.
#pragma once

#include <array>
#include <cstdint>

#include "pc/emulated/machine.h"

namespace emulated {

// The red, green and blue of the 16 colours of the colour adapters.
extern const std::array<uint32_t, 16> PC_PALETTE;

enum class CursorLook { hidden, underline, block };
// `cell_height` in scan lines: 14 on the monochrome adapter, else 8.
CursorLook cursor_look(uint16_t shape, uint8_t cell_height);
uint8_t cell_height(const Machine& machine);

// An attribute byte as the colour adapters show it after power on, with
// blinking on: bit 7 makes the character blink instead of brightening the
// background.
struct CellColors {
    uint8_t foreground;  // 0-15, an index into PC_PALETTE
    uint8_t background;  // 0-7
    bool blinking;
};
constexpr CellColors cell_colors(uint8_t attribute) {
    return CellColors{static_cast<uint8_t>(attribute & 0x0F),
                      static_cast<uint8_t>((attribute >> 4) & 0x07), (attribute & 0x80) != 0};
}

// The glyph of a character code as a host shows it: its code page 437
// character, never a control.
char32_t shown_character(uint8_t character);

}  // namespace emulated
