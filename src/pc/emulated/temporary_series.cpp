// The names of a save's temporary files, the same on every host system.
#include <fcntl.h>

#include <cerrno>
#include <random>

#include "pc/emulated/host_files.h"

namespace emulated {

namespace {

constexpr const char* SERIES = ".lx";
constexpr size_t SERIES_DIGITS = 16;

}  // namespace

std::string temporary_series_name(const std::string& file) {
    static std::random_device source;
    static const char* const digits = "0123456789abcdef";
    std::string name = file + SERIES;
    // Each draw fills eight hex digits, four bits apiece from the low end, so two draws make the
    // 16. SERIES_DIGITS has to stay a multiple of 8, or the names outgrow the length
    // in_temporary_series accepts.
    for (size_t i = 0; i < SERIES_DIGITS; i += 8) {
        uint32_t bits = source();
        for (int digit = 0; digit < 8; ++digit, bits >>= 4)
            name += digits[bits & 0xF];
    }
    return name;
}

bool in_temporary_series(const std::string& candidate, const std::string& file) {
    const std::string stem = file + SERIES;
    if (!candidate.starts_with(stem)) return false;
    const std::string tail = candidate.substr(stem.size());
    const bool random = tail.size() == SERIES_DIGITS &&
                        tail.find_first_not_of("0123456789abcdef") == std::string::npos;
    // One or two decimal digits also belong to the series: a tail of "7" or "42" matches, "123"
    // does not.
    const bool numbered = !tail.empty() && tail.size() <= 2 &&
                          tail.find_first_not_of("0123456789") == std::string::npos;
    return random || numbered;
}

int create_temporary(const Place& beside, std::string& name) {
    for (int attempt = 0; attempt < TEMPORARY_NAME_TRIES; ++attempt) {
        name = temporary_series_name(beside.name);
        // O_EXCL refuses a name already taken instead of opening that file. Only this refusal
        // draws another name; any other result, descriptor or error, goes straight back with the
        // name tried left in `name`.
        const int fd = open_regular(Place{beside.folder, name}, O_RDWR | O_CREAT | O_EXCL);
        if (fd != -EEXIST) return fd;
    }
    return -EEXIST;
}

}  // namespace emulated
