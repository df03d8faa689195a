// The terminal device: raw mode, and the user's settings given back on every
// way out, from a signal handler too.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace terminal {

struct TerminalSize {
    int columns = 80;
    int rows = 25;
};

// One terminal at a time; its saved settings and the bytes that undo the
// front end's set-up are kept where a signal handler can reach them.
class Tty {
public:
    Tty(int input_fd, int output_fd) : input_fd_(input_fd), output_fd_(output_fd) {}
    ~Tty();
    Tty(const Tty&) = delete;
    Tty& operator=(const Tty&) = delete;

    // Saves the user's settings and switches to raw mode: no echo, no line
    // editing, no signals from keys (Ctrl-C, Ctrl-Z and Ctrl-\ are keys), no
    // flow control, no output processing.  False when it is not a terminal.
    bool take(std::string* error);
    // Raw mode again after the terminal was given back or the process was
    // stopped (resume).  Keys already waiting are kept: the user typed them
    // for the program, once it had the terminal again or while it was stopped;
    // only on a console read by its scan codes are they dropped, as they came
    // through the console's keymap meanwhile.
    void raw_mode();
    // The bytes that undo the modes the front end has set.
    void set_leave_sequence(std::string_view bytes);
    // Restores the saved settings, discarding input not yet read, then writes
    // the leave sequence.  Does nothing when the terminal is not taken.
    void give_back();
    bool taken() const { return taken_; }

    // False when the terminal has gone away.
    bool write_all(std::string_view bytes);
    ssize_t read_some(char* buffer, size_t size);
    TerminalSize size() const;
    int input_fd() const { return input_fd_; }
    // The terminal is one of the kernel's virtual consoles, asked of the
    // device itself: TERM says linux inside multiplexers and over ssh too.
    bool virtual_console() const;
    // A virtual console's keyboard in its scan-code mode, for the run only:
    // given back with the rest (a signal handler too), and taken again by
    // raw_mode() after a suspend.  False where the console refuses (the
    // user's own console is not the controlling terminal) or it is none.
    bool take_scan_codes();
    bool scan_codes() const;
    // The console's Caps, Num and Scroll Lock as BIOS shift flags.
    uint8_t console_lock_flags() const;

private:
    // `when`: TCSAFLUSH to discard the keys typed before, TCSANOW to keep them.
    void set_raw_mode(int when);

    int input_fd_;
    int output_fd_;
    bool taken_ = false;
    bool scan_codes_wanted_ = false;
};

// The leave sequence and the saved settings, through async-signal-safe calls
// only.  For the handlers of crash signals.
void restore_terminal_from_signal();

}  // namespace terminal
