// Byte and string helpers shared by the whole program (near data).
#pragma once

#include <cstdint>

void copy_bytes(void* destination, const void* source, uint16_t count);
void fill_bytes(void* destination, uint8_t value, uint16_t count);
uint16_t string_length(const char* text);
// Copies without the terminator; both positions move on (the source past its
// terminator) so that texts can be joined.  Returns the characters copied.
uint16_t append_string(char*& destination, const char*& source);
// Copies with the terminator; both positions move past the terminators.
// Returns the length without the terminator.
uint16_t copy_string(char*& destination, const char*& source);
