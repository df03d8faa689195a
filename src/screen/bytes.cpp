// Byte and string helpers on the program's own data.
#include "screen/bytes.h"

void copy_bytes(void* destination, const void* source, uint16_t count) {
    auto* to = static_cast<uint8_t*>(destination);
    const auto* from = static_cast<const uint8_t*>(source);
    // Upward from the first byte, so a copy to a lower address over the same
    // bytes (closing a gap in a text) is safe.
    for (uint16_t i = 0; i < count; ++i)
        to[i] = from[i];
}

void fill_bytes(void* destination, uint8_t value, uint16_t count) {
    auto* to = static_cast<uint8_t*>(destination);
    for (uint16_t i = 0; i < count; ++i)
        to[i] = value;
}

uint16_t append_string(char*& destination, const char*& source) {
    uint16_t copied = 0;
    while (*source != 0) {
        *destination++ = *source++;
        ++copied;
    }
    ++source;  // past the terminator, ready for the next text of a list
    return copied;
}

uint16_t copy_string(char*& destination, const char*& source) {
    const uint16_t copied = append_string(destination, source);
    *destination++ = 0;
    return copied;
}
