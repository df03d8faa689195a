// What the toolkit tests share: a started screen on a fresh emulated PC, the
// window-stack header read back, video memory snapshots and rectangle pictures.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "harness/harness.h"
#include "screen/cursor.h"
#include "screen/screen.h"
#include "screen/video.h"
#include "toolkit/menu.h"
#include "toolkit/window.h"

namespace toolkit_tests {

// Runs `program` on `pc` and expects it to come back by returning.
inline void run_returning(harness::TestPc& pc, const std::function<void()>& program) {
    const harness::RunResult result = pc.run(program);
    ASSERT_EQ(result.ending, harness::Ending::returned);
}

struct StartOptions {
    bool snow = false;
    uint8_t mono = 0;  // the value set_mono_attributes gets, as the /L switch would
    uint16_t stack_paragraphs = 640;
    uint16_t capacity = 8;
    uint16_t scratch_size = 4000;
};

// Start-up as the program does it, on an EGA or (with snow) a CGA.
inline void start(const StartOptions& options = {}) {
    ScreenSetup setup = {};
    setup.adapter_type = options.snow ? ADAPTER_CGA : ADAPTER_EGA;
    setup.snow_check = options.snow ? 1 : 0;
    setup.window_stack_paragraphs = options.stack_paragraphs;
    setup.window_capacity = options.capacity;
    setup.scratch_size = options.scratch_size;
    ASSERT_EQ(start_screen(START_NEW, setup), SCREEN_STARTED);
    set_mono_attributes(options.mono);
}

inline uint32_t linear(pc::FarAddress at) {
    return uint32_t{at.segment} * 16 + at.offset;
}

struct StackHeader {
    uint16_t capacity;
    uint16_t count;
    uint16_t next_entry;
    uint16_t next_data;
    uint16_t top_entry;
    uint16_t block_end;
    bool operator==(const StackHeader&) const = default;
};

inline uint16_t stack_word(harness::TestPc& pc, uint16_t offset) {
    const uint8_t* memory = pc.machine().memory();
    const uint32_t at = uint32_t{video_state.window_stack_segment} * 16 + offset;
    return static_cast<uint16_t>(memory[at] | memory[at + 1] << 8);
}

inline uint8_t stack_byte(harness::TestPc& pc, uint16_t offset) {
    return pc.machine().memory()[uint32_t{video_state.window_stack_segment} * 16 + offset];
}

inline StackHeader stack_header(harness::TestPc& pc) {
    return {stack_word(pc, STACK_ENTRY_CAPACITY), stack_word(pc, STACK_ENTRY_COUNT),
            stack_word(pc, STACK_NEXT_ENTRY),     stack_word(pc, STACK_NEXT_DATA),
            stack_word(pc, STACK_TOP_ENTRY),      stack_word(pc, STACK_BLOCK_END)};
}

inline std::ostream& operator<<(std::ostream& out, const StackHeader& h) {
    return out << "{capacity " << h.capacity << ", count " << h.count << ", next_entry "
               << h.next_entry << ", next_data " << h.next_data << ", top_entry " << h.top_entry
               << ", block_end " << h.block_end << "}";
}

// Video memory of the 80 x 25 page and the cursor.
struct ScreenImage {
    std::vector<uint8_t> cells;
    uint16_t cursor_position;
    uint16_t cursor_shape;
    bool operator==(const ScreenImage&) const = default;
};

inline const uint8_t* page(harness::TestPc& pc) {
    return pc.machine().memory() + uint32_t{video_state.screen_segment} * 16;
}

inline ScreenImage snapshot(harness::TestPc& pc) {
    const uint8_t* cells = page(pc);
    return {std::vector<uint8_t>(cells, cells + pc::TEXT_PAGE_BYTES), pc.cursor_position(),
            pc.cursor_shape()};
}

inline void PrintTo(const ScreenImage& image, std::ostream* out) {
    *out << "screen, cursor " << std::hex << image.cursor_position << " shape "
         << image.cursor_shape << std::dec;
}

// The cells where two images differ, as "row,column" texts (at most a few).
inline std::string differences(const ScreenImage& a, const ScreenImage& b) {
    std::string out;
    int shown = 0;
    for (int i = 0; i < pc::TEXT_PAGE_BYTES && shown < 8; i += 2) {
        if (a.cells[i] != b.cells[i] || a.cells[i + 1] != b.cells[i + 1]) {
            out += std::to_string(i / 160) + "," + std::to_string(i % 160 / 2) + " ";
            ++shown;
        }
    }
    if (a.cursor_position != b.cursor_position) out += "cursor position ";
    if (a.cursor_shape != b.cursor_shape) out += "cursor shape ";
    return out;
}

// Writes cells straight into video memory: a background for the windows to cover.
inline void paint(harness::TestPc& pc, int row, int column, uint8_t character, uint8_t attribute) {
    uint8_t* cell = pc.machine().memory() + uint32_t{video_state.screen_segment} * 16 +
                    static_cast<uint32_t>(row * 160 + column * 2);
    cell[0] = character;
    cell[1] = attribute;
}

inline void paint_dots(harness::TestPc& pc, uint8_t attribute = 0x1E) {
    for (int row = 0; row < pc::TEXT_ROWS; ++row) {
        for (int column = 0; column < pc::TEXT_COLUMNS; ++column)
            paint(pc, row, column, '.', attribute);
    }
}

// A rectangle of the screen as text, rows joined by '\n'.
inline std::string region_text(const harness::TestPc& pc, int top, int left, int height,
                               int width) {
    std::string out;
    for (int row = top; row < top + height; ++row) {
        if (row > top) out += '\n';
        out += pc.cells_text(row, left, width);
    }
    return out;
}

// Video writes per byte of the 80 x 25 page since the last reset.
inline std::vector<uint32_t> page_write_counts(harness::TestPc& pc) {
    const std::span<const uint32_t> counts = pc.machine().video_write_counts();
    const size_t start = (uint32_t{video_state.screen_segment} * 16) - emulated::VIDEO_MEMORY;
    return std::vector<uint32_t>(
        counts.begin() + static_cast<std::ptrdiff_t>(start),
        counts.begin() + static_cast<std::ptrdiff_t>(start) + pc::TEXT_PAGE_BYTES);
}

}  // namespace toolkit_tests
