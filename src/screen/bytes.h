// Byte and string helpers shared by the whole program (near data).
#pragma once

#include <cstdint>

void copy_bytes(void* destination, const void* source, uint16_t count);
void fill_bytes(void* destination, uint8_t value, uint16_t count);
// Also usable at compile time, so that records can be checked against their texts.
constexpr uint16_t string_length(const char* text) {
    uint16_t length = 0;
    while (text[length] != 0)
        ++length;
    return length;
}
// A record's bytes as another type of the same size, at compile time too
// (std::bit_cast, which not every C++20 library has yet).
template <typename To, typename From>
constexpr To bytes_as(const From& from) {
    static_assert(sizeof(To) == sizeof(From));
    return __builtin_bit_cast(To, from);
}
// Copies without the terminator; both positions move on (the source past its
// terminator) so that texts can be joined.  Returns the characters copied.
uint16_t append_string(char*& destination, const char*& source);
// Copies with the terminator; both positions move past the terminators.
// Returns the length without the terminator.
uint16_t copy_string(char*& destination, const char*& source);
