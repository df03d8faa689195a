// Video start-up: which adapter is there, where its text memory lies, and the
// layout of the WindowStack block and the scratch buffer.
#include "screen/video.h"

// clang-format off
// pair:                   mono  colour
const AttributeMap BUILT_IN_ATTRIBUTE_MAP = {{
    {0x07, 0x01},  //  0: pair 0 is blue on black, never black on black
    {0x07, 0x01},  //  1
    {0x07, 0x02},  //  2
    {0x07, 0x03},  //  3
    {0x07, 0x04},  //  4
    {0x07, 0x05},  //  5
    {0x07, 0x06},  //  6
    {0x07, 0x07},  //  7
    {0x07, 0x08},  //  8
    {0x07, 0x09},  //  9
    {0x07, 0x0A},  // 10
    {0x07, 0x0B},  // 11
    {0x07, 0x0C},  // 12
    {0x07, 0x0D},  // 13
    {0x07, 0x0E},  // 14
    {0x07, 0x0F},  // 15
}};
// clang-format on

PROGRAM_STATE VideoState video_state = {.attribute_map = &BUILT_IN_ATTRIBUTE_MAP};

namespace {

constexpr uint8_t NO_EGA_ANSWER = 0xFF;
constexpr uint8_t HIGHEST_EGA_SWITCHES = 0x0F;
constexpr uint8_t HIGHEST_SETUP_ADAPTER = ADAPTER_OTHER_5;

constexpr char SIGNATURE_REST[] = "OMPAQ";  // what must follow the first "C"
constexpr uint16_t SIGNATURE_REST_LENGTH = 5;

constexpr uint16_t DEFAULT_STACK_PARAGRAPHS = 0x180;
constexpr uint16_t MAX_STACK_PARAGRAPHS = 0x1000;
constexpr uint16_t DEFAULT_SCRATCH_SIZE = pc::TEXT_PAGE_BYTES;
constexpr uint16_t DEFAULT_WINDOW_CAPACITY = 6;
constexpr uint16_t BYTES_PER_PARAGRAPH = 16;

void write_stack_word(uint16_t segment, uint16_t offset, uint16_t value) {
    pc::write_word(pc::far_address(segment, offset), value);
}

// A fresh header: no entry, the save area right after the entry slots.
// Every offset is kept in 16 bits, so a full 64 KiB block ends at 0.
void write_stack_header(uint16_t segment, uint16_t paragraphs, uint16_t window_capacity) {
    const uint16_t capacity = window_capacity == 0 ? DEFAULT_WINDOW_CAPACITY : window_capacity;
    const uint16_t first_data =
        static_cast<uint16_t>(STACK_HEADER_SIZE + SAVED_WINDOW_SIZE * capacity);
    write_stack_word(segment, STACK_ENTRY_CAPACITY, capacity);
    write_stack_word(segment, STACK_ENTRY_COUNT, 0);
    write_stack_word(segment, STACK_NEXT_ENTRY, STACK_HEADER_SIZE);
    write_stack_word(segment, STACK_NEXT_DATA, first_data);
    write_stack_word(segment, STACK_TOP_ENTRY, 0);
    write_stack_word(segment, STACK_BLOCK_END,
                     static_cast<uint16_t>(paragraphs * BYTES_PER_PARAGRAPH));
}

}  // namespace

uint16_t default_screen_segment(uint8_t adapter_type) {
    return adapter_type == ADAPTER_MONO ? pc::MONO_TEXT_SEGMENT : pc::COLOR_TEXT_SEGMENT;
}

bool find_compaq_signature() {
    for (uint16_t i = 0; i < pc::ROM_SIGNATURE_LENGTH; ++i) {
        const uint16_t at = static_cast<uint16_t>(pc::ROM_SIGNATURE.offset + i);
        if (pc::read_byte(pc::far_address(pc::ROM_SIGNATURE.segment, at)) != 'C') continue;
        // Only the first "C" counts; the rest of the name may run past the ten bytes.
        for (uint16_t k = 0; k < SIGNATURE_REST_LENGTH; ++k) {
            const uint16_t next = static_cast<uint16_t>(at + 1 + k);
            if (pc::read_byte(pc::far_address(pc::ROM_SIGNATURE.segment, next)) !=
                static_cast<uint8_t>(SIGNATURE_REST[k])) {
                return false;
            }
        }
        return true;
    }
    return false;
}

AdapterDetection detect_adapter() {
    if (pc::bios_video_mode() == pc::MONO_TEXT_MODE) return {ADAPTER_MONO, false};
    const pc::EgaInformation ega = pc::bios_ega_information({NO_EGA_ANSWER, NO_EGA_ANSWER});
    if (ega.display > 1) return {ADAPTER_CGA, false};
    // A display indicator but switch settings no EGA can have: not an EGA.  A
    // machine with the COMPAQ signature is given the monochrome attributes.
    if (ega.switches > HIGHEST_EGA_SWITCHES) return {ADAPTER_CGA, find_compaq_signature()};
    return {ADAPTER_EGA, false};
}

