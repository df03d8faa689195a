// The terminal's front end held to the rules of every host: keys typed into
// a pseudo-terminal, the front end in this process as the PC's host, what it
// sends read into a terminal emulator.
#include "harness/host_contract.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <stdexcept>

#include "terminal/front_end.h"
#include "vterm_screen.h"

namespace terminal {
namespace {

FrontEndOptions options() {
    FrontEndOptions options;
    options.reply_wait_ms = 0;  // no terminal answers here
    options.answers_queries = false;
    return options;
}

// Plays the terminal around the front end: it holds the master side of the pair, while the front
// end runs on the slave side.
class TerminalDriver {
public:
    TerminalDriver() {
        winsize size = {};
        size.ws_row = pc::TEXT_ROWS;
        size.ws_col = pc::TEXT_COLUMNS;
        if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0)
            throw std::runtime_error("openpty");
        // Without this, the last read in read_output would block once the output is drained,
        // instead of failing and ending its loop.
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        tty_ = std::make_unique<Tty>(slave_, slave_);
        front_end_ = std::make_unique<FrontEnd>(*tty_, options());
        std::string error;
        if (!front_end_->start(&error)) throw std::runtime_error(error);
    }
    // Taken down in the reverse order of construction: front_end_ was built on *tty_, and tty_ on
    // slave_.
    ~TerminalDriver() {
        front_end_->finish();
        front_end_.reset();
        tty_.reset();
        close(slave_);
        close(master_);
    }
    TerminalDriver(const TerminalDriver&) = delete;
    TerminalDriver& operator=(const TerminalDriver&) = delete;

    emulated::Host& host() { return *front_end_; }

    // Returns only when the slave side holds all the new bytes. Bytes still unread count too: with
    // 2 waiting and 3 typed, it waits for 5, so nothing may read the slave meanwhile.
    void type(std::string_view letters) {
        int before = waiting();
        if (write(master_, letters.data(), letters.size()) != static_cast<ssize_t>(letters.size()))
            throw std::runtime_error("write to the pseudo-terminal");
        // The line discipline passes the bytes on in its own time.
        while (waiting() < before + static_cast<int>(letters.size())) {
            pollfd readable = {slave_, POLLIN, 0};
            poll(&readable, 1, 10);
        }
    }
    // row counts from 0 and must be on the screen. For "ab\ncd\n" and row 1, start moves to 3 and
    // the result is "cd".
    std::string shown_row(int row) {
        read_output();
        std::string text = screen_.text();
        size_t start = 0;
        for (int r = 0; r < row; ++r)
            start = text.find('\n', start) + 1;
        // If no newline follows, find gives npos and the length is large enough for substr to take
        // the rest.
        return text.substr(start, text.find('\n', start) - start);
    }
    std::optional<std::pair<int, int>> shown_cursor() {
        read_output();
        if (!screen_.cursor_visible()) return std::nullopt;
        return std::make_pair(screen_.cursor().row, screen_.cursor().col);
    }

private:
    int waiting() const {
        int bytes = 0;
        ioctl(slave_, FIONREAD, &bytes);
        return bytes;
    }
    // screen_ lives as long as the driver, so each call adds only the output sent since the last
    // one.
    void read_output() {
        char bytes[4096];
        for (ssize_t length; (length = read(master_, bytes, sizeof bytes)) > 0;)
            screen_.write(std::string(bytes, static_cast<size_t>(length)));
    }

    int master_ = -1;
    int slave_ = -1;
    std::unique_ptr<Tty> tty_;
    std::unique_ptr<FrontEnd> front_end_;
    testing::VtermScreen screen_;
};

}  // namespace
}  // namespace terminal

namespace host_contract {
// The macro names the suite's generated parts unqualified, so it stands in the suite's own
// namespace.
INSTANTIATE_TYPED_TEST_SUITE_P(Terminal, HostContract, ::testing::Types<terminal::TerminalDriver>);
}  // namespace host_contract
