// Screen writing straight into video memory.  On an adapter that shows snow
// each burst of writes starts at the beginning of a vertical retrace and, for
// most bursts, runs with interrupts masked so that nothing stretches it past
// the retrace.  A burst is a text, a run, or one row of a rectangle: one wait
// each, never one per cell.
#include "screen/screen.h"

#include "screen/bytes.h"
#include "screen/video.h"

namespace {

constexpr uint8_t LOW_NIBBLE = 0x0F;
constexpr uint8_t HIGH_NIBBLE = 0xF0;
constexpr uint16_t BYTES_PER_CELL = 2;

// Where an attribute run stands between begin_attribute_run and its apply.
struct AttributeRun {
    uint16_t offset;  // of the attribute byte of the next cell
    uint8_t and_mask;
    uint8_t or_bits;
};

PROGRAM_STATE AttributeRun attribute_run = {1, 0xFF, 0x00};

// Which kind of burst: most mask interrupts for their length, a few do not.
enum class Burst : uint8_t { masked, interruptible };

// Starts a burst; true when it masked interrupts and end_burst must unmask them.
bool begin_burst(Burst kind) {
    if (video_state.snow_check == 0) return false;
    wait_for_retrace();
    if (kind == Burst::interruptible) return false;
    pc::disable_interrupts();
    return true;
}

void end_burst(bool masked) {
    if (masked) pc::enable_interrupts();
}

pc::FarAddress video_at(uint16_t offset) {
    return pc::far_address(video_state.screen_segment, offset);
}

uint16_t cell_word(uint8_t character, uint8_t attribute) {
    return static_cast<uint16_t>(attribute << 8 | character);
}

uint16_t row_bytes(uint16_t cells) {
    return static_cast<uint16_t>(cells * BYTES_PER_CELL);
}

// Whole cells of a text are composed here and moved to video memory as one
// block, a row's worth at a time.  Kept in the program's data rather than
// on its small stack.
constexpr uint16_t COMPOSED_CELLS = pc::TEXT_COLUMNS;
PROGRAM_STATE uint8_t composed[COMPOSED_CELLS * BYTES_PER_CELL] = {};

struct CellWriter {
    uint16_t offset;  // in video memory of the first cell not yet moved
    uint16_t cells = 0;

    void put(uint8_t character, uint8_t attribute) {
        composed[cells * BYTES_PER_CELL] = character;
        composed[cells * BYTES_PER_CELL + 1] = attribute;
        if (++cells == COMPOSED_CELLS) flush();
    }
    void flush() {
        if (cells == 0) return;
        const uint16_t bytes = row_bytes(cells);
        pc::copy_near_to_far(video_at(offset), composed, bytes);
        offset = static_cast<uint16_t>(offset + bytes);
        cells = 0;
    }
};

// The cells of a text with escapes; mode 3 and above.
void write_escaped_text(CellWriter& cells, const uint8_t* text, uint16_t count, uint8_t mode,
                        uint8_t attribute) {
    const uint16_t escape_units = mode == TEXT_ESCAPE_PAIR ? 3 : 2;
    uint16_t left = count;
    while (left > 0) {
        const uint8_t byte = *text++;
        if (byte != ATTRIBUTE_ESCAPE) {
            cells.put(byte, attribute);
            --left;
            continue;
        }
        // An escape that uses the count up ends the text; whatever attribute
        // it names would colour nothing, so its bytes are not read.
        if (left <= escape_units) return;
        if (mode == TEXT_ESCAPE_ATTRIBUTE) {
            attribute = text[0];
        } else if (mode == TEXT_ESCAPE_PAIR) {
            attribute = is_mono_attributes() ? text[0] : text[1];
        } else {
            attribute = map_attribute(text[0]);
        }
        text += escape_units - 1;
        left = static_cast<uint16_t>(left - escape_units);
    }
}

// The AND/OR of an attribute run over `count` cells from the run's position.
void change_attributes(uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) {
        const pc::FarAddress at = video_at(attribute_run.offset);
        const uint8_t value = pc::read_byte(at);
        pc::write_byte(
            at, static_cast<uint8_t>((value & attribute_run.and_mask) | attribute_run.or_bits));
        attribute_run.offset = static_cast<uint16_t>(attribute_run.offset + BYTES_PER_CELL);
    }
}

}  // namespace

// ---- the state the writes depend on --------------------------------------------

bool is_snow_check() {
    return video_state.snow_check != 0;
}

bool is_mono_attributes() {
    return video_state.mono_attributes == 1;
}

uint8_t map_attribute(uint8_t index) {
    // The table has 16 pairs; a larger index wraps round instead of reading past it.
    const AttributePair& pair = video_state.attribute_map->pairs[index & LOW_NIBBLE];
    return is_mono_attributes() ? pair.mono : pair.color;
}

void wait_for_retrace() {
    // Let a retrace already under way pass, so the burst gets a whole one.
    while ((pc::in_byte(pc::CGA_STATUS_PORT) & pc::CGA_VERTICAL_RETRACE) != 0) {
    }
    while ((pc::in_byte(pc::CGA_STATUS_PORT) & pc::CGA_VERTICAL_RETRACE) == 0) {
    }
}

// ---- addresses -----------------------------------------------------------------------

uint16_t cell_offset(uint8_t row, uint8_t column) {
    return static_cast<uint16_t>(row * BYTES_PER_ROW + column * BYTES_PER_CELL);
}

AreaGeometry area_geometry(uint8_t top_row, uint8_t left_column, uint8_t height, uint8_t width) {
    const uint16_t offset = static_cast<uint16_t>(
        top_row * video_state.screen_columns * BYTES_PER_CELL + left_column * BYTES_PER_CELL);
    return {offset, height, width};
}

