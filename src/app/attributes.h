// The screen attributes and shadow fill of LXCONFIG's windows, one name each.
// An attribute byte is the background in the high nibble and the foreground in
// the low one.  Window records point at these (mono_attribute,
// color_attribute), so they are objects, not only values.
#pragma once

#include <cstdint>

constexpr uint8_t GREY_ON_BLACK = 0x07;  // every window under monochrome attributes
constexpr uint8_t GREY_ON_BLUE = 0x17;   // the main menu and the option pages
constexpr uint8_t GREY_ON_RED = 0x47;    // the first-run and error dialogs
constexpr uint8_t BLACK_ON_GREY = 0x70;  // the title window

// The wide shadow is drawn with this character (0 would ask for the narrow one).
constexpr uint8_t WIDE_SHADOW_FILL = ' ';
