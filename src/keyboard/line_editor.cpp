// The line editor.
//
// The field shows buffer bytes, not only the text, so the bytes after the
// text are kept NUL by every step (a NUL cell looks blank).  The caller hands
// the buffer over that way.
#include "keyboard/line_editor.h"

#include "keyboard/key_input.h"
#include "screen/cursor.h"
#include "screen/screen.h"
#include "screen/tones.h"

namespace {

constexpr uint8_t CHAR_BLANK = 0x20;
constexpr uint8_t CHAR_LAST_PRINTABLE = 0x7E;

// The state of one edit_line run.  Positions are buffer indexes.
struct LineEditor {
    char* buffer;
    uint8_t longest;  // max_length - 1: the text's room without the terminator
    uint8_t length;
    uint8_t cursor;
    uint8_t view_start;
    uint8_t view_width;
    bool scrolls;
    bool insert_mode;
};

// Only a field narrower than the longest text ever moves its view.
void scroll_right(LineEditor& editor) {
    if (!editor.scrolls) return;
    if (editor.cursor - editor.view_start >= editor.view_width) {
        editor.view_start = static_cast<uint8_t>(editor.cursor - editor.view_width + 1);
    }
}

// Keeps one character visible to the left of the cursor while there is one.
void scroll_left(LineEditor& editor) {
    if (!editor.scrolls) return;
    if (editor.cursor == 0) {
        editor.view_start = 0;
    } else if (editor.cursor <= editor.view_start) {
        editor.view_start = static_cast<uint8_t>(editor.cursor - 1);
    }
}

// The characters after the cursor move left together with the NUL that
// follows the text.  Pre: cursor < length.
void delete_at_cursor(LineEditor& editor) {
    for (uint8_t at = editor.cursor; at < editor.length; ++at) {
        editor.buffer[at] = editor.buffer[at + 1];
    }
    --editor.length;
}

// Pre: length < longest, so the byte after the text is in the buffer.
void insert_at_cursor(LineEditor& editor, char character) {
    for (uint8_t at = editor.length; at > editor.cursor; --at) {
        editor.buffer[at] = editor.buffer[at - 1];
    }
    editor.buffer[editor.cursor] = character;
    ++editor.length;
    ++editor.cursor;
    scroll_right(editor);
}

void type_character(LineEditor& editor, char character) {
    if (!editor.insert_mode) {
        if (editor.cursor < editor.length) {
            editor.buffer[editor.cursor] = character;
            ++editor.cursor;
            scroll_right(editor);
        } else if (editor.length < editor.longest) {
            editor.buffer[editor.cursor] = character;
            ++editor.length;
            ++editor.cursor;
            scroll_right(editor);
        } else {
            refuse_key();
        }
        return;
    }

    if (editor.length >= editor.longest) {
        // A full text gives up a trailing blank to make room.
        if (editor.length == 0 || editor.buffer[editor.length - 1] != CHAR_BLANK) {
            refuse_key();
            return;
        }
        --editor.length;
        editor.buffer[editor.length] = '\0';
        // At the end the cursor now stands one past the shortened text: the
        // new character takes the blank's place, so the text stays unbroken.
        if (editor.cursor > editor.length) editor.cursor = editor.length;
    }
    insert_at_cursor(editor, character);
}

void edit_home(LineEditor& editor) {
    editor.cursor = 0;
    editor.view_start = 0;
}

void edit_end(LineEditor& editor) {
    editor.cursor = editor.length;
    scroll_right(editor);
}

void edit_right(LineEditor& editor) {
    if (editor.cursor >= editor.length) return;
    ++editor.cursor;
    scroll_right(editor);
}

void edit_left(LineEditor& editor) {
    if (editor.cursor == 0) return;
    --editor.cursor;
    scroll_left(editor);
}

void edit_delete(LineEditor& editor) {
    if (editor.cursor >= editor.length) return;
    delete_at_cursor(editor);
}

void edit_backspace(LineEditor& editor) {
    if (editor.cursor == 0) return;
    --editor.cursor;
    delete_at_cursor(editor);
    scroll_left(editor);
}

void edit_insert(LineEditor& editor) {
    editor.insert_mode = !editor.insert_mode;
    if (editor.insert_mode) {
        set_block_cursor();
    } else {
        set_underline_cursor();
    }
}

struct LineEditKey {
    KeyCode key;  // matched against the whole key word
    void (*action)(LineEditor& editor);
};

// Ended by a zero entry that matches nothing: Ctrl with Break brings the key
// word 0000h and must reach other_key_action.
// clang-format off
constexpr LineEditKey LINE_EDIT_KEY_TABLE[] = {
//   key word        action
    {KEY_HOME,       edit_home},       // 4700h
    {KEY_END,        edit_end},        // 4F00h
    {KEY_RIGHT,      edit_right},      // 4D00h
    {KEY_LEFT,       edit_left},       // 4B00h
    {KEY_DELETE,     edit_delete},     // 5300h
    {KEY_BACKSPACE,  edit_backspace},  // 0E08h
    {KEY_INSERT,     edit_insert},     // 5200h
    {0,              nullptr},
};
// clang-format on
static_assert(sizeof(LINE_EDIT_KEY_TABLE) / sizeof(LINE_EDIT_KEY_TABLE[0]) == 8);

const LineEditKey* find_edit_key(KeyCode key) {
    for (const LineEditKey* entry = LINE_EDIT_KEY_TABLE; entry->key != 0; ++entry) {
        if (entry->key == key) return entry;
    }
    return nullptr;
}

void draw(const LineEditor& editor, const LineEditField& field, uint8_t mode) {
    // A count of 0 would make write_text measure a string instead.
    if (editor.view_width != 0) {
        write_text(field.row, field.column, editor.buffer + editor.view_start, editor.view_width,
                   mode, field.attribute);
    }
    set_cursor_position(cursor_position(
        field.row, static_cast<uint8_t>(field.column + (editor.cursor - editor.view_start))));
}

EditResult accept(LineEditor& editor) {
    editor.buffer[editor.length] = '\0';
    return EditResult::accepted;
}

}  // namespace

