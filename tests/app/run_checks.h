// What must hold whenever the whole program, run on random input, waits for
// a key and when it has ended: shared by the random-run tests and the
// program's fuzz targets.  No GoogleTest here: the fuzz targets abort instead.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "harness/harness.h"
#include "pc/emulated/machine.h"
#include "pc/pc.h"
#include "screen/cursor.h"
#include "screen/video.h"
#include "toolkit/window.h"

namespace app_test {

inline uint16_t word_at(const emulated::Machine& machine, uint32_t address) {
    return static_cast<uint16_t>(machine.memory()[address] | machine.memory()[address + 1] << 8);
}

// The header of the window stack agrees with its entries, and the entries'
// saved cells lie one after another from the end of the entry table on.
inline std::string window_stack_problem(const emulated::Machine& machine) {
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
    if (count > capacity) return "more windows than the stack holds" + words;
    if (next_entry != STACK_HEADER_SIZE + SAVED_WINDOW_SIZE * count) {
        return "next entry does not follow the entries" + words;
    }
    const uint16_t expected_top =
        count == 0 ? 0 : static_cast<uint16_t>(next_entry - SAVED_WINDOW_SIZE);
    if (top_entry != expected_top) return "top entry is not the newest entry" + words;
    uint32_t data = STACK_HEADER_SIZE + SAVED_WINDOW_SIZE * capacity;
    for (uint16_t index = 0; index < count; ++index) {
        const uint32_t entry = block + STACK_HEADER_SIZE + SAVED_WINDOW_SIZE * index;
        const uint8_t* bytes = machine.memory() + entry;
        const int top = bytes[SAVED_TOP_ROW], left = bytes[SAVED_LEFT_COLUMN];
        const int width = bytes[SAVED_WIDTH], height = bytes[SAVED_HEIGHT];
        const std::string which = "window " + std::to_string(index) + " at row " +
                                  std::to_string(top) + " column " + std::to_string(left) + " " +
                                  std::to_string(width) + "x" + std::to_string(height);
        if (width == 0 || height == 0 || top + height > pc::TEXT_ROWS ||
            left + width > pc::TEXT_COLUMNS) {
            return which + " is no rectangle of the screen" + words;
        }
        if (word_at(machine, entry + SAVED_SAVE_OFFSET) != data) {
            return which + " saved its cells at " +
                   std::to_string(word_at(machine, entry + SAVED_SAVE_OFFSET)) + ", not " +
                   std::to_string(data) + words;
        }
        data += uint32_t(width) * height * 2;
    }
    if (data != next_data) return "next data is not the end of the saved cells" + words;
    if (next_data > block_end) return "saved cells run past the block" + words;
    return "";
}

// The window stack whole and the cursor stack within its depth, or the first
// problem.
inline std::string stacks_problem(const emulated::Machine& machine) {
    if (std::string stack = window_stack_problem(machine); !stack.empty()) return stack;
    if (cursor_stack_top > CURSOR_STACK_DEPTH) {
        return "cursor stack depth " + std::to_string(cursor_stack_top);
    }
    return "";
}

// How deep the two stacks stand: a screen always stands on the same depth.
struct Depth {
    uint16_t windows;
    uint16_t next_data;  // the bytes of saved cells
    uint8_t cursors;
    bool operator==(const Depth&) const = default;
};

inline Depth depth_of(const emulated::Machine& machine) {
    const uint32_t block = uint32_t{video_state.window_stack_segment} << 4;
    return Depth{word_at(machine, block + STACK_ENTRY_COUNT),
                 word_at(machine, block + STACK_NEXT_DATA), cursor_stack_top};
}

inline std::string depth_text(const Depth& depth) {
    return std::to_string(depth.windows) + " windows (" + std::to_string(depth.next_data) +
           " bytes) and " + std::to_string(depth.cursors) + " cursors";
}

// The main menu has the keys: beside it and its shadow the title's shade
// shows through on the rows every page and dialog would cover.
inline bool at_main_menu(const TestPc& pc) {
    constexpr uint8_t SHADE = 0xB1;
    if (!main_menu_shown(pc)) return false;
    for (int row = 3; row < pc::TEXT_ROWS - 1; ++row) {
        for (int column = ITEMS_COLUMN + BAR_WIDTH + 3; column < pc::TEXT_COLUMNS - 1; ++column) {
            if (pc.character_at(row, column) != SHADE) return false;
        }
    }
    return true;
}

// The program wrote a byte of video memory beyond the text page in use.
inline bool written_outside_page(const emulated::Machine& machine) {
    // memcmp, not a loop: in a fuzz target the loop's every comparison would
    // be traced for coverage.
    const std::span<const uint32_t> writes = machine.video_write_counts();
    static const std::vector<uint32_t> none(writes.size(), 0);
    const size_t page = (size_t{machine.text_segment()} << 4) - emulated::VIDEO_MEMORY;
    const size_t after = page + pc::TEXT_PAGE_BYTES;
    return writes.size() != none.size() ||
           std::memcmp(writes.data(), none.data(), page * sizeof(uint32_t)) != 0 ||
           std::memcmp(writes.data() + after, none.data(),
                       (writes.size() - after) * sizeof(uint32_t)) != 0;
}

// The file a run left: as the run found it, empty from the new-file dialog
// (never where a sound file lay), or, once the program has ended, a record
// of 252 bytes whose checksum fits, which is put into `saved`.  No other file
// (a temporary one) is left.  `original`: the file the run started with.
inline std::string file_left_problem(const TestPc& pc, const RunResult& result,
                                     const std::optional<Bytes>& original,
                                     std::optional<Bytes>& saved) {
    for (const std::string& name : pc.file_names()) {
        if (name != NAME) return "a file " + name + " was left behind";
    }
    if (!pc.file_exists(NAME)) return original ? "the file is gone" : "";
    const Bytes now = pc.read_file(NAME);
    if (original && now == *original) return "";
    const bool sound_original = original && original->size() >= IMAGE_SIZE &&
                                stored_checksum(*original) == sum_of(*original);
    if (now.empty()) return sound_original ? "a sound file was emptied" : "";
    if (result.ending != Ending::terminated) return "the file changed but the program runs on";
    if (now.size() != IMAGE_SIZE) return "saved " + std::to_string(now.size()) + " bytes";
    if (stored_checksum(now) != sum_of(now)) return "the saved checksum is wrong";
    saved = now;
    return "";
}

}  // namespace app_test
