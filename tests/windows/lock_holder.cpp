// Holds the writers' lock of LEXIMOR.CFG in DIR as another lxconfig.exe
// would, from a process of its own: says so by making DIR/held, lets go
// once DIR/release appears (polled), then ends.
//
//   lock_holder DIR
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "pc/emulated/host_files.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: lock_holder DIR\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    int error = 0;
    emulated::LockAttempt attempt =
        emulated::WriterLock::take(emulated::Folder::open(folder, error), "LEXIMOR.CFG", 0);
    if (attempt.lock == nullptr) {
        std::fprintf(stderr, "lock_holder: no lock\n");
        return 1;
    }
    std::ofstream(folder / "held") << "held\n";
    // Ended by the test's marker, or at the latest after a minute.
    for (int polls = 0; polls < 6000 && !std::filesystem::exists(folder / "release"); ++polls)
        Sleep(10);
    return 0;
}
