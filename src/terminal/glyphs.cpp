// Glyph tables for UTF-8 and for other locales.
#include "terminal/glyphs.h"

#include "pc/emulated/display.h"

namespace terminal {

namespace {

// The ASCII stand-in of each character code: the base letter of an accented
// one, '+', '-', '|' for box lines, a look-alike for the rest.
// clang-format off
constexpr char ASCII_FALLBACK[257] =
//   0123456789ABCDEF
    " @@*****#o#*****"   // 0x
    "><|!PS_|^v><L-^v"   // 1x
    " !\"#$%&'()*+,-./"  // 2x
    "0123456789:;<=>?"   // 3x
    "@ABCDEFGHIJKLMNO"   // 4x
    "PQRSTUVWXYZ[\\]^_"  // 5x
    "`abcdefghijklmno"   // 6x
    "pqrstuvwxyz{|}~^"   // 7x
    "CueaaaaceeeiiiAA"   // 8x
    "EaAooouuyOUcLYPf"   // 9x
    "aiounNao?--%%!<>"   // Ax
    ".:#|++++++|+++++"   // Bx
    "++++-++++++++=++"   // Cx
    "++++++++++++####"   // Dx
    "aBGpSsutFOOd8fen"   // Ex
    "=+><()/~o..vn2# ";  // Fx
// clang-format on
static_assert(sizeof(ASCII_FALLBACK) == 257);

// Lines, shades and blocks: a locale that has some of them (few have all)
// would mix glyphs of two kinds in one box.
bool always_ascii(uint8_t character) {
    return (character >= 0xB0 && character <= 0xDF) || character == 0xFE;
}

}  // namespace

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

char ascii_fallback(uint8_t character) {
    return ASCII_FALLBACK[character];
}

GlyphTable utf8_glyphs() {
    GlyphTable table;
    for (int code = 0; code < 256; ++code) {
        append_utf8(table[code], emulated::shown_character(static_cast<uint8_t>(code)));
    }
    return table;
}

GlyphTable fallback_glyphs(const std::function<std::optional<std::string>(char32_t)>& encode) {
    GlyphTable table;
    for (int code = 0; code < 256; ++code) {
        auto character = static_cast<uint8_t>(code);
        char32_t c = emulated::CP437_TO_UNICODE[code];
        std::optional<std::string> bytes;
        if (c >= 0x80 && !always_ascii(character)) bytes = encode(c);
        bool usable = bytes && !bytes->empty();
        if (usable) {
            // C1 control codes too: an 8-bit terminal acts on 80h-9Fh.
            for (unsigned char b : *bytes)
                usable = usable && b >= 0x20 && !(b >= 0x7F && b < 0xA0);
        }
        table[code] = usable ? *bytes : std::string(1, ASCII_FALLBACK[code]);
    }
    return table;
}

}  // namespace terminal
