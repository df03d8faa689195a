// How the 256 character codes of the text screen are written to a terminal.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "pc/emulated/machine.h"

namespace terminal {

// The bytes that show each character code in one terminal cell.  Never a
// control byte: the adapter draws 00h-1Fh as glyphs, the terminal would act
// on them.
using GlyphTable = std::array<std::string, 256>;

// Every code as its code page 437 glyph in UTF-8.
GlyphTable utf8_glyphs();

// For a terminal whose locale is not UTF-8: `encode` gives the locale's bytes
// for a character, or nothing when the locale has none; lines, shades, blocks
// and the symbols of 00h-1Fh are shown in ASCII whatever the locale offers, so
// that boxes stay boxes.
GlyphTable fallback_glyphs(const std::function<std::optional<std::string>(char32_t)>& encode);

// The ASCII stand-in for a character code (a printable ASCII byte).
char ascii_fallback(uint8_t character);

using emulated::cp437_from_unicode;

void append_utf8(std::string& out, char32_t character);

}  // namespace terminal
