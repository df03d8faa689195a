// The window stack: windows opened over a saved background and closed again,
// strictly nested, in the block that start_screen laid out.
#include "toolkit/window.h"

#include "screen/cursor.h"
#include "screen/screen.h"
#include "screen/video.h"

namespace {

// The record each entry of the window stack was opened for, for
// open_window_record: nullptr for a rectangle push_window saved alone.
constexpr uint16_t RECORDED_ENTRIES = 16;
// Indexed by stack entry, oldest first. The array keeps the address, so a WindowDef passed to
// open_window has to outlive its entry. close_window leaves the slot alone; a later push
// overwrites it.
PROGRAM_STATE constinit const WindowDef* entry_records[RECORDED_ENTRIES] = {};

// The stack's bookkeeping and the saved screen cells share one segment, so every position in it is
// a plain 16-bit offset.
pc::FarAddress in_stack(uint16_t offset) {
    return pc::far_address(video_state.window_stack_segment, offset);
}

uint16_t stack_word(uint16_t offset) {
    return pc::read_word(in_stack(offset));
}
void set_stack_word(uint16_t offset, uint16_t value) {
    pc::write_word(in_stack(offset), value);
}

// What open_window will draw, worked out before anything is saved so that a
// window too small for its heading and margins is refused untouched.
struct WindowLayout {
    bool framed;
    Rectangle interior;  // after the frame and the heading
};

// Fills `layout` from the record without touching the screen or the stack. False means the heading
// or the margins leave no room for text.
bool lay_out(const WindowDef& window, WindowLayout& layout) {
    // A frame needs an edge on both sides and at least one cell between them, so a window under 3
    // by 3 is drawn without one.
    layout.framed = (window.flags & WF_NO_FRAME) == 0 && window.width >= 3 && window.height >= 3;
    int inset = layout.framed ? 1 : 0;
    int top = window.top_row + inset;
    int height = window.height - 2 * inset;
    int width = window.width - 2 * inset;
    if (window.heading != nullptr) {
        // The heading row and the separator row below it leave one row at least.
        if (height < 3) return false;
        // The two rows go even when no frame is drawn. A framed window with a heading thus needs
        // height 5: 5 - 2 for the frame leaves 3, less 2 leaves one text row.
        top += 2;
        height -= 2;
    }
    // A list that starts with a zero byte is empty, and the margins are then not checked.
    bool has_texts = window.texts != nullptr && window.texts[0] != 0;
    if (has_texts) {
        if (height - window.top_margin - window.bottom_margin < 1) return false;
        if (width - window.right_margin < 1) return false;
    }
    layout.interior = {static_cast<uint8_t>(top), static_cast<uint8_t>(window.left_column + inset),
                       static_cast<uint8_t>(height), static_cast<uint8_t>(width)};
    return true;
}

}  // namespace

uint8_t window_attribute(const WindowDef& window) {
    const uint8_t* named = is_mono_attributes() ? window.mono_attribute : window.color_attribute;
    return named != nullptr ? *named : video_state.default_attribute;
}

uint16_t open_window_count() {
    return stack_word(STACK_ENTRY_COUNT);
}

const WindowDef* open_window_record(uint16_t depth) {
    const uint16_t count = open_window_count();
    if (depth >= count) return nullptr;
    // Depth counts down from the newest entry while the array counts up from the oldest: with 3
    // open, depth 0 is entry 2 and depth 2 is entry 0.
    const uint16_t entry = static_cast<uint16_t>(count - 1 - depth);
    return entry < RECORDED_ENTRIES ? entry_records[entry] : nullptr;
}

uint16_t newest_window_entry() {
    return stack_word(STACK_TOP_ENTRY);
}

bool fits_on_screen(uint8_t top_row, uint8_t left_column, uint8_t height, uint8_t width) {
    // The sums are computed as int, so two large bytes cannot wrap round and appear to fit.
    return top_row + height <= video_state.screen_rows &&
           left_column + width <= video_state.screen_columns;
}

// Saves the screen cells and the cursor as a new top entry, drawing nothing. Every refusal comes
// before the first write, so false leaves the stack as it was.
bool push_window(uint8_t top_row, uint8_t left_column, uint8_t height, uint8_t width) {
    if (!fits_on_screen(top_row, left_column, height, width)) return false;
    // Two bytes a cell, character and attribute: 80 by 25 takes 4000. The 32-bit product keeps a
    // large area from wrapping to a small size.
    uint32_t bytes_needed = uint32_t{width} * height * 2;
    if (bytes_needed == 0) return false;
    uint16_t next_data = stack_word(STACK_NEXT_DATA);
    uint16_t free_bytes = static_cast<uint16_t>(stack_word(STACK_BLOCK_END) - next_data);
    if (free_bytes < bytes_needed) return false;
    uint16_t count = stack_word(STACK_ENTRY_COUNT);
    if (count >= stack_word(STACK_ENTRY_CAPACITY)) return false;

    set_stack_word(STACK_ENTRY_COUNT, static_cast<uint16_t>(count + 1));
    // Clears what an earlier, closed window left in this slot; open_window puts its own record in
    // after the push.
    if (count < RECORDED_ENTRIES) entry_records[count] = nullptr;
    uint16_t entry = stack_word(STACK_NEXT_ENTRY);
    Cursor cursor = get_cursor();
    pc::write_byte(in_stack(entry + SAVED_TOP_ROW), top_row);
    pc::write_byte(in_stack(entry + SAVED_LEFT_COLUMN), left_column);
    pc::write_byte(in_stack(entry + SAVED_WIDTH), width);
    pc::write_byte(in_stack(entry + SAVED_HEIGHT), height);
    set_stack_word(entry + SAVED_SAVE_OFFSET, next_data);
    set_stack_word(entry + SAVED_CURSOR_POSITION, cursor.position);
    set_stack_word(entry + SAVED_CURSOR_SHAPE, cursor.shape);
    set_stack_word(STACK_NEXT_DATA, static_cast<uint16_t>(next_data + bytes_needed));
    set_stack_word(STACK_TOP_ENTRY, entry);
    set_stack_word(STACK_NEXT_ENTRY, static_cast<uint16_t>(entry + SAVED_WINDOW_SIZE));

    pc::FarAddress save = in_stack(next_data);
    uint16_t screen_offset = area_geometry(top_row, left_column, height, width).offset;
    bool snow = is_snow_check();
    for (uint8_t row = 0; row < height; ++row, screen_offset += BYTES_PER_ROW) {
        if (snow) {
            get_row_in_retrace(screen_offset, save, width);
        } else {
            get_row(screen_offset, save, width);
        }
    }
    return true;
}