uint8_t set_video_mode(ScreenSetup& setup) {
    if (setup.adapter_type == ADAPTER_NONE) {
        const AdapterDetection found = detect_adapter();
        video_state.adapter_type = found.adapter_type;
        video_state.screen_segment = default_screen_segment(found.adapter_type);
        video_state.snow_check = found.adapter_type == ADAPTER_CGA ? 1 : 0;
        video_state.mono_attributes =
            (found.mono_hint || found.adapter_type == ADAPTER_MONO) ? 1 : 0;
        // Detection leaves the geometry as it stands.
    } else if (setup.adapter_type <= HIGHEST_SETUP_ADAPTER) {
        // The adapter values are in place before anything is checked, so a
        // refused geometry still leaves them applied.
        video_state.screen_segment = setup.screen_segment != 0
                                         ? setup.screen_segment
                                         : default_screen_segment(setup.adapter_type);
        video_state.adapter_type = setup.adapter_type;
        video_state.snow_check = setup.snow_check;
        video_state.mono_attributes = setup.mono_attributes;
        if (setup.columns != 0 && setup.columns != pc::TEXT_COLUMNS) return VIDEO_BAD_COLUMNS;
        video_state.screen_columns = pc::TEXT_COLUMNS;
        uint16_t rows = setup.rows;
        if (rows == 0) rows = pc::TEXT_ROWS;
        if (rows != pc::TEXT_ROWS && rows != 43 && rows != 50) return VIDEO_BAD_ROWS;
        video_state.screen_rows = rows;
    } else {
        return VIDEO_BAD_ADAPTER;
    }
    setup.adapter_type = video_state.adapter_type;
    setup.snow_check = video_state.snow_check;
    setup.mono_attributes = video_state.mono_attributes;
    setup.screen_segment = video_state.screen_segment;
    setup.columns = static_cast<uint8_t>(video_state.screen_columns);
    setup.rows = static_cast<uint8_t>(video_state.screen_rows);
    return VIDEO_MODE_SET;
}

uint8_t start_screen(uint8_t mode, ScreenSetup& setup) {
    if (mode == START_RESUME) {
        // Taken as recorded: a set-up that was accepted once needs no new check.
        video_state.adapter_type = setup.adapter_type;
        video_state.snow_check = setup.snow_check;
        video_state.mono_attributes = setup.mono_attributes;
        video_state.screen_columns = setup.columns;
        video_state.screen_rows = setup.rows;
        video_state.screen_segment = setup.screen_segment;
    } else {
        // A refused set-up is not fatal: start-up goes on with what was applied.
        set_video_mode(setup);
    }

    uint16_t stack_segment = setup.window_stack_segment;
    uint16_t stack_paragraphs = setup.window_stack_paragraphs;
    if (mode == START_NEW) {
        if (stack_paragraphs > MAX_STACK_PARAGRAPHS) return SCREEN_BLOCK_TOO_LARGE;
        if (stack_paragraphs == 0) stack_paragraphs = DEFAULT_STACK_PARAGRAPHS;
        const pc::DosResult block = pc::dos_allocate(stack_paragraphs);
        if (!block.ok()) return SCREEN_OUT_OF_MEMORY;
        stack_segment = block.value;
        setup.window_stack_segment = stack_segment;
        setup.window_stack_paragraphs = stack_paragraphs;
    }
    video_state.window_stack_segment = stack_segment;
    write_stack_header(stack_segment, stack_paragraphs, setup.window_capacity);

    if (setup.scratch_segment == 0) {
        const uint16_t size = setup.scratch_size == 0 ? DEFAULT_SCRATCH_SIZE : setup.scratch_size;
        // A size that is not a whole number of paragraphs gets its last one whole.
        const uint16_t paragraphs =
            static_cast<uint16_t>((uint32_t{size} + BYTES_PER_PARAGRAPH - 1) / BYTES_PER_PARAGRAPH);
        const pc::DosResult scratch = pc::dos_allocate(paragraphs);
        if (!scratch.ok()) return SCREEN_OUT_OF_MEMORY;
        setup.scratch_offset = 0;
        setup.scratch_segment = scratch.value;
        setup.scratch_size = size;
    } else if (setup.scratch_size == 0) {
        return SCREEN_EMPTY_SCRATCH;
    }
    video_state.scratch_buffer = pc::far_address(setup.scratch_segment, setup.scratch_offset);
    video_state.scratch_size = setup.scratch_size;
    return SCREEN_STARTED;
}

void set_mono_attributes(uint8_t flag) {
    video_state.mono_attributes = flag;
}
