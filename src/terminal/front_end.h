// The emulated PC's monitor, keyboard and speaker in a real terminal.
#pragma once

#include <csignal>
#include <cstdint>
#include <optional>
#include <string>

#include "pc/emulated/host.h"
#include "pc/emulated/machine.h"
#include "terminal/bell.h"
#include "terminal/key_decoder.h"
#include "terminal/key_modes.h"
#include "terminal/renderer.h"
#include "terminal/scan_codes.h"
#include "terminal/tty.h"

namespace terminal {

struct FrontEndOptions {
    ColorMode colors = ColorMode::ansi16;
    bool utf8 = true;
    int escape_delay_ms = KeyDecoder::DEFAULT_ESCAPE_DELAY_MS;
    // The longest the end of the run waits for the answers still due, so that
    // none reaches the shell: a slow link takes seconds to bring them.
    int reply_wait_ms = 2000;
    // The terminal may be asked more than its device attributes (see TerminalType).
    bool answers_queries = true;
    bool in_tmux = false;  // TMUX is set
};

// The Host of the emulated PC when a person uses it.
class FrontEnd : public emulated::Host {
public:
    // A run ended because the terminal went away (end of input): as a hangup.
    static constexpr int HANGUP_RETURN_CODE = 128 + SIGHUP;

    FrontEnd(Tty& tty, const FrontEndOptions& options);

    // Takes the terminal: raw mode, the alternate screen, application keypad,
    // and the queries of what it offers.  False with `error` when it is not one.
    bool start(std::string* error);
    // Waits for the answers still due (so none leaks into the shell), then
    // gives the terminal back.
    void finish();
    // The one clock of the run: the BIOS ticks, the escape delay, the bell.
    emulated::RealTimeClock& clock() { return clock_; }

    void wait_for_key(emulated::Machine& machine) override;
    void tone_started(emulated::Machine& machine, uint32_t frequency_hz) override;
    void tick_wait(emulated::Machine& machine) override;
    void program_ended(emulated::Machine& machine, int return_code) override;
    void type_ahead_flushed(emulated::Machine& machine) override;

private:
    void show(const emulated::Machine& machine);
    void act_on_signals(const emulated::Machine& machine);
    // Keys to the type-ahead, answers to take_reply.
    void take_decoded();
    bool deliver(emulated::Machine& machine, emulated::Delivery delivery);
    bool too_small() const;
    bool size_changed_unsignalled() const;
    void show_size_notice();
    void take_reply(const InputEvent& event);
    void switch_key_modes(const std::string& bytes);
    void ring_when_due();
    std::optional<int64_t> next_deadline_ms() const;
    void read_input(size_t most = 4096);
    void read_waiting_input();
    void enter_modes();
    void update_leave_sequence();
    bool write(const std::string& bytes);
    int64_t now_ms() const;

    Tty& tty_;
    FrontEndOptions options_;
    Renderer renderer_;
    KeyDecoder decoder_;
    emulated::TypeAhead type_ahead_;
    KeyModes key_modes_;
    Bell bell_;
    emulated::RealTimeClock clock_;
    TerminalSize size_;
    bool notice_shown_ = false;
    bool kitty_ = false;             // the terminal speaks the kitty keyboard protocol
    bool kitty_pushed_ = false;      // our flags are on its stack
    bool synchronized_ = false;      // the terminal offers synchronized output
    bool alternate_screen_ = false;  // the terminal said its alternate screen is on
    bool replies_done_ = false;      // the device attributes answer came, or none will
    int64_t queries_sent_ms_ = 0;
    bool console_ = false;                 // a virtual console of the kernel
    std::optional<ScanCodes> scan_codes_;  // the console's keyboard read as the PC's
    bool watch_size_ = false;              // no SIGWINCH comes: the size is looked at now and then
    int user_cursor_style_ = 0;            // as DECSCUSR takes it; 0 the terminal's default
    bool gone_ = false;                    // the terminal went away
};

}  // namespace terminal
