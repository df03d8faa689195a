// The terminal device.
#include "terminal/tty.h"

#include <linux/kd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "pc/pc.h"

namespace terminal {

namespace {

// What a signal handler needs to give the terminal back.  Changed only with
// the signals blocked, so that a handler never sees it half written.
struct Restore {
    volatile sig_atomic_t active = 0;
    int input_fd = -1;
    int output_fd = -1;
    termios saved = {};
    // The console keyboard's mode before its scan codes were taken; -1 untouched.
    int keyboard_mode = -1;
    // A fixed array, so the handler can write it without touching the heap.
    char leave[512] = {};
    size_t leave_length = 0;
};
Restore restore_state;

class SignalsBlocked {
public:
    SignalsBlocked() {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &previous_);
    }
    // Puts back the mask found on entry rather than unblocking everything, so signals the caller
    // had blocked stay blocked.
    ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

private:
    sigset_t previous_;
};

void write_fully(int fd, const char* bytes, size_t length) {
    while (length > 0) {
        ssize_t written = ::write(fd, bytes, length);
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        bytes += written;
        length -= static_cast<size_t>(written);
    }
}

// The console's own keyboard mode again: before the terminal settings, so
// that nothing typed from then on comes as scan codes.  Async-signal-safe.
void give_keyboard_back() {
    if (restore_state.keyboard_mode < 0) return;
    ioctl(restore_state.input_fd, KDSKBMODE, restore_state.keyboard_mode);
}

}  // namespace

void restore_terminal_from_signal() {
    if (restore_state.active == 0) return;
    restore_state.active = 0;
    int saved_errno = errno;
    give_keyboard_back();
    tcsetattr(restore_state.input_fd, TCSAFLUSH, &restore_state.saved);
    write_fully(restore_state.output_fd, restore_state.leave, restore_state.leave_length);
    errno = saved_errno;
}

Tty::~Tty() {
    give_back();
}

bool Tty::take(std::string* error) {
    termios saved;
    if (!isatty(input_fd_) || !isatty(output_fd_) || tcgetattr(input_fd_, &saved) != 0) {
        if (error != nullptr) *error = "standard input and standard output must be a terminal";
        return false;
    }
    {
        SignalsBlocked blocked;
        restore_state.input_fd = input_fd_;
        restore_state.output_fd = output_fd_;
        restore_state.saved = saved;
        restore_state.keyboard_mode = -1;
        restore_state.leave_length = 0;
        restore_state.active = 1;
    }
    taken_ = true;
    set_raw_mode(TCSAFLUSH);
    return true;
}

void Tty::raw_mode() {
    set_raw_mode(TCSANOW);
}

void Tty::set_raw_mode(int when) {
    termios raw = restore_state.saved;
    raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    raw.c_oflag &= ~OPOST;
    raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(input_fd_, when, &raw);
    SignalsBlocked blocked;
    restore_state.active = taken_ ? 1 : 0;
    if (scan_codes_wanted_ && ioctl(input_fd_, KDSKBMODE, K_RAW) == 0 && when == TCSANOW) {
        // Keys typed while the console was given back came translated.
        tcflush(input_fd_, TCIFLUSH);
    }
}

bool Tty::take_scan_codes() {
    int mode = 0;
    if (!taken_ || ioctl(input_fd_, KDGKBMODE, &mode) != 0) return false;
    {
        SignalsBlocked blocked;
        if (ioctl(input_fd_, KDSKBMODE, K_RAW) != 0) return false;
        restore_state.keyboard_mode = mode;
    }
    scan_codes_wanted_ = true;
    // What was typed before came translated: none of it is a scan code.
    tcflush(input_fd_, TCIFLUSH);
    return true;
}

bool Tty::scan_codes() const {
    return scan_codes_wanted_;
}

uint8_t Tty::console_lock_flags() const {
    char flags = 0;
    if (ioctl(input_fd_, KDGKBLED, &flags) != 0) return 0;
    uint8_t bios = 0;
    if (flags & LED_CAP) bios |= pc::FLAG_CAPS_LOCK;
    if (flags & LED_NUM) bios |= pc::FLAG_NUM_LOCK;
    if (flags & LED_SCR) bios |= pc::FLAG_SCROLL_LOCK;
    return bios;
}

void Tty::set_leave_sequence(std::string_view bytes) {
    SignalsBlocked blocked;
    size_t length = std::min(bytes.size(), sizeof restore_state.leave);
    std::memcpy(restore_state.leave, bytes.data(), length);
    restore_state.leave_length = length;
}

void Tty::give_back() {
    if (!taken_) return;
    SignalsBlocked blocked;
    if (restore_state.active != 0) {
        // The settings first: once the screen shows the terminal given back,
        // what the user types is for the shell, and the flush must not take it.
        give_keyboard_back();
        tcsetattr(input_fd_, TCSAFLUSH, &restore_state.saved);
        write_fully(output_fd_, restore_state.leave, restore_state.leave_length);
        restore_state.active = 0;
    }
}

bool Tty::write_all(std::string_view bytes) {
    const char* next = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t written = ::write(output_fd_, next, left);
        if (written < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return false;
        }
        // A write may accept only part: after 30 of 100 bytes the loop goes on with the remaining
        // 70.
        next += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

ssize_t Tty::read_some(char* buffer, size_t size) {
    return ::read(input_fd_, buffer, size);
}

bool Tty::virtual_console() const {
    // Only a console's keyboard has a type to tell.
    char keyboard_type = 0;
    return ioctl(input_fd_, KDGKBTYPE, &keyboard_type) == 0;
}

TerminalSize Tty::size() const {
    winsize window = {};
    // A terminal that reports 0 columns or rows is treated like a failed query and gets the
    // default TerminalSize.
    if (ioctl(output_fd_, TIOCGWINSZ, &window) != 0 || window.ws_col == 0 || window.ws_row == 0) {
        return TerminalSize{};
    }
    return TerminalSize{window.ws_col, window.ws_row};
}

}  // namespace terminal
