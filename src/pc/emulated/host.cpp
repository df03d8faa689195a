// The type-ahead and the screen every host uses.
#include "pc/emulated/host.h"

#include <algorithm>

namespace emulated {

namespace {

// Gives one key to the PC: true when it became a keystroke in the buffer,
// false for a combination the BIOS gives none for, a key the full buffer
// loses, and a shift change.
bool give_key(Machine& machine, const HostKey& key) {
    switch (key.kind) {
        case HostKey::Kind::key:
            return machine.press(key.key, key.shift_flags);
        case HostKey::Kind::character:
            return machine.queue(Keystroke{.code = key.character, .shift_flags = key.shift_flags});
        case HostKey::Kind::shift_change:
            machine.set_shift_flags(key.shift_flags);
            return false;
    }
    return false;
}

}  // namespace

bool TypeAhead::deliver(Machine& machine, Delivery delivery) {
    bool typed = false;
    while (!keys_.empty()) {
        HostKey key = keys_.front();
        keys_.pop_front();
        typed = give_key(machine, key) || typed;
        if (typed && delivery == Delivery::one_key) return true;
    }
    return typed;
}

size_t TypeAhead::discard(Machine& machine) {
    size_t thrown_away = 0;
    for (const HostKey& key : keys_) {
        if (key.kind == HostKey::Kind::shift_change) {
            give_key(machine, key);
        } else {
            ++thrown_away;
        }
    }
    keys_.clear();
    return thrown_away;
}

CursorLook Screen::cursor_look() const {
    if (cursor_row() >= pc::TEXT_ROWS || cursor_column() >= pc::TEXT_COLUMNS)
        return CursorLook::hidden;
    return emulated::cursor_look(cursor_shape, cell_height);
}

Screen read_screen(const Machine& machine) {
    Screen screen;
    const uint8_t* page = machine.memory() + uint32_t{machine.text_segment()} * 16;
    std::copy(page, page + screen.cells.size(), screen.cells.begin());
    screen.cursor_position = machine.cursor_position();
    screen.cursor_shape = machine.cursor_shape();
    screen.cell_height = cell_height(machine);
    return screen;
}

}  // namespace emulated
