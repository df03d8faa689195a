// Frames, separators, shadows, headings and the text block of a window.
#include "screen/bytes.h"
#include "screen/screen.h"
#include "screen/video.h"
#include "toolkit/window.h"

namespace {

constexpr uint8_t BLANK = 0x20;

uint8_t frame_character(uint8_t part, uint8_t frame_style) {
    return FRAME_TABLE.parts[part][frame_style_column(frame_style)];
}

// A horizontal run is one fill_row burst: one retrace wait when the adapter shows snow.
void horizontal_run(uint8_t row, uint8_t column, uint16_t count, uint8_t character,
                    uint8_t attribute, bool characters_only) {
    if (count == 0) return;
    fill_row(row, column, count, character,
             characters_only ? TEXT_CHARACTERS_ONLY : TEXT_GIVEN_ATTRIBUTE, attribute);
}

// A vertical run is one burst too: a single retrace wait, then every cell of
// the column.  Characters-only runs leave interrupts enabled, as fill_row's
// characters-only runs do.
void vertical_run(uint8_t top_row, uint8_t column, uint16_t count, uint8_t character,
                  uint8_t attribute, bool characters_only) {
    if (count == 0) return;
    bool masked = false;
    if (is_snow_check()) {
        wait_for_retrace();
        if (!characters_only) {
            pc::disable_interrupts();
            masked = true;
        }
    }
    uint16_t offset = cell_offset(top_row, column);
    for (uint16_t i = 0; i < count; ++i, offset += BYTES_PER_ROW) {
        pc::FarAddress cell = screen_memory_for_writing(offset);
        if (characters_only) {
            pc::write_byte(cell, character);
        } else {
            pc::write_word(cell, static_cast<uint16_t>(attribute << 8 | character));
        }
    }
    if (masked) pc::enable_interrupts();
}

// Where compose_texts puts its block: the block moved right by the left
// margin, cut to the screen and to the whole rows the scratch buffer holds.
struct BlockPlacement {
    uint8_t top_row;
    uint8_t left_column;
    uint8_t rows;
    uint8_t columns;
};

int at_most(int value, int limit) {
    return value < limit ? value : limit;
}

BlockPlacement place_block(Rectangle block, uint8_t left_margin) {
    const int margin = left_margin >= block.width ? 0 : left_margin;
    const int left = block.left_column + margin;
    int rows = at_most(block.height, int{video_state.screen_rows} - block.top_row);
    int columns = at_most(block.width - margin, int{video_state.screen_columns} - left);
    if (columns > 0) rows = at_most(rows, video_state.scratch_size / (columns * 2));
    if (rows <= 0 || columns <= 0) rows = columns = 0;
    return {block.top_row, static_cast<uint8_t>(left), static_cast<uint8_t>(rows),
            static_cast<uint8_t>(columns)};
}

uint16_t cell_word(uint8_t character, uint8_t attribute) {
    return static_cast<uint16_t>(attribute << 8 | character);
}

// The far address `cells` cells past `start`.
pc::FarAddress cells_on(pc::FarAddress start, uint16_t cells) {
    return pc::far_address(start.segment, static_cast<uint16_t>(start.offset + cells * 2));
}

// Lays the lines of a TextList into `placed.rows` rows of `placed.columns`
// cells from `to`, the rows `stride` cells apart, over cells already filled
// in `attribute`.
void lay_out_lines(pc::FarAddress to, uint8_t stride, const BlockPlacement& placed,
                   uint8_t attribute, uint8_t text_mode, const char* texts) {
    uint8_t current = attribute;
    const uint8_t* line = reinterpret_cast<const uint8_t*>(texts);
    for (uint8_t row = 0; line != nullptr && *line != 0 && row < placed.rows; ++row) {
        pc::FarAddress cell = cells_on(to, static_cast<uint16_t>(row * stride));
        uint8_t filled = 0;
        const uint8_t* at = line;
        while (filled < placed.columns && *at != 0) {
            uint8_t byte = *at++;
            if (text_mode != 0 && byte == ATTRIBUTE_ESCAPE) {
                // A line cannot hold a zero byte, so an escape cut short by the
                // line's end changes nothing.
                if (at[0] == 0) break;
                if (text_mode == TEXT_ESCAPE_PAIR) {
                    if (at[1] == 0) break;
                    current = is_mono_attributes() ? at[0] : at[1];
                    at += 2;
                } else if (text_mode >= TEXT_ESCAPE_MAP) {
                    current = map_attribute(*at++);
                } else {
                    current = *at++;
                }
                continue;
            }
            if (text_mode == 0) {
                pc::write_byte(cell, byte);
            } else {
                pc::write_word(cell, cell_word(byte, current));
            }
            cell = cells_on(cell, 1);
            ++filled;
        }
        while (*at != 0)
            ++at;  // the rest of a long line is skipped unread
        line = at + 1;
    }
}

// The heading row is composed here, blanks and heading, and written as one text.
constexpr uint8_t HEADING_ROW_CELLS = pc::TEXT_COLUMNS;
PROGRAM_STATE uint8_t heading_row[HEADING_ROW_CELLS] = {};

}  // namespace

