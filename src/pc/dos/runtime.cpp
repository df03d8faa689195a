// What a freestanding program still needs from a runtime: the block
// functions the compiler may call.
#include <cstddef>
#include <cstdint>

// The compiler emits calls to these for struct copies and large
// initialisations.  They move bytes within the program's own segment (DS,
// with ES equal to it).
extern "C" {

void* memcpy(void* to, const void* from, size_t count) {
    void* destination = to;
    asm volatile("rep movsb" : "+D"(destination), "+S"(from), "+c"(count) : : "memory");
    return to;
}

void* memmove(void* to, const void* from, size_t count) {
    if (to <= from || static_cast<const uint8_t*>(from) + count <= to) {
        return memcpy(to, from, count);
    }
    // Overlapping with the destination above: copy downward from the ends.
    void* last_to = static_cast<uint8_t*>(to) + count - 1;
    const void* last_from = static_cast<const uint8_t*>(from) + count - 1;
    asm volatile("std\n\trep movsb\n\tcld"
                 : "+D"(last_to), "+S"(last_from), "+c"(count)
                 :
                 : "memory");
    return to;
}

void* memset(void* to, int value, size_t count) {
    void* destination = to;
    asm volatile("rep stosb" : "+D"(destination), "+c"(count) : "a"(value) : "memory");
    return to;
}

int memcmp(const void* a, const void* b, size_t count) {
    const uint8_t* left = static_cast<const uint8_t*>(a);
    const uint8_t* right = static_cast<const uint8_t*>(b);
    for (size_t i = 0; i < count; ++i) {
        if (left[i] != right[i]) return left[i] - right[i];
    }
    return 0;
}

}  // extern "C"
