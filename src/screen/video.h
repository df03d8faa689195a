// Video start-up: the display adapter, where its text memory lies, snow
// avoidance, the monochrome attribute choice, and the two DOS blocks in which
// the window toolkit saves and composes screen cells.
#pragma once

#include <cstdint>

#include "pc/pc.h"

using CursorShape = uint16_t;     // high byte first scan line, low byte last scan line
using CursorPosition = uint16_t;  // high byte row, low byte column

// AdapterType
constexpr uint8_t ADAPTER_NONE = 0;  // before start-up; in a ScreenSetup: detect
constexpr uint8_t ADAPTER_MONO = 1;
constexpr uint8_t ADAPTER_CGA = 2;
constexpr uint8_t ADAPTER_EGA = 3;
constexpr uint8_t ADAPTER_OTHER_4 = 4;
constexpr uint8_t ADAPTER_OTHER_5 = 5;

struct AttributePair {
    uint8_t mono;
    uint8_t color;
};

// The 16 attribute pairs a text escape can select by index.
struct AttributeMap {
    AttributePair pairs[16];
};

struct VideoState {
    uint16_t window_stack_segment = 0;
    pc::FarAddress scratch_buffer = {0, 0};
    uint16_t scratch_size = 0;
    CursorShape block_cursor_shapes[4] = {0x000D, 0x0007, 0x0007, 0x0007};
    CursorShape underline_cursor_shapes[4] = {0x0C0D, 0x0607, 0x0607, 0x0607};
    uint8_t default_bar_attribute_mono = 0x70;
    uint8_t default_bar_attribute_color = 0x70;
    uint16_t screen_segment = pc::COLOR_TEXT_SEGMENT;
    uint8_t snow_check = 0;
    uint8_t default_attribute = 0x07;
    uint8_t adapter_type = ADAPTER_NONE;
    uint8_t mono_attributes = 0;
    uint16_t screen_rows = pc::TEXT_ROWS;
    uint16_t screen_columns = pc::TEXT_COLUMNS;
    // The program's data lives in one segment with its code, so the table in
    // use is reached by a near reference; at load it is BUILT_IN_ATTRIBUTE_MAP.
    const AttributeMap* attribute_map = nullptr;
};

extern VideoState video_state;
extern const AttributeMap BUILT_IN_ATTRIBUTE_MAP;

// StartMode
constexpr uint8_t START_NEW = 0x00;
constexpr uint8_t START_RESUME = 0xFF;
constexpr uint8_t START_KEEP_BLOCK = 0x01;  // any value but 00h and FFh

struct ScreenSetup {
    uint8_t adapter_type = 0;
    uint8_t snow_check = 0;
    uint8_t mono_attributes = 0;
    uint8_t columns = 0;
    uint8_t rows = 0;
    uint16_t screen_segment = 0;
    uint16_t window_stack_segment = 0;
    uint16_t window_stack_paragraphs = 0;
    uint16_t scratch_offset = 0;
    uint16_t scratch_segment = 0;
    uint16_t scratch_size = 0;
    uint16_t window_capacity = 0;
};

// start_screen results
constexpr uint8_t SCREEN_STARTED = 0;
constexpr uint8_t SCREEN_BLOCK_TOO_LARGE = 2;
constexpr uint8_t SCREEN_OUT_OF_MEMORY = 3;
constexpr uint8_t SCREEN_EMPTY_SCRATCH = 4;

// set_video_mode results
constexpr uint8_t VIDEO_MODE_SET = 0;
constexpr uint8_t VIDEO_BAD_ADAPTER = 1;
constexpr uint8_t VIDEO_BAD_COLUMNS = 2;
constexpr uint8_t VIDEO_BAD_ROWS = 3;

struct AdapterDetection {
    uint8_t adapter_type;
    bool mono_hint;
};

uint8_t start_screen(uint8_t mode, ScreenSetup& setup);
uint8_t set_video_mode(ScreenSetup& setup);
AdapterDetection detect_adapter();
bool find_compaq_signature();
uint16_t default_screen_segment(uint8_t adapter_type);
void set_mono_attributes(uint8_t flag);

// WindowStack header words, as block offsets (the toolkit reads and updates them).
constexpr uint16_t STACK_ENTRY_CAPACITY = 0;
constexpr uint16_t STACK_ENTRY_COUNT = 2;
constexpr uint16_t STACK_NEXT_ENTRY = 4;
constexpr uint16_t STACK_NEXT_DATA = 6;
constexpr uint16_t STACK_TOP_ENTRY = 8;
constexpr uint16_t STACK_BLOCK_END = 10;
constexpr uint16_t STACK_HEADER_SIZE = 12;
constexpr uint16_t SAVED_WINDOW_SIZE = 10;
