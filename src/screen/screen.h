// Screen writing: everything that puts characters or attributes on the text
// screen goes straight into video memory from here, with one retrace wait per
// burst when the adapter shows snow.
#pragma once

#include <cstdint>

#include "pc/pc.h"
#include "screen/bytes.h"

// TextMode
constexpr uint8_t TEXT_DEFAULT_ATTRIBUTE = 0;  // characters with default_attribute
constexpr uint8_t TEXT_GIVEN_ATTRIBUTE = 1;    // characters with the given attribute
constexpr uint8_t TEXT_CHARACTERS_ONLY = 2;    // characters; the screen keeps its attributes
constexpr uint8_t TEXT_ESCAPE_ATTRIBUTE = 3;   // FFh, attribute
constexpr uint8_t TEXT_ESCAPE_PAIR = 4;        // FFh, monochrome attribute, colour attribute
constexpr uint8_t TEXT_ESCAPE_MAP = 5;         // FFh, AttributeMap index (5 and above)

constexpr uint8_t ATTRIBUTE_ESCAPE = 0xFF;
constexpr uint16_t BYTES_PER_ROW = pc::TEXT_COLUMNS * 2;

struct AreaGeometry {
    uint16_t offset;
    uint16_t height;
    uint16_t width;
};

struct TextMeasure {
    bool ok;  // false for an empty list or a line over 255 characters (both counts 0)
    uint8_t line_count;
    uint8_t longest;
};

void clear_screen(uint8_t attribute);
void write_text(uint8_t row, uint8_t column, const char* text, uint16_t count, uint8_t mode,
                uint8_t attribute);
void fill_area(uint8_t top_row, uint8_t left_column, uint8_t height, uint8_t width,
               uint8_t character, uint8_t attribute);
void fill_row(uint8_t row, uint8_t column, uint16_t count, uint8_t character, uint8_t mode,
              uint8_t attribute);
void modify_attributes(uint8_t row, uint8_t column, uint16_t count, uint8_t and_mask,
                       uint8_t or_bits);
void begin_attribute_run(uint8_t row, uint8_t column, uint8_t and_mask, uint8_t or_bits);
void apply_attribute_run(uint16_t count);
void apply_attribute_run_in_retrace(uint16_t count);
void put_area(uint8_t top_row, uint8_t left_column, uint8_t height, uint8_t width,
              pc::FarAddress source);
// Copy `width` cells from video memory at `screen_offset` to `destination`,
// which moves on by `width` cells.
void get_row(uint16_t screen_offset, pc::FarAddress& destination, uint16_t width);
void get_row_in_retrace(uint16_t screen_offset, pc::FarAddress& destination, uint16_t width);
AreaGeometry area_geometry(uint8_t top_row, uint8_t left_column, uint8_t height, uint8_t width);
uint16_t cell_offset(uint8_t row, uint8_t column);
// Video memory as the destination or the source of the copies and fills that follow.
pc::FarAddress screen_memory_for_writing(uint16_t offset);
pc::FarAddress screen_memory_for_reading(uint16_t offset);
void wait_for_retrace();
bool is_snow_check();
bool is_mono_attributes();
uint8_t map_attribute(uint8_t index);

constexpr uint16_t MAX_MEASURED_LINE = 255;

// The line count and the longest line of a TextList.  Also usable at compile
// time, so that a window record can be checked against its texts.
constexpr TextMeasure measure_texts(const char* list) {
    uint8_t line_count = 0;
    uint8_t longest = 0;
    while (*list != 0) {
        const uint16_t length = string_length(list);
        if (length > MAX_MEASURED_LINE) return {false, 0, 0};
        if (length > longest) longest = static_cast<uint8_t>(length);
        ++line_count;
        list += length + 1;
    }
    if (line_count == 0) return {false, 0, 0};
    return {true, line_count, longest};
}
