// What the screen tests share: running a piece of the program on a fresh
// emulated PC, and reading its memory back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "harness/harness.h"
#include "screen/video.h"

namespace screen_tests {

// Runs `program` on `pc` and expects it to come back by returning.
inline void run_returning(harness::TestPc& pc, const std::function<void()>& program) {
    const harness::RunResult result = pc.run(program);
    ASSERT_EQ(result.ending, harness::Ending::returned);
}

inline uint32_t linear(pc::FarAddress at) {
    return uint32_t{at.segment} * 16 + at.offset;
}

inline uint16_t memory_word(harness::TestPc& pc, uint16_t segment, uint16_t offset) {
    const uint8_t* memory = pc.machine().memory();
    const uint32_t at = uint32_t{segment} * 16 + offset;
    return static_cast<uint16_t>(memory[at] | memory[at + 1] << 8);
}

// Start-up as the program does it: detection, the program's own block sizes.
inline ScreenSetup program_setup() {
    return ScreenSetup{.window_stack_paragraphs = 640, .window_capacity = 8};
}

// A started screen for the writing tests; `snow` chooses a CGA that shows snow.
inline void start_for_writing(bool snow = false, uint8_t mono = 0) {
    ScreenSetup setup = program_setup();
    setup.adapter_type = snow ? ADAPTER_CGA : ADAPTER_EGA;
    setup.snow_check = snow ? 1 : 0;
    setup.mono_attributes = mono;
    ASSERT_EQ(start_screen(START_NEW, setup), SCREEN_STARTED);
}

}  // namespace screen_tests