// Undoes the newest push: cells back first, then the cursor, then the header offsets. False when
// nothing is open.
bool close_window() {
    uint16_t count = stack_word(STACK_ENTRY_COUNT);
    if (count == 0) return false;
    --count;
    set_stack_word(STACK_ENTRY_COUNT, count);
    uint16_t entry = stack_word(STACK_TOP_ENTRY);
    uint8_t top_row = pc::read_byte(in_stack(entry + SAVED_TOP_ROW));
    uint8_t left_column = pc::read_byte(in_stack(entry + SAVED_LEFT_COLUMN));
    uint8_t width = pc::read_byte(in_stack(entry + SAVED_WIDTH));
    uint8_t height = pc::read_byte(in_stack(entry + SAVED_HEIGHT));
    uint16_t save_offset = stack_word(entry + SAVED_SAVE_OFFSET);

    put_area(top_row, left_column, height, width, in_stack(save_offset));
    set_cursor_position(stack_word(entry + SAVED_CURSOR_POSITION));
    set_cursor_shape(stack_word(entry + SAVED_CURSOR_SHAPE));

    // The entry's cells began where the free space began at its push, so rewinding to that offset
    // releases exactly its own data.
    set_stack_word(STACK_NEXT_DATA, save_offset);
    set_stack_word(STACK_NEXT_ENTRY, entry);
    // With the last entry gone the header reads as it did at start: no top entry.
    set_stack_word(STACK_TOP_ENTRY,
                   count == 0 ? uint16_t{0} : static_cast<uint16_t>(entry - SAVED_WINDOW_SIZE));
    return true;
}

// Order matters here: layout check, then saving the background, then drawing. A false return has
// changed neither the screen nor the record.
bool open_window(WindowDef& window) {
    WindowLayout layout;
    if (!lay_out(window, layout)) return false;

    const bool color = !is_mono_attributes();
    int save_height = window.height;
    int save_width = window.width;
    // The shadow falls outside the window, so its cells must be saved too or closing would leave
    // them behind. A 10 by 20 window saves 11 rows by 21 columns, or 22 with the wide shadow.
    if ((window.flags & WF_SHADOW) != 0 && color) {
        save_height += 1;
        save_width += window.shadow_fill != 0 ? 2 : 1;
    }
    // push_window takes bytes; without this check a height of 255 plus the shadow row would be
    // cast to 0.
    if (save_height > 0xFF || save_width > 0xFF) return false;
    if (!push_window(window.top_row, window.left_column, static_cast<uint8_t>(save_height),
                     static_cast<uint8_t>(save_width))) {
        return false;
    }

    // push_window has already counted the new entry, so its index is the count less one.
    const uint16_t entry = static_cast<uint16_t>(open_window_count() - 1);
    if (entry < RECORDED_ENTRIES) entry_records[entry] = &window;
    window.attribute = window_attribute(window);
    window.opened_in_color = color ? 1 : 0;
    const uint8_t attribute = window.attribute;
    const bool characters_only = (window.flags & WF_FRAME_CHARS_ONLY) != 0 ||
                                 (window.frame_style & FRAME_CHARS_ONLY_STYLE_BIT) != 0;
    // The low three bits choose the style and bit 10h is the characters-only switch: 11h gives
    // style 1 with characters only.
    const uint8_t style = window.frame_style & 7;
    const Rectangle own = {window.top_row, window.left_column, window.height, window.width};

    if (layout.framed) {
        draw_box(own, style, attribute, characters_only);
        if (window.heading != nullptr) {
            // Counting from the window's top row, the frame is row 0, the heading row 1 and the
            // separator row 2, so text starts at row 3.
            draw_separator(static_cast<uint8_t>(window.top_row + 2), window.left_column,
                           window.width, style, attribute, characters_only);
        }
        if ((window.flags & WF_SHADOW) != 0 && window.opened_in_color == 1) {
            uint8_t shadow = window.shadow_attribute != nullptr ? *window.shadow_attribute : 0;
            draw_shadow(own, shadow, window.shadow_fill);
        }
    }
    if (window.heading != nullptr) {
        Rectangle heading_row = layout.interior;
        // Takes back the two rows lay_out removed, so the heading lands above the text area: a
        // framed window at row 5 has its text from row 8 and its heading at row 6.
        heading_row.top_row = static_cast<uint8_t>(heading_row.top_row - 2);
        heading_row.height = static_cast<uint8_t>(heading_row.height + 2);
        draw_heading(window, heading_row, attribute, window.heading);
    }
    draw_window_texts(window, layout.interior);
    return true;
}
