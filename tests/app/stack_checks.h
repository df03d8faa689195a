// The window stack checked against itself, for the tests that run the whole
// program on random input.
#pragma once

#include <cstdint>
#include <string>

#include "pc/emulated/machine.h"
#include "screen/video.h"
#include "toolkit/window.h"

namespace app_test {

// Reads the window stack's bookkeeping straight out of the emulated PC's memory and returns the
// first inconsistency as text, or an empty string when there is none. The header words are checked
// first, because the walk over the entries relies on them. The walk then adds up the sizes of the
// saved windows and compares that running total with the offsets stored in the entries and, at the
// end, in the header. Nothing is written to memory.
inline uint16_t word_at(const emulated::Machine& machine, uint32_t address) {
    return static_cast<uint16_t>(machine.memory()[address] | machine.memory()[address + 1] << 8);
}

// The header of the window stack agrees with its entries, and the entries'
// saved cells lie one after another from the end of the entry table on.
inline std::string window_stack_problem(const emulated::Machine& machine) {
    // A real-mode segment counts 16-byte units, so segment 0x2000 starts at 0x20000; widening
    // before the shift keeps the upper bits.
    const uint32_t block = uint32_t{video_state.window_stack_segment} << 4;
    auto header = [&](uint16_t offset) { return word_at(machine, block + offset); };
    const uint16_t capacity = header(STACK_ENTRY_CAPACITY);
    const uint16_t count = header(STACK_ENTRY_COUNT);
    const uint16_t next_entry = header(STACK_NEXT_ENTRY);
    const uint16_t next_data = header(STACK_NEXT_DATA);
    const uint16_t top_entry = header(STACK_TOP_ENTRY);
    const uint16_t block_end = header(STACK_BLOCK_END);
    const std::string words = " (capacity " + std::to_string(capacity) + ", count " +
                              std::to_string(count) + ", next entry " + std::to_string(next_entry) +
                              ", next data " + std::to_string(next_data) + ", top entry " +
                              std::to_string(top_entry) + ", block end " +
                              std::to_string(block_end) + ")";
    if (capacity != screen_setup.window_capacity) return "window stack capacity changed" + words;
    if (block_end != screen_setup.window_stack_paragraphs * 16) {
        return "window stack block end changed" + words;
    }
    // Bounds the loop below: entries past the capacity would lie where the saved cells begin.
    if (count > capacity) return "more windows than the stack holds" + words;
    if (next_entry != STACK_HEADER_SIZE + SAVED_WINDOW_SIZE * count) {
        return "next entry does not follow the entries" + words;
    }
    const uint16_t expected_top =
        count == 0 ? 0 : static_cast<uint16_t>(next_entry - SAVED_WINDOW_SIZE);
    if (top_entry != expected_top) return "top entry is not the newest entry" + words;
    // Cells start behind room for all entries the capacity allows, not just those in use, so
    // opening another window never moves cells already saved.
    uint32_t data = STACK_HEADER_SIZE + SAVED_WINDOW_SIZE * capacity;
    for (uint16_t index = 0; index < count; ++index) {
        const uint32_t entry = block + STACK_HEADER_SIZE + SAVED_WINDOW_SIZE * index;
        const uint8_t* bytes = machine.memory() + entry;
        const int top = bytes[SAVED_TOP_ROW], left = bytes[SAVED_LEFT_COLUMN];
        const int width = bytes[SAVED_WIDTH], height = bytes[SAVED_HEIGHT];
        const std::string which = "window " + std::to_string(index) + " at row " +
                                  std::to_string(top) + " column " + std::to_string(left) + " " +
                                  std::to_string(width) + "x" + std::to_string(height);
        // Rows and columns count from 0, so a window of height 1 at row 24 still fits.
        if (width == 0 || height == 0 || top + height > 25 || left + width > 80) {
            return which + " is no rectangle of the screen" + words;
        }
        if (word_at(machine, entry + SAVED_SAVE_OFFSET) != data) {
            return which + " saved its cells at " +
                   std::to_string(word_at(machine, entry + SAVED_SAVE_OFFSET)) + ", not " +
                   std::to_string(data) + words;
        }
        // A cell takes two bytes, character and attribute: a 10x4 window moves the next expected
        // offset on by 80.
        data += uint32_t(width) * height * 2;
    }
    if (data != next_data) return "next data is not the end of the saved cells" + words;
    if (next_data > block_end) return "saved cells run past the block" + words;
    return "";
}

}  // namespace app_test
