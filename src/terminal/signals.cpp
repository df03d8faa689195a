// The self-pipe signal handling.
#include "terminal/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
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

// The signals whose default action does not end the process: it ignores,
// stops or continues it.  Every other signal, the real-time ones included,
// ends it by default.
constexpr std::array<int, 8> NOT_FATAL_BY_DEFAULT = {SIGCHLD, SIGCONT, SIGSTOP, SIGTSTP,
                                                     SIGTTIN, SIGTTOU, SIGURG,  SIGWINCH};
// Faults of the program itself: the terminal is given back in the handler and
// the process ends as the signal would have ended it (a core dump included).
constexpr std::array<int, 7> CRASH_SIGNALS = {SIGSEGV, SIGBUS,  SIGFPE, SIGILL,
                                              SIGABRT, SIGTRAP, SIGSYS};
// Ignored, so that the call that caused them fails with an error the program
// handles: a terminal that went away (EPIPE), a write past the file-size
// limit (EFBIG).
constexpr std::array<int, 2> IGNORED_SIGNALS = {SIGPIPE, SIGXFSZ};

// Enough for SIGRTMAX on Linux (64).
constexpr int MAX_SIGNAL = 65;
// What each signal we took over did before, given back when we let go.
struct Previous {
    bool taken = false;
    struct sigaction action = {};
};
std::array<Previous, MAX_SIGNAL> previous;

template <size_t N>
bool among(const std::array<int, N>& signals, int signal_number) {
    return std::find(signals.begin(), signals.end(), signal_number) != signals.end();
}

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

enum class Inherited { kept_if_ignored, replaced };

// Takes a signal over, noting what it did before.  A fatal signal that was
// ignored when the program started stays ignored (nohup's SIGHUP, the SIGINT
// and SIGQUIT of a background job): whoever started us asked for that.
void take(int signal_number, void (*handler)(int), int flags,
          Inherited inherited = Inherited::kept_if_ignored) {
    Previous& before = previous[static_cast<size_t>(signal_number)];
    if (!before.taken) {
        if (sigaction(signal_number, nullptr, &before.action) != 0) return;  // reserved by libc
        if (inherited == Inherited::kept_if_ignored && before.action.sa_handler == SIG_IGN) return;
        before.taken = true;
    }
    handle(signal_number, handler, flags);
}

}  // namespace

void install_signal_handlers() {
    if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        wake_pipe[0] = wake_pipe[1] = -1;
    }
    // Without job control SIGTSTP is ignored and nobody could continue us.
    take(SIGTSTP, on_suspend, SA_RESTART);
    take(SIGCONT, on_continue, SA_RESTART, Inherited::replaced);
    take(SIGWINCH, on_resize, SA_RESTART, Inherited::replaced);
    for (int signal_number = 1; signal_number <= SIGRTMAX && signal_number < MAX_SIGNAL;
         ++signal_number) {
        // SIGKILL cannot be caught: nothing can give the terminal back then.
        if (signal_number == SIGKILL || among(NOT_FATAL_BY_DEFAULT, signal_number)) continue;
        if (among(IGNORED_SIGNALS, signal_number)) {
            take(signal_number, SIG_IGN, 0);
        } else if (among(CRASH_SIGNALS, signal_number)) {
            take(signal_number, on_crash, SA_RESETHAND | SA_NODEFER);
        } else {
            // Leave without saving, through the key wait.
            take(signal_number, on_exit_signal, SA_RESTART);
        }
    }
}

void remove_signal_handlers() {
    for (int signal_number = 1; signal_number < MAX_SIGNAL; ++signal_number) {
        Previous& before = previous[static_cast<size_t>(signal_number)];
        if (!before.taken) continue;
        sigaction(signal_number, &before.action, nullptr);
        before.taken = false;
    }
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
