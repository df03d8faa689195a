// A directory of its own for one test, made new under the system's temporary
// folder and removed with everything in it at the end.
#pragma once

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace harness {

inline std::filesystem::path make_temporary_directory(const std::string& prefix) {
#ifdef _WIN32
    // No mkdtemp: a random name, taken only where create_directory made it.
    std::random_device random;
    for (;;) {
        const std::filesystem::path path =
            std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(random()));
        if (std::filesystem::create_directory(path)) return path;
    }
#else
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    }
    return pattern;
#endif
}

struct TemporaryDirectory {
    explicit TemporaryDirectory(const std::string& prefix)
        : path(make_temporary_directory(prefix)) {}
    ~TemporaryDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    std::filesystem::path path;
};

}  // namespace harness
