// A program run in a pseudo-terminal of its own, its output read into a real
// terminal emulator (libvterm): for the tests of the lxconfig program and
// for the benchmark.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "vterm_screen.h"

namespace terminal::testing {

inline int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct PtyOptions {
    std::vector<std::string> argv;
    // NAME=value, on top of a small clean environment (PATH, HOME,
    // TERM=xterm-256color, LANG=C.UTF-8).
    std::vector<std::string> environment;
    std::string directory = ".";
    int rows = pc::TEXT_ROWS;
    int columns = pc::TEXT_COLUMNS;
    // Let the emulator answer what it is asked (device attributes, modes).
    bool emulator_answers = false;
    // Ignored when the program starts (as nohup ignores SIGHUP); every other
    // signal starts with its default action and unblocked, whatever the test
    // runner was given.
    std::vector<int> ignored_signals;
};

class PtySession {
public:
    explicit PtySession(const PtyOptions& options)
        : options_(options), screen_(options.rows, options.columns) {
        winsize size = {};
        size.ws_row = static_cast<unsigned short>(options.rows);
        size.ws_col = static_cast<unsigned short>(options.columns);
        int slave = -1;
        if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0)
            throw std::runtime_error("openpty");
        tcgetattr(slave, &modes_at_start_);
        std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "HOME=/tmp",
                                                "TERM=xterm-256color", "LANG=C.UTF-8"};
        for (const std::string& entry : options.environment) {
            std::string name = entry.substr(0, entry.find('=') + 1);
            std::erase_if(environment, [&](const std::string& e) { return e.starts_with(name); });
            environment.push_back(entry);
        }
        started_ns_ = now_ns();
        pid_ = fork();
        if (pid_ == 0) {
            close(master_);
            login_tty(slave);
            rlimit no_core = {0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
            for (int n = 1; n <= SIGRTMAX; ++n)
                ::signal(n, SIG_DFL);
            for (int n : options.ignored_signals)
                ::signal(n, SIG_IGN);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            if (chdir(options.directory.c_str()) != 0) _exit(126);
            std::vector<char*> args, env;
            for (const std::string& a : options.argv)
                args.push_back(const_cast<char*>(a.c_str()));
            for (const std::string& e : environment)
                env.push_back(const_cast<char*>(e.c_str()));
            args.push_back(nullptr);
            env.push_back(nullptr);
            execve(args[0], args.data(), env.data());
            _exit(127);
        }
        close(slave);
        if (options.emulator_answers)
            screen_.set_answers([this](const std::string& reply) { send(reply); });
    }
    ~PtySession() {
        if (!status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    void send(const std::string& bytes) {
        last_send_ns_ = now_ns();
        [[maybe_unused]] ssize_t ignored = ::write(master_, bytes.data(), bytes.size());
    }
    // Writes all of `bytes` however long, reading what the program writes
    // meanwhile (a program that cannot write stops reading); false when not
    // all was taken in time.  The time the last byte went in is last_send_ns.
    bool send_all(const std::string& bytes, int timeout_ms) {
        int64_t deadline = now_ns() + int64_t{timeout_ms} * 1000000;
        int flags = fcntl(master_, F_GETFL);
        fcntl(master_, F_SETFL, flags | O_NONBLOCK);
        size_t sent = 0;
        while (sent < bytes.size() && now_ns() < deadline) {
            pollfd ready = {master_, POLLIN | POLLOUT, 0};
            if (poll(&ready, 1, 100) <= 0) continue;
            if (ready.revents & POLLIN) pump(0);
            if (ready.revents & POLLOUT) {
                ssize_t written = ::write(master_, bytes.data() + sent,
                                          std::min<size_t>(bytes.size() - sent, 4096));
                if (written > 0) sent += static_cast<size_t>(written);
            }
        }
        fcntl(master_, F_SETFL, flags);
        last_send_ns_ = now_ns();
        return sent == bytes.size();
    }
    // Reads what the program writes until `done` holds or the time is up.
    bool wait_for(const std::function<bool()>& done, int timeout_ms) {
        int64_t deadline = now_ns() + int64_t{timeout_ms} * 1000000;
        while (!done()) {
            int64_t left_ms = (deadline - now_ns()) / 1000000;
            if (left_ms <= 0) return false;
            pump(static_cast<int>(left_ms));
        }
        return true;
    }
    bool wait_for_text(const std::string& text, int timeout_ms = 5000) {
        return wait_for([&] { return screen_.text().find(text) != std::string::npos; }, timeout_ms);
    }
    // Reads until nothing has come for `quiet_ms`; the time of the last byte.
    int64_t settle(int quiet_ms = 150) {
        for (;;) {
            size_t before = output_.size();
            pump(quiet_ms);
            if (output_.size() == before) return last_byte_ns_;
        }
    }
    // The wait status once the program has ended, reading its output meanwhile
    // and then to its last byte.  One read gives at most the 4 KiB the
    // terminal's line discipline holds; on a busy machine the program can end
    // with more than that unread, so reads go on until nothing is left.
    std::optional<int> wait_exit(int timeout_ms = 5000) {
        int64_t deadline = now_ns() + int64_t{timeout_ms} * 1000000;
        wait_for([&] { return ended(); }, timeout_ms);
        while (status_ && master_ >= 0) {
            int left_ms = static_cast<int>(std::max<int64_t>(0, (deadline - now_ns()) / 1000000));
            size_t before = output_.size();
            pump(left_ms);
            if (output_.size() == before) break;
        }
        return status_;
    }
    // A stopping program writes nothing that would end a read's wait, so the
    // process is looked at every few milliseconds, reading meanwhile.
    bool wait_stopped(int timeout_ms = 5000) {
        int64_t deadline = now_ns() + int64_t{timeout_ms} * 1000000;
        for (;;) {
            int status = 0;
            pid_t got = waitpid(pid_, &status, WNOHANG | WUNTRACED);
            if (got == pid_ && WIFSTOPPED(status)) return true;
            if (got == pid_) status_ = status;
            if (got == pid_ || now_ns() >= deadline) return false;
            pump(10);
        }
    }
    void resize(int rows, int columns) {
        winsize size = {};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(columns);
        ioctl(master_, TIOCSWINSZ, &size);
    }
    void signal(int signal_number) { kill(pid_, signal_number); }
    // The terminal goes away: its master side is closed.
    void hang_up() {
        close(master_);
        master_ = -1;
    }

    const std::string& output() const { return output_; }
    VtermScreen& screen() { return screen_; }
    termios modes_at_start() const { return modes_at_start_; }
    termios modes_now() const {
        termios now = {};
        tcgetattr(master_, &now);
        return now;
    }
    int64_t started_ns() const { return started_ns_; }
    pid_t pid() const { return pid_; }
    int64_t last_send_ns() const { return last_send_ns_; }
    int64_t first_byte_after_send_ns() const { return first_byte_after_send_ns_; }

private:
    bool ended() {
        if (status_) return true;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_ && !WIFSTOPPED(status)) status_ = status;
        return status_.has_value();
    }
    void pump(int timeout_ms) {
        if (master_ < 0) {  // hung up: nothing to read, so look at the program again soon
            usleep(static_cast<useconds_t>(std::min(timeout_ms, 10)) * 1000);
            return;
        }
        pollfd input = {master_, POLLIN, 0};
        // A hang-up (the program's side closed) may still have bytes to read.
        if (poll(&input, 1, timeout_ms) <= 0 || (input.revents & (POLLIN | POLLHUP)) == 0) return;
        char bytes[65536];
        ssize_t length = ::read(master_, bytes, sizeof bytes);
        if (length <= 0) return;
        int64_t now = now_ns();
        if (first_byte_after_send_ns_ < last_send_ns_) first_byte_after_send_ns_ = now;
        last_byte_ns_ = now;
        std::string chunk(bytes, static_cast<size_t>(length));
        output_ += chunk;
        screen_.write(chunk);
    }

    PtyOptions options_;
    VtermScreen screen_;
    int master_ = -1;
    pid_t pid_ = -1;
    termios modes_at_start_ = {};
    std::optional<int> status_;
    std::string output_;
    int64_t started_ns_ = 0;
    int64_t last_send_ns_ = 0;
    int64_t first_byte_after_send_ns_ = 0;
    int64_t last_byte_ns_ = 0;
};

// The settings a program may change and must give back.
inline bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

}  // namespace terminal::testing
