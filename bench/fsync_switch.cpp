// Preloaded into lxconfig by the settings bench: fsync as it is, or skipped
// where LX_BENCH_SKIP_FSYNC is set, so that the bench can tell what the
// save's two fsyncs cost in lxconfig's own run (the library is loaded into
// both runs alike).
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

extern "C" int fsync(int fd) {
    if (std::getenv("LX_BENCH_SKIP_FSYNC") != nullptr) return 0;
    return static_cast<int>(syscall(SYS_fsync, fd));
}