void refuse_key() {
    // Keys typed before or during the tone are thrown away with the refused one.
    flush_keyboard();
    sound_tone(TONE_REFUSE_KEY);
    flush_keyboard();
}

EditResult edit_line(const LineEditField& field, char* buffer) {
    LineEditor editor{};
    editor.buffer = buffer;
    editor.longest = field.max_length != 0 ? static_cast<uint8_t>(field.max_length - 1) : 0;
    // The editor does not measure the text; it only keeps a too long
    // initial length from breaking its own bounds.
    editor.length = field.initial_length <= editor.longest ? field.initial_length : editor.longest;
    editor.cursor = 0;
    editor.view_start = 0;
    editor.view_width = field.view_width;
    editor.scrolls = field.view_width < editor.longest;
    editor.insert_mode = false;
    const uint8_t mode =
        field.text_mode <= TEXT_CHARACTERS_ONLY ? field.text_mode : TEXT_DEFAULT_ATTRIBUTE;
    set_underline_cursor();

    for (;;) {
        draw(editor, field, mode);
        bool redraw = false;
        while (!redraw) {
            const KeyCode key = read_key();
            const uint8_t character = char_code_of(key);

            if (character == CHAR_ENTER) return accept(editor);
            if (key == KEY_ESCAPE) return EditResult::cancelled;
            if (const LineEditKey* entry = find_edit_key(key)) {
                entry->action(editor);
                redraw = true;
            } else if (character >= CHAR_BLANK && character <= CHAR_LAST_PRINTABLE) {
                type_character(editor, static_cast<char>(character));
                redraw = true;
            } else {
                const OtherKeyAction& other = field.other_key_action;
                if (other.action == OTHER_KEY_REFUSE) {
                    refuse_key();
                    continue;
                }
                if (other.action == OTHER_KEY_IGNORE || other.routine == nullptr) continue;
                const OtherKeyAnswer answer = other.routine(key);
                if (answer.kind == OTHER_KEY_FINISH) return accept(editor);
                if (answer.kind == OTHER_KEY_CHARACTER) {
                    type_character(editor, static_cast<char>(answer.character));
                }
                redraw = true;
            }
        }
    }
}
