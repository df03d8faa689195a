// The key modes: Meta sends Escape and modifyOtherKeys.
#include "terminal/key_modes.h"

namespace terminal {

namespace {

constexpr int META_SENDS_ESCAPE = 1036;
constexpr int MODIFY_OTHER_KEYS = 4;
// Level 2: every key with a modifier comes as CSI 27 ; modifiers ; code ~,
// so that Ctrl with a digit, Ctrl-Alt with a letter, Ctrl-Enter and the like
// are told apart from the plain keys a legacy terminal sends for them.
constexpr const char* MODIFY_OTHER_KEYS_ON = "\x1b[>4;2m";

}  // namespace

std::string KeyModes::queries() {
    return "\x1b[?1036$p\x1b[?4m";
}

std::string KeyModes::mode_reported(int mode, int state) {
    if (mode != META_SENDS_ESCAPE || (state != 1 && state != 2) || meta_sends_escape_) return "";
    // Without it xterm sets the eighth bit for Alt, and Alt-X arrives as a
    // character of its own instead of Alt with X.
    meta_sends_escape_ = true;
    user_meta_sends_escape_ = state == 1;
    return "\x1b[?1036h";
}

std::string KeyModes::key_option_reported(int option, int value, bool kitty) {
    if (option != MODIFY_OTHER_KEYS || modify_other_keys_known_) return "";
    modify_other_keys_known_ = true;
    user_modify_other_keys_ = value;
    if (kitty) return "";
    modify_other_keys_ = true;
    return MODIFY_OTHER_KEYS_ON;
}

std::string KeyModes::kitty_in_use() {
    if (!modify_other_keys_) return "";
    std::string back = leave_modify_other_keys();
    modify_other_keys_ = false;
    return back;
}

std::string KeyModes::answers_done(bool kitty) {
    if (kitty || modify_other_keys_known_ || !in_tmux_) return "";
    modify_other_keys_known_ = true;
    modify_other_keys_ = true;
    return MODIFY_OTHER_KEYS_ON;
}

std::string KeyModes::enter() const {
    std::string bytes;
    if (meta_sends_escape_) bytes += "\x1b[?1036h";
    if (modify_other_keys_) bytes += MODIFY_OTHER_KEYS_ON;
    return bytes;
}

std::string KeyModes::leave_modify_other_keys() const {
    if (user_modify_other_keys_ < 0) return "\x1b[>4m";
    return "\x1b[>4;" + std::to_string(user_modify_other_keys_) + "m";
}

std::string KeyModes::leave() const {
    std::string bytes;
    if (modify_other_keys_) bytes += leave_modify_other_keys();
    if (meta_sends_escape_ && !user_meta_sends_escape_) bytes += "\x1b[?1036l";
    return bytes;
}

}  // namespace terminal
