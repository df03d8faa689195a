// A run under a limit on the size of the files this process writes: the
// write that meets it fails with EFBIG, as on a full disk, instead of
// raising the signal that would end the test.
#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace harness {

// `run()` with no file allowed past `bytes`; the limit and the signal's
// handling as they were once it returns.
template <typename Run>
auto with_file_size_limit(rlim_t bytes, Run run) {
    struct sigaction ignore = {}, signal_before = {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &signal_before);
    rlimit before = {};
    ::getrlimit(RLIMIT_FSIZE, &before);
    const rlimit small = {bytes, before.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &small);
    auto result = run();
    ::setrlimit(RLIMIT_FSIZE, &before);
    ::sigaction(SIGXFSZ, &signal_before, nullptr);
    return result;
}

}  // namespace harness
