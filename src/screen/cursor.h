// The hardware text cursor on display page 0, and the stack on which callers
// save it before they change it.
#pragma once

#include <cstdint>

#include "screen/video.h"

constexpr CursorShape HIDDEN_CURSOR_SHAPE = 0x1000;
constexpr uint8_t CURSOR_STACK_DEPTH = 16;

constexpr CursorPosition cursor_position(uint8_t row, uint8_t column) {
    return static_cast<CursorPosition>(row << 8 | column);
}

struct Cursor {
    CursorShape shape;
    CursorPosition position;
};

void hide_cursor();
void set_block_cursor();
void set_underline_cursor();
void set_cursor_shape(CursorShape shape);
void set_cursor_position(CursorPosition position);
Cursor get_cursor();
// The saved cursors, last in first out; cursor_stack_top entries are in use.
extern Cursor cursor_stack[CURSOR_STACK_DEPTH];
extern uint8_t cursor_stack_top;

bool push_cursor();  // false when all 16 entries are in use
bool pop_cursor();   // false when none is
