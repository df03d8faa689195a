// Signals while the program runs.  The handlers only note what came and wake
// the key wait through a pipe; the key wait acts on them.  Every signal whose
// default action ends the process is taken over: crash signals give the
// terminal back at once and end the process as they would have; the others
// end the run through the key wait, which gives the terminal back.
#pragma once

namespace terminal {

struct PendingSignals {
    int exit_signal = 0;     // SIGTERM, SIGHUP, SIGUSR1, ...: leave without saving
    bool suspend = false;    // SIGTSTP
    bool continued = false;  // SIGCONT: the screen must be drawn again
    bool resized = false;    // SIGWINCH
};

void install_signal_handlers();
// Gives every signal back what it did before install_signal_handlers.
void remove_signal_handlers();
// Readable while signals are pending.
int signal_wake_fd();
PendingSignals take_pending_signals();
// Stops the process as SIGTSTP would by default; returns once it is continued.
void stop_process();

}  // namespace terminal
