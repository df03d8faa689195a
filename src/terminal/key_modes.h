// The key modes that make more of the PC keyboard's combinations reach the
// program, switched on where the terminal offers them, and the bytes that
// give the terminal its own settings back.
#pragma once

#include <string>

namespace terminal {

class KeyModes {
public:
    // `in_tmux`: tmux takes modifyOtherKeys (with its extended-keys option)
    // without answering the query for it.
    explicit KeyModes(bool in_tmux) : in_tmux_(in_tmux) {}

    // The queries for the terminal's settings: DECRQM of Meta sends Escape
    // (1036) and XTQMODKEYS of modifyOtherKeys.
    static std::string queries();

    // Each returns the bytes to send the terminal now ("" for none).
    // DECRPM answer: mode `mode` is in `state` (1 set, 2 reset, else not known).
    std::string mode_reported(int mode, int state);
    // XTQMODKEYS answer: key option `option` has `value`.
    std::string key_option_reported(int option, int value, bool kitty);
    // The terminal speaks the kitty keyboard protocol: it alone reports keys.
    std::string kitty_in_use();
    // All answers are in (or none will come).
    std::string answers_done(bool kitty);
    // The modes again after the terminal was given back (resume).
    std::string enter() const;
    // Undoes what was switched on, to the terminal's own settings.
    std::string leave() const;

private:
    std::string leave_modify_other_keys() const;

    bool in_tmux_;
    bool meta_sends_escape_ = false;  // switched on by us
    bool user_meta_sends_escape_ = false;
    bool modify_other_keys_ = false;  // level 2 switched on by us
    bool modify_other_keys_known_ = false;
    int user_modify_other_keys_ = -1;  // -1: reset to the terminal's own default
};

}  // namespace terminal
