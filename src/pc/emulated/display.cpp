// The colour adapters' palette and cursor.
#include "pc/emulated/display.h"

#include <algorithm>

namespace emulated {

// clang-format off
const std::array<uint32_t, 16> PC_PALETTE = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};
// clang-format on

CursorLook cursor_look(uint16_t shape, uint8_t height) {
    int start = (shape >> 8) & 0x1F;
    int end = shape & 0x1F;
    // Bit 5 of the first line switches the cursor off; a first line below the
    // cell or below the last line shows nothing either.
    if ((shape & 0x2000) != 0 || start > end || start >= height) return CursorLook::hidden;
    end = std::min(end, height - 1);
    return (end - start + 1) * 2 >= height ? CursorLook::block : CursorLook::underline;
}

uint8_t cell_height(const Machine& machine) {
    return machine.text_segment() == MONO_TEXT_SEGMENT ? 14 : 8;
}

char32_t shown_character(uint8_t character) {
    char32_t c = CP437_TO_UNICODE[character];
    return c < 0x20 || (c >= 0x7F && c < 0xA0) ? U' ' : c;
}

}  // namespace emulated
