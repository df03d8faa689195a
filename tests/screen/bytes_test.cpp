// The byte and string helpers.
#include "screen/bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(Strings, AppendThenCopyJoinsTexts) {
    char buffer[16];
    // The filler makes a byte written too far, or a terminator written too early, show up in the
    // checks below.
    std::memset(buffer, '#', sizeof buffer);
    const char* texts = "Ctrl-\0F1\0";
    char* to = buffer;
    const char* from = texts;
    // Both pointers are passed by reference and move along with the text, which is what lets the
    // next call carry on where this one stopped. The count returned leaves out the terminator.
    const uint16_t appended = append_string(to, from);
    EXPECT_EQ(to, buffer + 5);   // no terminator written
    EXPECT_EQ(from, texts + 6);  // past the terminator: the next text
    EXPECT_EQ(buffer[5], '#');
    const uint16_t copied = copy_string(to, from);
    EXPECT_EQ(appended, 5);
    EXPECT_EQ(copied, 2);
    EXPECT_STREQ(buffer, "Ctrl-F1");
    EXPECT_EQ(to, buffer + 8);  // past the terminator
    EXPECT_EQ(from, texts + 9);
    EXPECT_EQ(buffer[8], '#');
}

TEST(Strings, EmptyTexts) {
    char buffer[4] = {'#', '#', '#', '#'};
    const char* empty = "";
    char* to = buffer;
    const char* from = empty;
    EXPECT_EQ(string_length(empty), 0);
    EXPECT_EQ(append_string(to, from), 0);
    EXPECT_EQ(to, buffer);
    EXPECT_EQ(from, empty + 1);
    // The append has already moved past the terminator, the only byte of this literal, so the
    // pointer must go back before it is read again.
    from = empty;
    EXPECT_EQ(copy_string(to, from), 0);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], '#');
    EXPECT_EQ(to, buffer + 1);
}

TEST(Strings, LengthStopsAtTheFirstZero) {
    EXPECT_EQ(string_length("abc"), 3);
    EXPECT_EQ(string_length("ab\0cd"), 2);
    // Longer than 255, so a length kept in a single byte would come out wrong.
    const std::string long_text(1000, 'x');
    EXPECT_EQ(string_length(long_text.c_str()), 1000);
}

TEST(Bytes, CopyAndFillTouchExactlyCountBytes) {
    uint8_t buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t source[3] = {0xA, 0xB, 0xC};
    copy_bytes(buffer + 2, source, 3);
    const uint8_t after_copy[8] = {1, 2, 0xA, 0xB, 0xC, 6, 7, 8};
    EXPECT_EQ(std::memcmp(buffer, after_copy, 8), 0);
    // A count of 0 must leave the buffer alone, for the copy here and for the fill further down.
    copy_bytes(buffer, source, 0);
    EXPECT_EQ(std::memcmp(buffer, after_copy, 8), 0);
    fill_bytes(buffer + 1, 0xEE, 2);
    fill_bytes(buffer, 0x55, 0);
    const uint8_t after_fill[8] = {1, 0xEE, 0xEE, 0xB, 0xC, 6, 7, 8};
    EXPECT_EQ(std::memcmp(buffer, after_fill, 8), 0);
}

TEST(Bytes, CopyToALowerAddressOverTheSameBytes) {
    // Closing a gap in a text moves its tail one place down.
    char text[] = "abXcdef";
    // The bytes must be copied from the lowest address up: each one is then read before the write
    // behind it gets there. The five are "cdef" and the terminator.
    copy_bytes(text + 2, text + 3, 5);  // with the terminator
    EXPECT_STREQ(text, "abcdef");
}

}  // namespace