pc::FarAddress screen_memory_for_writing(uint16_t offset) {
    return video_at(offset);
}

pc::FarAddress screen_memory_for_reading(uint16_t offset) {
    return video_at(offset);
}

// ---- writing -----------------------------------------------------------------------------

void clear_screen(uint8_t attribute) {
    // Never blank in a foreground that equals its background: the cursor and
    // anything DOS prints later must stay visible on the cleared screen.
    if ((attribute & LOW_NIBBLE) == (attribute >> 4)) {
        attribute =
            static_cast<uint8_t>((attribute & HIGH_NIBBLE) | ((attribute + 1) & LOW_NIBBLE));
    }
    const uint16_t lower_right = static_cast<uint16_t>((video_state.screen_rows - 1) << 8 |
                                                       ((video_state.screen_columns - 1) & 0xFF));
    pc::bios_scroll_up(0, attribute, 0x0000, lower_right);
}

void write_text(uint8_t row, uint8_t column, const char* text, uint16_t count, uint8_t mode,
                uint8_t attribute) {
    if (count == 0) count = string_length(text);
    if (count == 0) return;
    if (mode == TEXT_DEFAULT_ATTRIBUTE) attribute = video_state.default_attribute;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    uint16_t offset = cell_offset(row, column);

    const bool masked = begin_burst(Burst::masked);
    if (mode == TEXT_CHARACTERS_ONLY) {
        for (uint16_t i = 0; i < count; ++i) {
            pc::write_byte(video_at(offset), bytes[i]);
            offset = static_cast<uint16_t>(offset + BYTES_PER_CELL);
        }
    } else {
        CellWriter cells{offset};
        if (mode == TEXT_DEFAULT_ATTRIBUTE || mode == TEXT_GIVEN_ATTRIBUTE) {
            for (uint16_t i = 0; i < count; ++i)
                cells.put(bytes[i], attribute);
        } else {
            write_escaped_text(cells, bytes, count, mode, attribute);
        }
        cells.flush();
    }
    end_burst(masked);
}

void fill_row(uint8_t row, uint8_t column, uint16_t count, uint8_t character, uint8_t mode,
              uint8_t attribute) {
    if (count == 0) return;
    if (mode == TEXT_DEFAULT_ATTRIBUTE) attribute = video_state.default_attribute;
    uint16_t offset = cell_offset(row, column);
    if (mode == TEXT_CHARACTERS_ONLY) {
        const bool masked = begin_burst(Burst::interruptible);
        for (uint16_t i = 0; i < count; ++i) {
            pc::write_byte(video_at(offset), character);
            offset = static_cast<uint16_t>(offset + BYTES_PER_CELL);
        }
        end_burst(masked);
        return;
    }
    const bool masked = begin_burst(Burst::masked);
    pc::fill_far_words(video_at(offset), cell_word(character, attribute), count);
    end_burst(masked);
}

void fill_area(uint8_t top_row, uint8_t left_column, uint8_t height, uint8_t width,
               uint8_t character, uint8_t attribute) {
    if (width == 0) return;
    const AreaGeometry area = area_geometry(top_row, left_column, height, width);
    uint16_t offset = area.offset;
    for (uint16_t row = 0; row < area.height; ++row) {
        const bool masked = begin_burst(Burst::masked);
        pc::fill_far_words(video_at(offset), cell_word(character, attribute), area.width);
        end_burst(masked);
        offset = static_cast<uint16_t>(offset + BYTES_PER_ROW);
    }
}

void put_area(uint8_t top_row, uint8_t left_column, uint8_t height, uint8_t width,
              pc::FarAddress source) {
    if (width == 0) return;
    const AreaGeometry area = area_geometry(top_row, left_column, height, width);
    const uint16_t bytes = row_bytes(area.width);
    uint16_t offset = area.offset;
    for (uint16_t row = 0; row < area.height; ++row) {
        const bool masked = begin_burst(Burst::masked);
        pc::copy_far(screen_memory_for_writing(offset), source, bytes);
        end_burst(masked);
        source.offset = static_cast<uint16_t>(source.offset + bytes);
        offset = static_cast<uint16_t>(offset + BYTES_PER_ROW);
    }
}

void get_row(uint16_t screen_offset, pc::FarAddress& destination, uint16_t width) {
    if (width == 0) return;
    const uint16_t bytes = row_bytes(width);
    pc::copy_far(destination, screen_memory_for_reading(screen_offset), bytes);
    destination.offset = static_cast<uint16_t>(destination.offset + bytes);
}

void get_row_in_retrace(uint16_t screen_offset, pc::FarAddress& destination, uint16_t width) {
    if (width == 0) return;
    const bool masked = begin_burst(Burst::masked);
    get_row(screen_offset, destination, width);
    end_burst(masked);
}

// ---- attributes in place ---------------------------------------------------------------

void modify_attributes(uint8_t row, uint8_t column, uint16_t count, uint8_t and_mask,
                       uint8_t or_bits) {
    if (count == 0) return;
    begin_attribute_run(row, column, and_mask, or_bits);
    apply_attribute_run_in_retrace(count);
}

void begin_attribute_run(uint8_t row, uint8_t column, uint8_t and_mask, uint8_t or_bits) {
    attribute_run.offset = static_cast<uint16_t>(cell_offset(row, column) + 1);
    attribute_run.and_mask = and_mask;
    attribute_run.or_bits = or_bits;
}

void apply_attribute_run(uint16_t count) {
    change_attributes(count);
}

void apply_attribute_run_in_retrace(uint16_t count) {
    if (count == 0) return;
    // This burst starts at a retrace but leaves interrupts enabled.
    const bool masked = begin_burst(Burst::interruptible);
    change_attributes(count);
    end_burst(masked);
}

// ---- measuring texts -----------------------------------------------------------------------
