// Compile-time checks on the option pages' window texts, so that a record's
// size and its TextList cannot drift apart unnoticed.
#pragma once

#include <cstdint>

// Lines of a TextList: zero-terminated lines up to the closing empty line.
// The pages write each line with its own "\0", so the literal's terminator
// is the closing empty line.
constexpr uint8_t text_list_lines(const char* list) {
    uint8_t lines = 0;
    while (*list != '\0') {
        while (*list != '\0')
            ++list;
        ++list;
        ++lines;
    }
    return lines;
}

// Length of the longest line of a TextList.
constexpr uint8_t text_list_longest(const char* list) {
    uint8_t longest = 0;
    while (*list != '\0') {
        uint8_t length = 0;
        while (*list != '\0') {
            ++list;
            ++length;
        }
        ++list;
        if (length > longest) longest = length;
    }
    return longest;
}

constexpr uint8_t text_length(const char* text) {
    uint8_t length = 0;
    while (text[length] != '\0')
        ++length;
    return length;
}
