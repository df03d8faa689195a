// The line editor: a one-line field that edits a caller's buffer in place.
#pragma once

#include <cstdint>

#include "keyboard/key_input.h"

// What a routine given as other_key_action answers for a key the editor
// itself has no use for.
struct OtherKeyAnswer {
    uint8_t kind;  // OTHER_KEY_FINISH, OTHER_KEY_CHARACTER or OTHER_KEY_NOTHING
    uint8_t character;
};
constexpr uint8_t OTHER_KEY_FINISH = 0;
constexpr uint8_t OTHER_KEY_CHARACTER = 1;
constexpr uint8_t OTHER_KEY_NOTHING = 2;

using OtherKeyRoutine = OtherKeyAnswer (*)(KeyCode key);

// other_key_action: ignore the key, refuse it with a tone, or ask a routine.
struct OtherKeyAction {
    uint8_t action;           // OTHER_KEY_IGNORE, OTHER_KEY_REFUSE or OTHER_KEY_ROUTINE
    OtherKeyRoutine routine;  // OTHER_KEY_ROUTINE only
};
constexpr uint8_t OTHER_KEY_IGNORE = 0;
constexpr uint8_t OTHER_KEY_REFUSE = 1;
constexpr uint8_t OTHER_KEY_ROUTINE = 2;

struct LineEditField {
    uint8_t row;
    uint8_t column;
    uint8_t view_width;
    uint8_t max_length;  // buffer bytes, terminator included
    uint8_t initial_length;
    uint8_t text_mode;  // 0, 1 or 2; a higher mode is taken as 0
    uint8_t attribute;
    OtherKeyAction other_key_action;
};

enum class EditResult : uint8_t { accepted, cancelled };

// Pre: `buffer` holds max_length bytes, the text in its first initial_length
// bytes and NULs after it (the field shows buffer bytes, not only the text);
// view_width <= max_length.  Leaves the cursor's shape and position changed:
// the caller saves and restores it around the call.
EditResult edit_line(const LineEditField& field, char* buffer);
// Empty the type-ahead buffer, sound tone 1, empty it again.
void refuse_key();