void draw_box(Rectangle box, uint8_t frame_style, uint8_t attribute, bool characters_only) {
    if (box.height < 3 || box.width < 3) return;
    uint8_t right = static_cast<uint8_t>(box.left_column + box.width - 1);
    uint8_t bottom = static_cast<uint8_t>(box.top_row + box.height - 1);
    uint8_t inner_width = static_cast<uint8_t>(box.width - 2);
    uint8_t inner_height = static_cast<uint8_t>(box.height - 2);
    uint8_t left_inner = static_cast<uint8_t>(box.left_column + 1);
    uint8_t top_inner = static_cast<uint8_t>(box.top_row + 1);
    auto glyph = [frame_style](uint8_t part) { return frame_character(part, frame_style); };

    horizontal_run(box.top_row, box.left_column, 1, glyph(FRAME_TOP_LEFT), attribute,
                   characters_only);
    horizontal_run(box.top_row, left_inner, inner_width, glyph(FRAME_HORIZONTAL), attribute,
                   characters_only);
    horizontal_run(box.top_row, right, 1, glyph(FRAME_TOP_RIGHT), attribute, characters_only);

    vertical_run(top_inner, right, inner_height, glyph(FRAME_VERTICAL), attribute, characters_only);
    vertical_run(top_inner, box.left_column, inner_height, glyph(FRAME_VERTICAL), attribute,
                 characters_only);

    horizontal_run(bottom, box.left_column, 1, glyph(FRAME_BOTTOM_LEFT), attribute,
                   characters_only);
    horizontal_run(bottom, left_inner, inner_width, glyph(FRAME_HORIZONTAL), attribute,
                   characters_only);
    horizontal_run(bottom, right, 1, glyph(FRAME_BOTTOM_RIGHT), attribute, characters_only);
}

void draw_separator(uint8_t row, uint8_t left_column, uint8_t width, uint8_t frame_style,
                    uint8_t attribute, bool characters_only) {
    if (width < 3) return;
    auto glyph = [frame_style](uint8_t part) { return frame_character(part, frame_style); };
    horizontal_run(row, left_column, 1, glyph(FRAME_LEFT_TEE), attribute, characters_only);
    horizontal_run(row, static_cast<uint8_t>(left_column + 1), static_cast<uint8_t>(width - 2),
                   glyph(FRAME_HORIZONTAL), attribute, characters_only);
    horizontal_run(row, static_cast<uint8_t>(left_column + width - 1), 1, glyph(FRAME_RIGHT_TEE),
                   attribute, characters_only);
}

void draw_shadow(Rectangle window, uint8_t shadow_attribute, uint8_t shadow_fill) {
    if (window.height == 0 || window.width == 0) return;
    uint8_t below = static_cast<uint8_t>(window.top_row + window.height);
    uint8_t beside = static_cast<uint8_t>(window.left_column + window.width);
    uint8_t side_top = static_cast<uint8_t>(window.top_row + 1);
    uint8_t side_height = static_cast<uint8_t>(window.height - 1);
    if (shadow_fill != 0) {
        horizontal_run(below, static_cast<uint8_t>(window.left_column + 2), window.width,
                       shadow_fill, shadow_attribute, false);
        vertical_run(side_top, beside, side_height, shadow_fill, shadow_attribute, false);
        vertical_run(side_top, static_cast<uint8_t>(beside + 1), side_height, shadow_fill,
                     shadow_attribute, false);
        return;
    }
    // The half block's upper half takes the shadow's foreground; its lower
    // half keeps the background of whatever lies under the shadow.
    uint8_t bottom_left = static_cast<uint8_t>(window.left_column + 1);
    horizontal_run(below, bottom_left, window.width, SHADOW_UPPER_HALF, 0, true);
    begin_attribute_run(below, bottom_left, 0xF0, shadow_attribute);
    if (is_snow_check()) {
        apply_attribute_run_in_retrace(window.width);
    } else {
        apply_attribute_run(window.width);
    }
    vertical_run(side_top, beside, side_height, SHADOW_FULL_BLOCK, shadow_attribute, false);
}

