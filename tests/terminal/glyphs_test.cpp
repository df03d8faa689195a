// The glyph tables: every code a glyph, no control byte ever, ASCII lines
// and shades where the locale is not UTF-8.
#include "terminal/glyphs.h"

#include <gtest/gtest.h>

namespace terminal {
namespace {

TEST(Glyphs, EveryCodeIsItsCodePage437GlyphInUtf8) {
    GlyphTable table = utf8_glyphs();
    for (int code = 0; code < 256; ++code) {
        ASSERT_FALSE(table[code].empty()) << code;
        for (unsigned char b : table[code]) {
            EXPECT_TRUE(b >= 0x20 && b != 0x7F) << "code " << code << " sends byte " << int{b};
        }
    }
    EXPECT_EQ(table[0x00], " ");
    EXPECT_EQ(table[0x01], "\u263A");
    EXPECT_EQ(table[0x10], "\u25BA");  // the triangle, not a DLE
    EXPECT_EQ(table[0x1B], "\u2190");  // an arrow, not an Escape
    EXPECT_EQ(table[0x7F], "\u2302");
    EXPECT_EQ(table[0xB1], "\u2592");
    EXPECT_EQ(table[0xC9], "\u2554");
    EXPECT_EQ(table[0xFB], "\u221A");
    EXPECT_EQ(table['A'], "A");
}

TEST(Glyphs, OtherLocalesShowLinesAndShadesInAscii) {
    GlyphTable plain = fallback_glyphs([](char32_t) { return std::nullopt; });
    for (int code = 0; code < 256; ++code) {
        ASSERT_EQ(plain[code].size(), 1u) << code;
        EXPECT_TRUE(plain[code][0] >= 0x20 && plain[code][0] < 0x7F) << code;
    }
    EXPECT_EQ(plain[0xC9] + plain[0xCD] + plain[0xBB], "+=+");
    EXPECT_EQ(plain[0xB3] + plain[0xBA] + plain[0xC4], "||-");
    EXPECT_EQ(plain[0xB1], ":");
    EXPECT_EQ(plain[0x82], "e");
    EXPECT_EQ(plain[0x10], ">");

    // A Latin-1 locale keeps its letters, still not its box lines; what would
    // be a C1 control in an 8-bit terminal is never taken.
    GlyphTable latin1 = fallback_glyphs([](char32_t c) -> std::optional<std::string> {
        if (c < 0x100) return std::string(1, static_cast<char>(c));
        if (c == 0x2502) return std::string(1, '\x85');
        return std::nullopt;
    });
    EXPECT_EQ(latin1[0x82], "\xE9");
    EXPECT_EQ(latin1[0xC4], "-");
    EXPECT_EQ(latin1[0xB3], "|");
}

TEST(Glyphs, TypedCharactersFindTheirCodes) {
    EXPECT_EQ(cp437_from_unicode(U'\u00E9'), 0x82);
    EXPECT_EQ(cp437_from_unicode(U' '), 0x20);
    EXPECT_EQ(cp437_from_unicode(U'\u2592'), 0xB1);
    EXPECT_EQ(cp437_from_unicode(U'\u20AC'), std::nullopt);
}

}  // namespace
}  // namespace terminal
