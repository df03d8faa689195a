// The front end: frames out, keystrokes in, signals acted on in the key wait.
#include "terminal/front_end.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <algorithm>
#include <cerrno>

#include "pc/emulated/size_notice.h"
#include "terminal/environment.h"
#include "terminal/signals.h"

namespace terminal {

namespace {

constexpr int64_t NS_PER_S = 1000000000;
constexpr int64_t NS_PER_MS = 1000000;

// What the terminal is asked when the program starts: the keyboard
// protocol's flags, synchronized output (DECRQM 2026), the key modes, the
// cursor style (DECRQSS) and, last, the primary device attributes, which
// every terminal answers and so tells that no other answer is still on its
// way.  The Linux console has neither key mode, so it is not asked for them;
// a terminal that may print what it does not know is asked its attributes only.
// Whether the alternate screen is there (DECRQM 1049) tells whether the exit
// must clear the screen the shell gets back.
constexpr const char* DEVICE_ATTRIBUTES = "\x1b[c";
std::string queries(const FrontEndOptions& options, bool console) {
    if (!options.answers_queries) return DEVICE_ATTRIBUTES;
    return std::string("\x1b[?u\x1b[?2026$p\x1b[?1049$p") + (console ? "" : KeyModes::queries()) +
           "\x1bP$q q\x1b\\" + DEVICE_ATTRIBUTES;
}
constexpr int SYNCHRONIZED_OUTPUT = 2026;
constexpr int ALTERNATE_SCREEN = 1049;
// How often the size is looked at where no SIGWINCH can come.
constexpr int SIZE_POLL_MS = 200;
// Alternate screen, autowrap, application keypad.
constexpr const char* ENTER_MODES = "\x1b[?1049h\x1b[?7h\x1b=";
// Disambiguate (1), report event types (2), alternate keys (4), all keys as
// escape codes (8) and the text of a key (16): every key comes with its side
// and its events, and a key that types comes with what the user's layout
// made of it, which a US key and Shift alone cannot tell.
constexpr const char* KITTY_PUSH = "\x1b[>31u";
constexpr const char* KITTY_POP = "\x1b[<u";

}  // namespace

FrontEnd::FrontEnd(Tty& tty, const FrontEndOptions& options)
    : tty_(tty),
      options_(options),
      renderer_(options.colors, glyphs_for_locale(options.utf8)),
      decoder_(options.escape_delay_ms),
      key_modes_(options.in_tmux) {
    decoder_.set_utf8(options.utf8);
}

int64_t FrontEnd::now_ms() const {
    return clock_.elapsed_ns() / NS_PER_MS;
}

bool FrontEnd::write(const std::string& bytes) {
    if (gone_) return false;
    if (!tty_.write_all(bytes)) gone_ = true;
    return !gone_;
}

void FrontEnd::update_leave_sequence() {
    // A frame cut short (a crash while writing) must not leave output held back.
    std::string leave = synchronized_ ? "\x1b[?2026l" : "";
    if (kitty_pushed_) leave += KITTY_POP;
    leave += key_modes_.leave() + bell_.leave();
    // Cleared in the terminal's own colours with the cursor at the top, as DOS
    // leaves the screen: where the terminal has no alternate screen that is
    // what the shell gets back.
    leave += "\x1b[0m";
    if (!alternate_screen_) leave += "\x1b[H\x1b[2J";
    // The cursor style only where a frame changed it: GNU screen does not
    // tell the style of the terminal around it, and a style put back that
    // was never changed would replace the user's with the terminal's default.
    if (renderer_.cursor_style_set()) leave += "\x1b[" + std::to_string(user_cursor_style_) + " q";
    leave += "\x1b[?25h\x1b>\x1b[?1049l";
    tty_.set_leave_sequence(leave);
}

void FrontEnd::enter_modes() {
    std::string modes = ENTER_MODES + key_modes_.enter();
    if (kitty_) modes += KITTY_PUSH;
    kitty_pushed_ = kitty_;
    update_leave_sequence();
    write(modes);
}

bool FrontEnd::start(std::string* error) {
    install_signal_handlers();
    if (!tty_.take(error)) {
        remove_signal_handlers();
        return false;
    }
    console_ = tty_.virtual_console();
    bell_ = Bell(console_);
    // The console's keymap loses much of the PC's keyboard (Shift-F1 is F11,
    // Ctrl with an F key is the plain key, Alt-F1 switches consoles): its
    // scan codes bring every key as the PC has it.
    if (console_ && tty_.take_scan_codes()) scan_codes_.emplace(tty_.console_lock_flags());
    size_ = tty_.size();
    // Not the controlling terminal (started by setsid): no SIGWINCH tells of a resize.
    watch_size_ = tcgetsid(tty_.input_fd()) < 0;
    renderer_.set_terminal_columns(size_.columns);
    enter_modes();
    // Answers would come mixed into the scan codes, and the console's are known.
    if (scan_codes_) {
        replies_done_ = true;
    } else {
        write(queries(options_, console_));
        queries_sent_ms_ = now_ms();
    }
    return true;
}

void FrontEnd::finish() {
    if (!tty_.taken()) return;
    // Answers to the queries that may still be on their way (a slow link
    // takes seconds to bring them) are read here, up to the device attributes
    // that come last, so that the shell does not get them as typed input.
    // Counted from the queries: a terminal that has not answered by then
    // (dvtm never does) will not, however long the run was.
    const int64_t give_up_ms = queries_sent_ms_ + options_.reply_wait_ms;
    while (!replies_done_ && !gone_) {
        int64_t left_ms = give_up_ms - now_ms();
        pollfd input = {tty_.input_fd(), POLLIN, 0};
        if (left_ms <= 0 || poll(&input, 1, static_cast<int>(left_ms)) <= 0) break;
        char bytes[512];
        ssize_t length = tty_.read_some(bytes, sizeof bytes);
        if (length <= 0) break;
        decoder_.feed(std::string_view(bytes, static_cast<size_t>(length)), now_ms());
        while (decoder_.has_event()) {
            if (decoder_.next_event().kind == InputEvent::Kind::device_attributes)
                replies_done_ = true;
        }
    }
    tty_.give_back();
    remove_signal_handlers();
}

void FrontEnd::show(const emulated::Machine& machine) {
    if (gone_) return;
    if (too_small()) {
        if (!notice_shown_) show_size_notice();
        return;
    }
    const bool style_was_set = renderer_.cursor_style_set();
    std::string bytes = renderer_.frame(emulated::read_screen(machine));
    if (renderer_.cursor_style_set() != style_was_set) update_leave_sequence();
    if (!bytes.empty()) write(bytes);
}

bool FrontEnd::too_small() const {
    return size_.columns < pc::TEXT_COLUMNS || size_.rows < pc::TEXT_ROWS;
}

void FrontEnd::show_size_notice() {
    std::string bytes = "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
    std::vector<std::string> lines = emulated::size_notice_lines(size_.columns, size_.rows);
    for (size_t row = 0; row < lines.size(); ++row)
        bytes += "\x1b[" + std::to_string(row + 1) + "H" + lines[row];
    write(bytes);
    notice_shown_ = true;
    renderer_.invalidate();
}

void FrontEnd::take_reply(const InputEvent& event) {
    switch (event.kind) {
        case InputEvent::Kind::kitty_flags:
            kitty_ = true;
            if (!kitty_pushed_) {
                kitty_pushed_ = true;
                std::string bytes = key_modes_.kitty_in_use() + KITTY_PUSH;
                update_leave_sequence();
                write(bytes);
            }
            break;
        case InputEvent::Kind::device_attributes:
            replies_done_ = true;
            switch_key_modes(key_modes_.answers_done(kitty_));
            break;
        case InputEvent::Kind::mode_report:
            // 1 set, 2 reset: the terminal knows the mode and lets it be switched.
            if (event.value == SYNCHRONIZED_OUTPUT && (event.state == 1 || event.state == 2)) {
                synchronized_ = true;
                renderer_.set_synchronized_output(true);
                update_leave_sequence();
            }
            // Set: the program's screen is the alternate one, and leaving it
            // brings the shell's back as it was.
            if (event.value == ALTERNATE_SCREEN && event.state == 1) {
                alternate_screen_ = true;
                update_leave_sequence();
            }
            switch_key_modes(key_modes_.mode_reported(event.value, event.state));
            break;
        case InputEvent::Kind::key_option:
            switch_key_modes(key_modes_.key_option_reported(event.value, event.state, kitty_));
            break;
        case InputEvent::Kind::cursor_style:
            if (event.value >= 0 && event.value <= 6) {
                user_cursor_style_ = event.value;
                update_leave_sequence();
            }
            break;
        default:
            break;
    }
}

void FrontEnd::take_decoded() {
    while (decoder_.has_event()) {
        InputEvent event = decoder_.next_event();
        if (event.kind == InputEvent::Kind::typed) {
            type_ahead_.push(event.typed);
        } else {
            take_reply(event);
        }
    }
}

bool FrontEnd::deliver(emulated::Machine& machine, emulated::Delivery delivery) {
    if (too_small()) {
        // The screen cannot be seen: a key typed blind must not act.
        size_t refused = type_ahead_.discard(machine);
        if (refused > 0) write(std::string(refused, '\a'));
        return false;
    }
    return type_ahead_.deliver(machine, delivery);
}

void FrontEnd::read_input(size_t most) {
    char bytes[4096];
    ssize_t length = tty_.read_some(bytes, std::min(most, sizeof bytes));
    if (length > 0 && scan_codes_) {
        for (const emulated::HostKey& key :
             scan_codes_->feed(std::string_view(bytes, static_cast<size_t>(length))))
            type_ahead_.push(key);
    } else if (length > 0) {
        decoder_.feed(std::string_view(bytes, static_cast<size_t>(length)), now_ms());
        take_decoded();
    } else if (length == 0 || (errno != EINTR && errno != EAGAIN)) {
        gone_ = true;  // end of input: the terminal has gone away
    }
}

// Only what has arrived by now: a paste still flowing in cannot keep this going.
void FrontEnd::read_waiting_input() {
    int waiting = 0;
    if (gone_ || ioctl(tty_.input_fd(), FIONREAD, &waiting) != 0) return;
    while (waiting > 0 && !gone_) {
        read_input(static_cast<size_t>(waiting));
        waiting -= std::min(waiting, 4096);
    }
}

void FrontEnd::type_ahead_flushed(emulated::Machine& machine) {
    read_waiting_input();
    type_ahead_.discard(machine);
}

void FrontEnd::act_on_signals(const emulated::Machine& machine) {
    if (gone_) throw emulated::Terminated{HANGUP_RETURN_CODE};
    PendingSignals pending = take_pending_signals();
    // Leaving from here unwinds the program without a save: its files stay as they were.
    if (pending.exit_signal != 0) throw emulated::Terminated{128 + pending.exit_signal};
    if (pending.suspend) {
        tty_.give_back();
        kitty_pushed_ = false;
        stop_process();
        pending.continued = true;
    }
    // Raw mode before the modes go back on: once the terminal shows them it
    // is the program's again, and every key typed from then on is for it.
    if (pending.continued) tty_.raw_mode();
    // The modifier keys let go while stopped were never seen let go.
    if (pending.continued && scan_codes_) scan_codes_.emplace(tty_.console_lock_flags());
    if (pending.suspend) enter_modes();
    if (pending.continued || pending.resized || size_changed_unsignalled()) {
        size_ = tty_.size();
        renderer_.set_terminal_columns(size_.columns);
        renderer_.invalidate();
        notice_shown_ = false;
        show(machine);
    }
}

bool FrontEnd::size_changed_unsignalled() const {
    if (!watch_size_) return false;
    TerminalSize now = tty_.size();
    return now.columns != size_.columns || now.rows != size_.rows;
}

void FrontEnd::wait_for_key(emulated::Machine& machine) {
    show(machine);
    for (;;) {
        act_on_signals(machine);
        if (deliver(machine, emulated::Delivery::one_key)) return;
        int timeout_ms = -1;
        if (std::optional<int64_t> deadline = next_deadline_ms()) {
            timeout_ms = static_cast<int>(std::max<int64_t>(0, *deadline - now_ms()));
        }
        if (watch_size_ && (timeout_ms < 0 || timeout_ms > SIZE_POLL_MS)) timeout_ms = SIZE_POLL_MS;
        pollfd waits[2] = {{tty_.input_fd(), POLLIN, 0}, {signal_wake_fd(), POLLIN, 0}};
        int ready = poll(waits, 2, timeout_ms);
        if (ready > 0 && (waits[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) read_input();
        decoder_.expire(now_ms());
        take_decoded();
        ring_when_due();
    }
}

std::optional<int64_t> FrontEnd::next_deadline_ms() const {
    std::optional<int64_t> decoder = decoder_.deadline_ms();
    std::optional<int64_t> bell = bell_.deadline_ms();
    if (decoder && bell) return std::min(*decoder, *bell);
    return decoder ? decoder : bell;
}

void FrontEnd::ring_when_due() {
    std::string ring = bell_.due(now_ms());
    if (!ring.empty()) write(ring);
}

void FrontEnd::switch_key_modes(const std::string& bytes) {
    if (bytes.empty()) return;
    update_leave_sequence();
    write(bytes);
}

void FrontEnd::tone_started(emulated::Machine& machine, uint32_t frequency_hz) {
    show(machine);
    write(bell_.tone_started(frequency_hz, now_ms()));
}

void FrontEnd::tick_wait(emulated::Machine& machine) {
    ring_when_due();
    act_on_signals(machine);
    // What the program drew while it waits without a key (the notice of a
    // wait for another program's lock) is seen now, not at the next key.
    show(machine);
    int64_t ns = clock_.ns_until(clock_.ticks() + 1);
    timespec sleep = {static_cast<time_t>(ns / NS_PER_S), static_cast<long>(ns % NS_PER_S)};
    // Keys typed while the program is busy (a tone sounds) reach the buffer
    // now, as a keyboard's would, and are lost once it is full.
    pollfd waits[2] = {{signal_wake_fd(), POLLIN, 0}, {tty_.input_fd(), POLLIN, 0}};
    int ready = ppoll(waits, gone_ ? 1 : 2, &sleep, nullptr);
    if (ready > 0 && (waits[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        read_input();
        deliver(machine, emulated::Delivery::all_keys);
    }
    act_on_signals(machine);
}

void FrontEnd::program_ended(emulated::Machine& machine, int) {
    // The program clears the screen as it ends: the leave sequence's one
    // erase (or the alternate screen's end) does that, not a frame of blanks.
    if (!blank_screen(emulated::read_screen(machine))) show(machine);
}

}  // namespace terminal