void draw_heading(const WindowDef& window, Rectangle interior, uint8_t attribute,
                  const char* heading) {
    if (interior.width == 0 || interior.height == 0) return;
    // An 80-column screen has no wider interior.
    const uint8_t width = interior.width < HEADING_ROW_CELLS ? interior.width : HEADING_ROW_CELLS;
    uint16_t length = heading != nullptr ? string_length(heading) : 0;
    uint8_t start = 0;
    if ((window.flags & WF_CENTER_HEADING) != 0 && length <= width) {
        start = static_cast<uint8_t>((width - length) / 2);
    }
    // Cut at the interior's right edge: nothing of the heading lands on the frame.
    uint8_t shown =
        length < width - start ? static_cast<uint8_t>(length) : static_cast<uint8_t>(width - start);
    // The blanks and the heading go out as one text: one retrace wait where
    // blanking the row and then writing the heading would take two, and each
    // cell of the row written once.
    fill_bytes(heading_row, BLANK, width);
    copy_bytes(heading_row + start, heading, shown);
    write_text(interior.top_row, interior.left_column, reinterpret_cast<const char*>(heading_row),
               width, TEXT_GIVEN_ATTRIBUTE, attribute);
}

void draw_window_texts(const WindowDef& window, Rectangle interior) {
    if (interior.width == 0 || interior.height == 0) return;
    uint8_t attribute = window_attribute(window);
    int block_rows = interior.height - window.top_margin - window.bottom_margin;
    int block_columns = interior.width - window.right_margin;
    if (window.texts == nullptr || block_rows <= 0 || block_columns <= 0) {
        fill_area(interior.top_row, interior.left_column, interior.height, interior.width, BLANK,
                  attribute);
        return;
    }
    Rectangle block = {static_cast<uint8_t>(interior.top_row + window.top_margin),
                       interior.left_column, static_cast<uint8_t>(block_rows),
                       static_cast<uint8_t>(block_columns)};
    const uint16_t interior_cells = static_cast<uint16_t>(interior.height * interior.width);
    BlockPlacement placed = place_block(block, window.left_margin);
    if (placed.rows == 0 || interior_cells * 2u > video_state.scratch_size) {
        // Blank the interior, then put the block over it.
        fill_area(interior.top_row, interior.left_column, interior.height, interior.width, BLANK,
                  attribute);
        compose_texts(block, window.left_margin, BLANK, attribute, window.text_mode, window.texts);
        return;
    }
    // The blank margins and the text block are composed together and put on
    // the screen as one rectangle: one retrace wait a row of the interior,
    // fewer than blanking it and then putting the block, and each cell
    // written once.
    const pc::FarAddress scratch = video_state.scratch_buffer;
    pc::fill_far_words(scratch, cell_word(BLANK, attribute), interior_cells);
    const uint8_t block_attribute = attribute != 0 ? attribute : video_state.default_attribute;
    const pc::FarAddress block_start = cells_on(
        scratch, static_cast<uint16_t>((placed.top_row - interior.top_row) * interior.width +
                                       placed.left_column - interior.left_column));
    if (block_attribute != attribute) {
        for (uint8_t row = 0; row < placed.rows; ++row) {
            pc::fill_far_words(cells_on(block_start, static_cast<uint16_t>(row * interior.width)),
                               cell_word(BLANK, block_attribute), placed.columns);
        }
    }
    lay_out_lines(block_start, interior.width, placed, block_attribute, window.text_mode,
                  window.texts);
    put_area(interior.top_row, interior.left_column, interior.height, interior.width, scratch);
}

void compose_texts(Rectangle block, uint8_t left_margin, uint8_t fill_character, uint8_t attribute,
                   uint8_t text_mode, const char* texts) {
    BlockPlacement placed = place_block(block, left_margin);
    if (placed.rows == 0 || placed.columns == 0) return;
    if (fill_character == 0) fill_character = BLANK;
    if (attribute == 0) attribute = video_state.default_attribute;

    const pc::FarAddress scratch = video_state.scratch_buffer;
    pc::fill_far_words(scratch, cell_word(fill_character, attribute), video_state.scratch_size / 2);
    lay_out_lines(scratch, placed.columns, placed, attribute, text_mode, texts);
    put_area(placed.top_row, placed.left_column, placed.rows, placed.columns, scratch);
}
