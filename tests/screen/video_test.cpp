// Video start-up: adapter detection, explicit set-ups and the two DOS blocks.
#include "screen/video.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "screen_fixture.h"

namespace {

using harness::TestPc;
using screen_tests::memory_word;
using screen_tests::program_setup;
using screen_tests::run_returning;

// Builds the ten signature bytes for a test machine. The copy takes the characters without the
// terminator, so shorter text leaves zero bytes behind it: "COMPAQ" gives six letters and four
// zeros. The text must have at most ten characters, because the copy is bounded by the length of
// the text and not by the array.
std::array<uint8_t, 10> rom(const char* text) {
    std::array<uint8_t, 10> bytes{};
    std::memcpy(bytes.data(), text, std::strlen(text));
    return bytes;
}

// ---- detection -----------------------------------------------------------------

struct DetectionCase {
    const char* name;
    uint8_t video_mode;
    // An empty optional stands for a machine without an EGA BIOS, which is a different case from
    // an answer with unusable values.
    std::optional<pc::EgaInformation> ega_answer;
    // Passed through rom(), so it is limited to ten characters; an empty string leaves all ten
    // bytes zero.
    const char* rom_signature;
    uint8_t adapter_type;
    uint16_t screen_segment;
    uint8_t snow_check;
    // Expected to be 1 in two situations: mode 7, whatever else is present, or an EGA answer with
    // indicator 0 and switches of 10h or more together with the signature. The signature on its
    // own changes nothing, as the rows without an EGA BIOS show.
    uint8_t mono_attributes;
};

// The first value is the display indicator, the second the switches. Indicators 0 and 1 with
// switches 9 both lead to type 3 when the mode is not 7; indicator 2 or switches from 10h up lead
// to type 2.
constexpr pc::EgaInformation COLOR_EGA = {0, 9};
constexpr pc::EgaInformation MONO_EGA = {1, 9};
// Every row using this answer expects type 2 with the snow check on, so in those rows the ROM
// signature alone decides mono_attributes.
constexpr pc::EgaInformation SWITCHES_UNCHANGED = {0, 0xFF};

// clang-format off
const DetectionCase DETECTION_CASES[] = {
    // name                         mode  EGA answer          ROM at F000:FFE0  type  segment snow mono
    {"mode 7 beside an EGA",        7,    COLOR_EGA,         "",               1,    0xB000, 0,   1},
    {"mode 7 without EGA",          7,    std::nullopt,       "COMPAQ",         1,    0xB000, 0,   1},
    {"EGA in colour",               3,    COLOR_EGA,         "",               3,    0xB800, 0,   0},
    {"EGA on a mono display",       3,    MONO_EGA,           "COMPAQ",         3,    0xB800, 0,   0},
    {"no EGA BIOS",                 3,    std::nullopt,       "",               2,    0xB800, 1,   0},
    {"no EGA BIOS, signature",      3,    std::nullopt,       "COMPAQ",         2,    0xB800, 1,   0},
    {"display indicator 2",         3,    pc::EgaInformation{2, 3}, "COMPAQ",   2,    0xB800, 1,   0},
    {"switches FFh, signature",     3,    SWITCHES_UNCHANGED, "COMPAQ",         2,    0xB800, 1,   1},
    {"switches FFh, no signature",  3,    SWITCHES_UNCHANGED, "",               2,    0xB800, 1,   0},
    {"switches 10h, signature",     3,    pc::EgaInformation{0, 0x10}, "COMPAQ", 2,   0xB800, 1,   1},
    {"signature after 2 bytes",     3,    SWITCHES_UNCHANGED, "xyCOMPAQ",       2,    0xB800, 1,   1},
    {"first C is not the name",     3,    SWITCHES_UNCHANGED, "CXCOMPAQ",       2,    0xB800, 1,   0},
    {"name in lower case",          3,    SWITCHES_UNCHANGED, "compaq",         2,    0xB800, 1,   0},
    {"name cut short",              3,    SWITCHES_UNCHANGED, "COMPA",          2,    0xB800, 1,   0},
};
// clang-format on

TEST(Detection, FillsVideoStateAndSetupFromTheMachine) {
    // Each case gets a machine of its own, with the settings filled in before TestPc is built from
    // them. The same expected values are then checked twice: in the global video_state and in the
    // caller's setup.
    for (const DetectionCase& c : DETECTION_CASES) {
        SCOPED_TRACE(c.name);
        emulated::Settings settings;
        settings.video_mode = c.video_mode;
        settings.ega_answer = c.ega_answer;
        settings.rom_signature = rom(c.rom_signature);
        TestPc pc(settings);
        ScreenSetup setup = program_setup();
        // A start value that differs from the expected result, so the check fails if the program
        // never gets as far as storing one.
        uint8_t result = 0xEE;
        run_returning(pc, [&] { result = start_screen(START_NEW, setup); });
        EXPECT_EQ(result, SCREEN_STARTED);
        EXPECT_EQ(video_state.adapter_type, c.adapter_type);
        EXPECT_EQ(video_state.screen_segment, c.screen_segment);
        EXPECT_EQ(video_state.snow_check, c.snow_check);
        EXPECT_EQ(video_state.mono_attributes, c.mono_attributes);
        // None of the cases asks for a geometry, so 25 rows and 80 columns are expected whichever
        // adapter is found.
        EXPECT_EQ(video_state.screen_rows, 25);
        EXPECT_EQ(video_state.screen_columns, 80);
        // Written back so that a later resume can take them up.
        EXPECT_EQ(setup.adapter_type, c.adapter_type);
        EXPECT_EQ(setup.screen_segment, c.screen_segment);
        EXPECT_EQ(setup.snow_check, c.snow_check);
        EXPECT_EQ(setup.mono_attributes, c.mono_attributes);
        EXPECT_EQ(setup.columns, 80);
        EXPECT_EQ(setup.rows, 25);
    }
}

// Calls the search directly, without start_screen. The search stops at the first C: in "CCOMPAQ"
// that C is followed by another C, so the answer is false although the full name begins one byte
// later.
TEST(Detection, OnlyTheFirstCOfTheTenRomBytesIsTried) {
    struct Case {
        const char* rom;    // F000:FFE0 to F000:FFE9
        const char* after;  // F000:FFEA on
        bool found;
    };
    // clang-format off
    const Case cases[] = {
        {"COMPAQ",     "",   true},
        {"    COMPAQ", "",   true},
        {"      COMP", "AQ", true},   // the name may run past the ten bytes
        {"      COMP", "",   false},
        {"         C", "",   false},
        {"",           "",   false},
        {"OMPAQ",      "",   false},
        {"CCOMPAQ",    "",   false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << '"' << c.rom << "\" + \"" << c.after << '"');
        emulated::Settings settings;
        settings.rom_signature = rom(c.rom);
        TestPc pc(settings);
        // Writes straight into machine memory just behind the ten signature bytes. With six spaces
        // and "COMP" filling the ten, "AQ" lands where the comparison goes on, so a C at index 6
        // can still match all six letters.
        std::memcpy(pc.machine().memory() + emulated::ROM_SIGNATURE + pc::ROM_SIGNATURE_LENGTH,
                    c.after, std::strlen(c.after));
        // Starts as the opposite of the expected answer, so a search that never ran cannot pass
        // for either outcome.
        bool found = !c.found;
        run_returning(pc, [&] { found = find_compaq_signature(); });
        EXPECT_EQ(found, c.found);
    }
}

// The first start sets 43 rows explicitly; the second clears the adapter type, which sends
// start_screen through detection again. Detection fills in the adapter values but must not put the
// rows back to 25.
TEST(Detection, LeavesTheGeometryOfAnEarlierExplicitSetUp) {
    TestPc pc;
    ScreenSetup setup = program_setup();
    setup.adapter_type = ADAPTER_EGA;
    setup.rows = 43;
    run_returning(pc, [&] {
        // A failed ASSERT inside the lambda returns from the lambda only, so the checks after
        // run_returning are still carried out.
        ASSERT_EQ(start_screen(START_NEW, setup), SCREEN_STARTED);
        setup.adapter_type = ADAPTER_NONE;
        // START_KEEP_BLOCK reuses the block recorded by the first start, so this second pass does
        // not take another one from DOS.
        ASSERT_EQ(start_screen(START_KEEP_BLOCK, setup), SCREEN_STARTED);
    });
    EXPECT_EQ(video_state.adapter_type, ADAPTER_EGA);
    EXPECT_EQ(video_state.screen_rows, 43);
    EXPECT_EQ(setup.rows, 43);
}

TEST(Detection, DefaultScreenSegmentIsB000OnlyForTheMonochromeAdapter) {
    // Covers the types on both sides of the monochrome one, including 0 for no adapter and the
    // out-of-range 6 and 255: anything but the monochrome type falls to B800. The cast to int
    // makes a failure print a number and not a character.
    for (uint8_t type : {0, 2, 3, 4, 5, 6, 255}) {
        EXPECT_EQ(default_screen_segment(type), 0xB800) << int{type};
    }
    EXPECT_EQ(default_screen_segment(ADAPTER_MONO), 0xB000);
}

// ---- explicit set-ups ---------------------------------------------------------------

struct ExplicitCase {
    const char* name;
    // Fields not named in a row keep their defaults. The first row names only the type and is
    // expected to end with 25 rows, 80 columns and segment B000.
    ScreenSetup setup;
    // In these rows 0 is success, 1 a refused adapter type, 2 refused columns and 3 refused rows.
    uint8_t result;
    // VideoState afterwards; the geometry starts as rows 7, columns 0.
    uint8_t adapter_type;
    uint16_t screen_segment;
    // Rows and columns show how far a refused set-up got. With 24 rows the columns have already
    // become 80 while the rows stay 7; with 40 columns both stay as they were, although 43 rows
    // would be accepted. Columns are therefore checked and stored before rows.
    uint16_t screen_rows;
    uint16_t screen_columns;
};

// clang-format off
const ExplicitCase EXPLICIT_CASES[] = {
    {"type 1, defaults",   {.adapter_type = 1},                                      0, 1, 0xB000, 25, 80},
    {"type 4, 43 rows",    {.adapter_type = 4, .snow_check = 1, .rows = 43},          0, 4, 0xB800, 43, 80},
    {"type 5, 50 rows",    {.adapter_type = 5, .columns = 80, .rows = 50},            0, 5, 0xB800, 50, 80},
    {"own segment",        {.adapter_type = 1, .rows = 25, .screen_segment = 0xA000}, 0, 1, 0xA000, 25, 80},
    {"24 rows",            {.adapter_type = 2, .snow_check = 1, .mono_attributes = 1,
                            .rows = 24},                                              3, 2, 0xB800, 7, 80},
    {"40 columns",         {.adapter_type = 3, .mono_attributes = 1, .columns = 40,
                            .rows = 43},                                              2, 3, 0xB800, 7, 0},
    {"type 6",             {.adapter_type = 6, .snow_check = 1, .rows = 43},          1, 0, 0xB800, 7, 0},
};
// clang-format on

TEST(ExplicitSetUp, AppliesAdapterValuesBeforeCheckingGeometry) {
    for (const ExplicitCase& c : EXPLICIT_CASES) {
        SCOPED_TRACE(c.name);
        TestPc pc;
        ScreenSetup setup = c.setup;
        uint8_t result = 0xEE;
        run_returning(pc, [&] {
            // Planted values that no accepted row produces, so a field still holding 7 or 0
            // afterwards was not written by set_video_mode.
            video_state.screen_rows = 7;
            video_state.screen_columns = 0;
            result = set_video_mode(setup);
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(video_state.adapter_type, c.adapter_type);
        EXPECT_EQ(video_state.screen_segment, c.screen_segment);
        EXPECT_EQ(video_state.screen_rows, c.screen_rows);
        EXPECT_EQ(video_state.screen_columns, c.screen_columns);
        // A refused type must not let the other adapter values through: the type 6 row asks for
        // snow_check 1 and still ends with 0, and its adapter_type ends as 0 too.
        if (c.result == VIDEO_BAD_ADAPTER) {
            EXPECT_EQ(video_state.snow_check, 0);
            EXPECT_EQ(video_state.mono_attributes, 0);
        } else {
            // Reached also when the geometry was refused, since the adapter values are applied
            // first. The 24-row case ends with both flags at 1 although the call returned 3.
            EXPECT_EQ(video_state.snow_check, c.setup.snow_check);
            EXPECT_EQ(video_state.mono_attributes, c.setup.mono_attributes);
        }
        // On success the defaults that were filled in go back to the caller: a setup without rows
        // or a segment comes back with the ones actually in use.
        if (c.result == VIDEO_MODE_SET) {
            EXPECT_EQ(setup.screen_segment, c.screen_segment);
            EXPECT_EQ(setup.rows, c.screen_rows);
            EXPECT_EQ(setup.columns, 80);
        } else {
            // A refused set-up is not written back.
            EXPECT_EQ(setup.adapter_type, c.setup.adapter_type);
            EXPECT_EQ(setup.screen_segment, c.setup.screen_segment);
            EXPECT_EQ(setup.rows, c.setup.rows);
            EXPECT_EQ(setup.columns, c.setup.columns);
        }
    }
}

// The refused rows do not show in the result of start_screen, which still reports SCREEN_STARTED
// and sets up both memory blocks. A caller who needs to know about a refusal has to call
// set_video_mode itself or compare the rows.
TEST(ExplicitSetUp, StartScreenGoesOnAfterARefusal) {
    TestPc pc;
    ScreenSetup setup = program_setup();
    setup.adapter_type = 3;
    setup.rows = 24;
    uint8_t result = 0xEE;
    run_returning(pc, [&] { result = start_screen(START_NEW, setup); });
    EXPECT_EQ(result, SCREEN_STARTED);
    EXPECT_EQ(video_state.adapter_type, 3);
    EXPECT_EQ(setup.rows, 24);  // nothing written back
    EXPECT_NE(video_state.window_stack_segment, 0);
    EXPECT_NE(video_state.scratch_buffer.segment, 0);
}

// The recorded values are ones an explicit set-up would refuse or replace: type 9, zero rows and
// columns, segment 0. Resume must copy them as they are, without checks or defaults.
TEST(ExplicitSetUp, ResumeTakesTheRecordedValuesUnchecked) {
    TestPc pc;
    ScreenSetup setup{.adapter_type = 9,
                      .snow_check = 3,
                      .mono_attributes = 2,
                      .columns = 0,
                      .rows = 0,
                      .screen_segment = 0,
                      .window_stack_segment = 0x3000,
                      .window_stack_paragraphs = 64,
                      .scratch_offset = 0x10,
                      .scratch_segment = 0x3100,
                      .scratch_size = 100};
    // Taken before the start, so that the later comparison shows resume using the recorded
    // segments 3000h and 3100h without asking DOS for memory.
    const uint32_t free_before = pc.machine().free_paragraphs();
    uint8_t result = 0xEE;
    run_returning(pc, [&] { result = start_screen(START_RESUME, setup); });
    EXPECT_EQ(result, SCREEN_STARTED);
    EXPECT_EQ(video_state.adapter_type, 9);
    EXPECT_EQ(video_state.snow_check, 3);
    EXPECT_EQ(video_state.mono_attributes, 2);
    EXPECT_EQ(video_state.screen_columns, 0);
    EXPECT_EQ(video_state.screen_rows, 0);
    EXPECT_EQ(video_state.screen_segment, 0);
    EXPECT_EQ(video_state.window_stack_segment, 0x3000);
    EXPECT_EQ(video_state.scratch_buffer.segment, 0x3100);
    EXPECT_EQ(video_state.scratch_buffer.offset, 0x10);
    EXPECT_EQ(video_state.scratch_size, 100);
    EXPECT_EQ(pc.machine().free_paragraphs(), free_before);  // nothing allocated
    // The test never writes to segment 3000h itself, so these words come from resume laying out a
    // header there. The end is 64 paragraphs of 16 bytes, 1024; the data starts at 72, which is 12
    // bytes of header and six entries of 10, six being the capacity used when none is given.
    EXPECT_EQ(memory_word(pc, 0x3000, STACK_BLOCK_END), 64 * 16);
    EXPECT_EQ(memory_word(pc, 0x3000, STACK_NEXT_DATA), 72);
}

// ---- the WindowStack block and the scratch buffer ---------------------------------

TEST(StartScreen, ProgramSetUpLaysOutTheBlock) {
    TestPc pc;
    ScreenSetup setup = program_setup();
    const uint32_t free_before = pc.machine().free_paragraphs();
    run_returning(pc, [&] { ASSERT_EQ(start_screen(START_NEW, setup), SCREEN_STARTED); });
    const uint16_t block = setup.window_stack_segment;
    EXPECT_NE(block, 0);
    EXPECT_EQ(video_state.window_stack_segment, block);
    EXPECT_EQ(setup.window_stack_paragraphs, 640);
    EXPECT_EQ(memory_word(pc, block, STACK_ENTRY_CAPACITY), 8);
    EXPECT_EQ(memory_word(pc, block, STACK_ENTRY_COUNT), 0);
    EXPECT_EQ(memory_word(pc, block, STACK_NEXT_ENTRY), 12);
    EXPECT_EQ(memory_word(pc, block, STACK_NEXT_DATA), 92);
    EXPECT_EQ(memory_word(pc, block, STACK_TOP_ENTRY), 0);
    EXPECT_EQ(memory_word(pc, block, STACK_BLOCK_END), 10240);
    // The scratch buffer: 4000 bytes, 250 paragraphs of their own.
    EXPECT_EQ(setup.scratch_offset, 0);
    EXPECT_NE(setup.scratch_segment, 0);
    // The two areas are separate DOS allocations, which the drop of 640 + 250 free paragraphs
    // confirms.
    EXPECT_NE(setup.scratch_segment, block);
    EXPECT_EQ(setup.scratch_size, 4000);
    EXPECT_EQ(video_state.scratch_buffer.segment, setup.scratch_segment);
    EXPECT_EQ(video_state.scratch_buffer.offset, 0);
    EXPECT_EQ(video_state.scratch_size, 4000);
    EXPECT_EQ(pc.machine().free_paragraphs(), free_before - 640 - 250);
}

// A size or capacity of 0 asks for the default: 384 paragraphs (6144 bytes) and six entries. The
// end offset is a 16-bit word, so 4096 paragraphs, 65536 bytes, wrap to 0; code that reads the end
// must take 0 as the full 64 KiB. One paragraph more is refused.
TEST(StartScreen, BlockSizesAndCapacities) {
    struct Case {
        uint16_t paragraphs;
        uint16_t capacity;
        uint8_t result;
        uint16_t paragraphs_taken;  // from DOS for the block
        uint16_t next_data;
        uint16_t block_end;
    };
    // clang-format off
    const Case cases[] = {
        // paragraphs capacity result  taken  next_data block_end
        {0,          0,       0,       384,   72,       6144},
        {640,        8,       0,       640,   92,       10240},
        {4096,       1,       0,       4096,  22,       0},       // a full 64 KiB block ends at 0
        {100,        255,     0,       100,   2562,     1600},
        {4097,       8,       2,       0,     0,        0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.paragraphs << " paragraphs, " << c.capacity);
        TestPc pc;
        ScreenSetup setup{.window_stack_paragraphs = c.paragraphs, .window_capacity = c.capacity};
        const uint32_t free_before = pc.machine().free_paragraphs();
        uint8_t result = 0xEE;
        run_returning(pc, [&] { result = start_screen(START_NEW, setup); });
        EXPECT_EQ(result, c.result);
        // The refusal comes after the video part of the start but before any allocation: the free
        // count is unchanged and both segment fields are 0, while the detected adapter remains in
        // video_state.
        if (c.result != SCREEN_STARTED) {
            EXPECT_EQ(pc.machine().free_paragraphs(), free_before);
            EXPECT_EQ(video_state.window_stack_segment, 0);
            EXPECT_EQ(setup.window_stack_segment, 0);
            EXPECT_EQ(video_state.adapter_type, ADAPTER_EGA);  // the video values stand
            continue;
        }
        EXPECT_EQ(setup.window_stack_paragraphs, c.paragraphs_taken);
        // The extra 250 paragraphs are the default scratch buffer of 4000 bytes, as these setups
        // leave the scratch fields unset.
        EXPECT_EQ(pc.machine().free_paragraphs(), free_before - c.paragraphs_taken - 250);
        const uint16_t block = setup.window_stack_segment;
        EXPECT_EQ(memory_word(pc, block, STACK_ENTRY_CAPACITY), c.capacity == 0 ? 6 : c.capacity);
        EXPECT_EQ(memory_word(pc, block, STACK_NEXT_DATA), c.next_data);
        EXPECT_EQ(memory_word(pc, block, STACK_BLOCK_END), c.block_end);
    }
}

// Only the allocation is rounded; the recorded size stays exact, so 4001 is kept as 4001 while 251
// paragraphs are taken. Size 0 becomes 4000. For 65535 the rounding has to be done in more than 16
// bits, because adding 15 would otherwise wrap and give 0 paragraphs in place of 4096.
TEST(StartScreen, ScratchSizeIsRoundedUpToWholeParagraphs) {
    struct Case {
        uint16_t size;
        uint16_t size_recorded;
        uint32_t paragraphs;
    };
    const Case cases[] = {
        {0, 4000, 250}, {4000, 4000, 250}, {4001, 4001, 251}, {15, 15, 1}, {65535, 65535, 4096}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        TestPc pc;
        // The small block of 100 paragraphs is a known amount to subtract, so what remains of the
        // difference is the scratch buffer alone.
        ScreenSetup setup{.window_stack_paragraphs = 100, .scratch_size = c.size};
        const uint32_t free_before = pc.machine().free_paragraphs();
        run_returning(pc, [&] { ASSERT_EQ(start_screen(START_NEW, setup), SCREEN_STARTED); });
        EXPECT_EQ(setup.scratch_size, c.size_recorded);
        EXPECT_EQ(video_state.scratch_size, c.size_recorded);
        EXPECT_EQ(pc.machine().free_paragraphs(), free_before - 100 - c.paragraphs);
    }
}

TEST(StartScreen, RefusedAllocations) {
    // Not enough for the block: nothing set up.
    {
        emulated::Settings settings;
        // Less than the 640 paragraphs the block needs, so the first request already fails.
        settings.free_paragraphs = 600;
        TestPc pc(settings);
        ScreenSetup setup = program_setup();
        uint8_t result = 0xEE;
        run_returning(pc, [&] { result = start_screen(START_NEW, setup); });
        EXPECT_EQ(result, SCREEN_OUT_OF_MEMORY);
        EXPECT_EQ(video_state.window_stack_segment, 0);
        EXPECT_EQ(setup.window_stack_segment, 0);
    }
    // Enough for the block but not the scratch buffer: the block stands.
    {
        emulated::Settings settings;
        // After the block only 60 paragraphs are left, too few for the 250 of the scratch buffer.
        // The result is the same as above, so a caller must look at window_stack_segment to tell
        // the two failures apart.
        settings.free_paragraphs = 700;
        TestPc pc(settings);
        ScreenSetup setup = program_setup();
        uint8_t result = 0xEE;
        run_returning(pc, [&] { result = start_screen(START_NEW, setup); });
        EXPECT_EQ(result, SCREEN_OUT_OF_MEMORY);
        EXPECT_NE(setup.window_stack_segment, 0);
        EXPECT_EQ(video_state.window_stack_segment, setup.window_stack_segment);
        // The header is complete even though the start failed, which means it is written before
        // the scratch buffer is requested.
        EXPECT_EQ(memory_word(pc, setup.window_stack_segment, STACK_NEXT_DATA), 92);
        EXPECT_EQ(setup.scratch_segment, 0);
        EXPECT_EQ(video_state.scratch_buffer.segment, 0);
        EXPECT_EQ(video_state.scratch_size, 0);
    }
}

// A scratch segment other than 0 means that the caller supplies the buffer. Its size then has to
// be given too: 0 is reported as SCREEN_EMPTY_SCRATCH and is not replaced by the default 4000.
TEST(StartScreen, GivenScratchBuffer) {
    TestPc pc;
    ScreenSetup setup = program_setup();
    setup.scratch_offset = 0x20;
    setup.scratch_segment = 0x5000;
    setup.scratch_size = 0;
    uint8_t empty_result = 0xEE;
    uint8_t given_result = 0xEE;
    const uint32_t free_before = pc.machine().free_paragraphs();
    run_returning(pc, [&] {
        empty_result = start_screen(START_NEW, setup);
        setup.scratch_size = 160;
        // The refused first call had already set up the block, so this call keeps it. Starting
        // with START_NEW again would take a second 640 paragraphs and break the count below.
        given_result = start_screen(START_KEEP_BLOCK, setup);
    });
    EXPECT_EQ(empty_result, SCREEN_EMPTY_SCRATCH);
    EXPECT_EQ(given_result, SCREEN_STARTED);
    EXPECT_EQ(pc.machine().free_paragraphs(), free_before - 640);  // only the block
    EXPECT_EQ(video_state.scratch_buffer.segment, 0x5000);
    EXPECT_EQ(video_state.scratch_buffer.offset, 0x20);
    EXPECT_EQ(video_state.scratch_size, 160);
}

// Keeping the block means keeping its memory, not its contents. The counts planted between the two
// starts must be gone, and the new capacity of 3 moves the start of the data to 12 + 3 * 10 = 42.
// The end stays 10240, from the recorded 640 paragraphs.
TEST(StartScreen, KeepBlockWritesAFreshHeaderOverTheRecordedBlock) {
    TestPc pc;
    ScreenSetup setup = program_setup();
    uint16_t first_block = 0;
    run_returning(pc, [&] {
        ASSERT_EQ(start_screen(START_NEW, setup), SCREEN_STARTED);
        first_block = setup.window_stack_segment;
        // As if two windows were open.
        pc::write_word(pc::far_address(first_block, STACK_ENTRY_COUNT), 2);
        pc::write_word(pc::far_address(first_block, STACK_NEXT_DATA), 500);
        setup.window_capacity = 3;
        ASSERT_EQ(start_screen(START_KEEP_BLOCK, setup), SCREEN_STARTED);
    });
    EXPECT_EQ(setup.window_stack_segment, first_block);
    EXPECT_EQ(video_state.window_stack_segment, first_block);
    EXPECT_EQ(memory_word(pc, first_block, STACK_ENTRY_COUNT), 0);
    EXPECT_EQ(memory_word(pc, first_block, STACK_ENTRY_CAPACITY), 3);
    EXPECT_EQ(memory_word(pc, first_block, STACK_NEXT_DATA), 42);
    EXPECT_EQ(memory_word(pc, first_block, STACK_BLOCK_END), 10240);
}

// Mode 7 makes detection choose monochrome attributes, and set_mono_attributes then overrides
// that. The order matters, because start_screen stores its own choice and would overwrite one made
// earlier.
TEST(StartScreen, MonochromeChoiceReplacesDetection) {
    emulated::Settings settings;
    settings.video_mode = pc::MONO_TEXT_MODE;
    TestPc pc(settings);
    ScreenSetup setup = program_setup();
    uint8_t after_detection = 0;
    run_returning(pc, [&] {
        start_screen(START_NEW, setup);
        // Saved inside the run, before the override, because video_state holds only the latest
        // value by the time the checks are made.
        after_detection = video_state.mono_attributes;
        set_mono_attributes(0);
    });
    EXPECT_EQ(after_detection, 1);
    EXPECT_EQ(video_state.mono_attributes, 0);
}

// No start_screen call is made here; the values are read as soon as a TestPc exists. Other tests
// change the same global video_state, so in a shared process this passes only if the state is
// restored between tests.
TEST(StartScreen, VideoStateStartsWithItsLoadValues) {
    TestPc pc;
    EXPECT_EQ(video_state.adapter_type, ADAPTER_NONE);
    EXPECT_EQ(video_state.screen_segment, 0xB800);
    EXPECT_EQ(video_state.default_attribute, 0x07);
    EXPECT_EQ(video_state.screen_rows, 25);
    EXPECT_EQ(video_state.screen_columns, 80);
    EXPECT_EQ(video_state.default_bar_attribute_mono, 0x70);
    EXPECT_EQ(video_state.default_bar_attribute_color, 0x70);
    // Compares addresses, so a copy of the built-in map with equal contents would not pass.
    EXPECT_EQ(video_state.attribute_map, &BUILT_IN_ATTRIBUTE_MAP);
}

}  // namespace
