// What every host of the emulated PC is built from.  A host is the PC's
// keyboard, monitor and speaker on one platform, and it reaches the PC
// through these alone:
//
// - HostKey, the one key event: a key pressed with the shift keys held, a
//   character typed without a key of its own, a change of the shift keys;
// - TypeAhead, the keys taken from the user and not yet given to the PC,
//   handed on by the PC's own rules;
// - read_screen, the text page and the cursor as the monitor shows them;
// - the hooks of Host (machine.h), which say when to do what:
//     wait_for_key        show read_screen, then deliver one key, else wait
//                         for the user and take what comes;
//     tick_wait           take what the user typed by now and deliver all of
//                         it: the program is busy, the buffer fills;
//     type_ahead_flushed  take what the user typed by now and discard it;
//     tone_started        show the screen and sound the tone;
//     program_ended       show the screen as the program left it.
//
// A host turns its platform's input into HostKeys (typing.h helps with
// characters and modifier keys) and cells into its platform's drawing;
// every rule about keys and the screen is here, once.
#pragma once

#include <array>
#include <cstdint>
#include <deque>

#include "pc/emulated/display.h"
#include "pc/emulated/machine.h"
#include "pc/pc.h"

namespace emulated {

struct HostKey {
    enum class Kind : uint8_t {
        key,           // `key` pressed with `shift_flags` held
        character,     // `character` (code page 437) typed with `shift_flags` held;
                       // 0 for one code page 437 cannot hold
        shift_change,  // the shift keys held are now `shift_flags`
    };
    Kind kind = Kind::key;
    PhysicalKey key = 0;
    uint8_t shift_flags = 0;  // the BIOS shift-flag bits, lock flags included
    uint8_t character = 0;
    bool operator==(const HostKey&) const = default;
};

// How keys a host holds reach the BIOS buffer.
enum class Delivery {
    one_key,   // the program waits: the first keystroke is given, the rest wait their turn
    all_keys,  // the program is busy: into the buffer as far as it has room, the rest lost
};

// Keys a host has taken from its user and not yet given to the PC.
class TypeAhead {
public:
    void push(const HostKey& key) { keys_.push_back(key); }
    bool empty() const { return keys_.empty(); }
    // True when at least one key became a keystroke.  A combination the BIOS
    // gives no keystroke for does not count; a shift change only sets the
    // shift flags.
    bool deliver(Machine& machine, Delivery delivery);
    // Throws the keys away (the type-ahead was flushed, or the user cannot
    // see what they would act on); shift changes still count.  How many
    // keys were thrown away.
    size_t discard(Machine& machine);

private:
    std::deque<HostKey> keys_;
};

// What the monitor shows: the text page, the cursor and the height of a
// character cell in scan lines (14 on the monochrome adapter, else 8).
struct Screen {
    std::array<uint8_t, pc::TEXT_PAGE_BYTES> cells = {};  // character, attribute
    uint16_t cursor_position = 0;                         // high byte row, low byte column
    uint16_t cursor_shape = 0x0607;
    uint8_t cell_height = 8;

    int cursor_row() const { return cursor_position >> 8; }
    int cursor_column() const { return cursor_position & 0xFF; }
    // Hidden, too, where the cursor stands off the page.
    CursorLook cursor_look() const;
};

// The page the adapter shows (page 0 of its text segment) and the BIOS cursor.
Screen read_screen(const Machine& machine);

}  // namespace emulated
