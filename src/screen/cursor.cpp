// The hardware cursor through the BIOS, and the stack of saved cursors.
#include "screen/cursor.h"

PROGRAM_STATE Cursor cursor_stack[CURSOR_STACK_DEPTH] = {};
PROGRAM_STATE uint8_t cursor_stack_top = 0;

namespace {

// The shape tables hold types 1 to 4.  Type 5, and the time before start-up
// has set a type, get the shapes of a colour adapter.
uint8_t shape_entry() {
    const uint8_t type = video_state.adapter_type;
    if (type >= ADAPTER_MONO && type <= ADAPTER_OTHER_4) return static_cast<uint8_t>(type - 1);
    return ADAPTER_CGA - 1;
}

}  // namespace

void set_cursor_shape(CursorShape shape) {
    pc::bios_set_cursor_shape(shape);
}

void set_cursor_position(CursorPosition position) {
    pc::bios_set_cursor_position(position);
}

Cursor get_cursor() {
    const pc::CursorReading reading = pc::bios_read_cursor();
    return {reading.shape, reading.position};
}

void hide_cursor() {
    set_cursor_shape(HIDDEN_CURSOR_SHAPE);
}

void set_block_cursor() {
    set_cursor_shape(video_state.block_cursor_shapes[shape_entry()]);
}

void set_underline_cursor() {
    set_cursor_shape(video_state.underline_cursor_shapes[shape_entry()]);
}

bool push_cursor() {
    if (cursor_stack_top >= CURSOR_STACK_DEPTH) return false;
    cursor_stack[cursor_stack_top] = get_cursor();
    ++cursor_stack_top;
    return true;
}

bool pop_cursor() {
    if (cursor_stack_top == 0) return false;
    --cursor_stack_top;
    const Cursor saved = cursor_stack[cursor_stack_top];
    // Position first, then shape, so a cursor saved hidden comes back hidden
    // where it was.
    set_cursor_position(saved.position);
    set_cursor_shape(saved.shape);
    return true;
}
