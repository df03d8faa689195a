// The self-pipe signal handling.
#include "terminal/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

#include "terminal/tty.h"

namespace terminal {

namespace {

volatile sig_atomic_t exit_signal = 0;
volatile sig_atomic_t suspend_requested = 0;
volatile sig_atomic_t continued = 0;
volatile sig_atomic_t resized = 0;
int wake_pipe[2] = {-1, -1};

constexpr std::array<int, 4> EXIT_SIGNALS = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr std::array<int, 7> CRASH_SIGNALS = {SIGSEGV, SIGBUS,  SIGFPE, SIGILL,
                                              SIGABRT, SIGTRAP, SIGSYS};

void wake() {
    int saved_errno = errno;
    char byte = 0;
    [[maybe_unused]] ssize_t ignored = ::write(wake_pipe[1], &byte, 1);
    errno = saved_errno;
}

void on_exit_signal(int signal_number) {
    if (exit_signal == 0) exit_signal = signal_number;
    wake();
}
void on_suspend(int) {
    suspend_requested = 1;
    wake();
}
void on_continue(int) {
    continued = 1;
    wake();
}
void on_resize(int) {
    resized = 1;
    wake();
}

// SA_RESETHAND puts the default action back, so the re-raised signal ends the
// process as it would have without the handler (a core dump included).
void on_crash(int signal_number) {
    restore_terminal_from_signal();
    raise(signal_number);
}

void handle(int signal_number, void (*handler)(int), int flags) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(signal_number, &action, nullptr);
}

}  // namespace

void install_signal_handlers() {
    if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        wake_pipe[0] = wake_pipe[1] = -1;
    }
    for (int signal_number : EXIT_SIGNALS)
        handle(signal_number, on_exit_signal, SA_RESTART);
    handle(SIGTSTP, on_suspend, SA_RESTART);
    handle(SIGCONT, on_continue, SA_RESTART);
    handle(SIGWINCH, on_resize, SA_RESTART);
    handle(SIGPIPE, SIG_IGN, 0);
    // A write past the file-size limit then fails with EFBIG, which the save
    // reports as a failed save, instead of killing the program mid-save.
    handle(SIGXFSZ, SIG_IGN, 0);
    for (int signal_number : CRASH_SIGNALS) {
        handle(signal_number, on_crash, SA_RESETHAND | SA_NODEFER);
    }
}

void remove_signal_handlers() {
    for (int signal_number : EXIT_SIGNALS)
        handle(signal_number, SIG_DFL, 0);
    for (int signal_number : CRASH_SIGNALS)
        handle(signal_number, SIG_DFL, 0);
    for (int signal_number : {SIGTSTP, SIGCONT, SIGWINCH, SIGPIPE, SIGXFSZ})
        handle(signal_number, SIG_DFL, 0);
}

int signal_wake_fd() {
    return wake_pipe[0];
}

PendingSignals take_pending_signals() {
    char drained[64];
    while (wake_pipe[0] >= 0 && ::read(wake_pipe[0], drained, sizeof drained) > 0) {
    }
    PendingSignals pending;
    pending.exit_signal = exit_signal;
    pending.suspend = suspend_requested != 0;
    pending.continued = continued != 0;
    pending.resized = resized != 0;
    suspend_requested = 0;
    continued = 0;
    resized = 0;
    return pending;
}

void stop_process() {
    handle(SIGTSTP, SIG_DFL, 0);
    raise(SIGTSTP);
    handle(SIGTSTP, on_suspend, SA_RESTART);
}

}  // namespace terminal
