// The keyboard of a virtual console in its scan-code mode (K_RAW): the
// bytes are the PC keyboard's own set-1 codes, presses and releases, with
// nothing of the console's keymap between.  Every key reaches the program as
// it does on DOS: Shift-F1 and its right-hand Shift, Ctrl with any key,
// Alt-F1 to Alt-F12 (which the console would take to switch consoles).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "pc/emulated/host.h"
#include "pc/emulated/typing.h"

namespace terminal {

class ScanCodes {
public:
    // `lock_flags`: the console's Caps, Num and Scroll Lock as the run found
    // them (FLAG_CAPS_LOCK and so on); the keyboard's lock keys toggle them
    // from there, as the BIOS does.
    explicit ScanCodes(uint8_t lock_flags) : lock_flags_(lock_flags) {}

    // The key events of `bytes`; a code cut between two reads goes on in the next.
    std::vector<emulated::HostKey> feed(std::string_view bytes);

private:
    void code(uint8_t byte, std::vector<emulated::HostKey>& keys);
    uint8_t shift_flags() const;

    bool grey_ = false;            // an E0h came: the next code is a grey key's
    int pause_left_ = 0;           // bytes of Pause's E1h sequence still to come
    emulated::ModifierKeys held_;  // the modifier keys down
    uint8_t lock_flags_ = 0;       // FLAG_CAPS_LOCK, FLAG_NUM_LOCK, FLAG_SCROLL_LOCK
    uint8_t locks_down_ = 0;       // lock keys held: their repeats toggle nothing
};

}  // namespace terminal
