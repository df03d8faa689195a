// Screen writing: texts and their modes, fills, attribute runs, rectangle
// copies, the attribute choice and the measuring of text lists.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "screen/screen.h"
#include "screen/video.h"
#include "screen_fixture.h"

namespace {

using harness::TestPc;
using screen_tests::run_returning;
using screen_tests::start_for_writing;

// Fills the screen with dots in attribute 1Eh, so that untouched cells show.
void dot_the_screen() {
    // The arguments are row, column, height and width, then the character and its attribute.
    fill_area(0, 0, 25, 80, '.', 0x1E);
}

// ---- clear_screen ------------------------------------------------------------------

TEST(ClearScreen, NeverBlanksForegroundOnItsOwnBackground) {
    struct Case {
        uint8_t given;
        uint8_t used;
    };
    // Where foreground and background are the same colour, the foreground moves on by one: 77h
    // becomes 78h. It wraps within its four bits, so FFh becomes F0h and nothing carries into the
    // background. Pairs that already differ, such as 1Eh, are used as given.
    const Case cases[] = {{0x07, 0x07}, {0x77, 0x78}, {0x00, 0x01}, {0xFF, 0xF0},
                          {0x1E, 0x1E}, {0x88, 0x89}, {0x70, 0x70}, {0x07 | 0x70, 0x78}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << int{c.given});
        TestPc pc;
        run_returning(pc, [&] {
            start_for_writing();
            dot_the_screen();
            clear_screen(c.given);
        });
        // A blank row reads as an empty string, so 25 of them leave just the 24 line breaks
        // between them.
        EXPECT_EQ(pc.screen_text(), std::string(24, '\n'));
        for (int row : {0, 12, 24}) {
            for (int column : {0, 40, 79}) {
                EXPECT_EQ(pc.attribute_at(row, column), c.used) << row << "," << column;
            }
        }
    }
}

// ---- write_text ----------------------------------------------------------------------

struct TextCase {
    const char* name;
    // In the table, literals such as "\x1F" "C" are split because a hex escape takes in every hex
    // digit that follows; joined, the C would become part of the number.
    const char* text;
    // The count is in bytes of text, escapes included, and not in cells. "AB", FFh, 1Fh, "C" with
    // a count of 5 shows three cells; with a count of 4 it ends right after the escape and shows
    // two.
    uint16_t count;  // 0: zero-terminated
    // Mode 0 writes in 07h, mode 1 in the given attribute, and mode 2 leaves the attributes on the
    // screen alone. From mode 3 on, FFh starts an escape: mode 3 reads one attribute, mode 4 a
    // monochrome and a colour attribute, mode 5 an index into the attribute map. An FFh that is
    // the last byte counted draws nothing.
    uint8_t mode;
    // Exactly 1 picks the monochrome side of modes 4 and 5. The case with 2 still gets the colour
    // attribute.
    uint8_t mono_attributes;
    const char* shown;       // cells 0 to 5 of row 3 from column 10
    const char* attributes;  // a=1Eh (untouched) b=4Fh (given) c=07h d=70h e=1Fh f=0Ch
};

// clang-format off
const TextCase TEXT_CASES[] = {
    // name                     text                  count mode mono  shown     attributes
    {"mode 0 default attribute", "ABC",               0,    0,   0,    "ABC...", "cccaaa"},
    {"mode 1 given attribute",   "ABC",               0,    1,   0,    "ABC...", "bbbaaa"},
    {"count shorter than text",  "ABCDE",             2,    1,   0,    "AB....", "bbaaaa"},
    {"mode 2 characters only",   "ABC",               0,    2,   0,    "ABC...", "aaaaaa"},
    {"mode 3 escape",            "AB\xFF\x1F" "C",    5,    3,   0,    "ABC...", "bbeaaa"},
    {"mode 3 escape at count end", "AB\xFF\x1F" "C",  4,    3,   0,    "AB....", "bbaaaa"},
    {"mode 3 escape uses 2",     "AB\xFF\x1F" "CD",   5,    3,   0,    "ABC...", "bbeaaa"},
    {"mode 3 FFh as last byte",  "AB\xFF",            3,    3,   0,    "AB....", "bbaaaa"},
    {"mode 3 zero-terminated",   "A\xFF\x70" "BC",    0,    3,   0,    "ABC...", "bddaaa"},
    {"mode 4 colour choice",     "A\xFF\x70\x1F" "B", 0,    4,   0,    "AB....", "beaaaa"},
    {"mode 4 monochrome choice", "A\xFF\x70\x1F" "B", 0,    4,   1,    "AB....", "bdaaaa"},
    {"mode 4 mono only when 1",  "A\xFF\x70\x1F" "B", 0,    4,   2,    "AB....", "beaaaa"},
    {"mode 4 escape uses 3",     "A\xFF\x70\x1F" "BC", 5,   4,   0,    "AB....", "beaaaa"},
    {"mode 5 map colour",        "A\xFF\x0C" "B",     0,    5,   0,    "AB....", "bfaaaa"},
    {"mode 5 map monochrome",    "A\xFF\x0C" "B",     0,    5,   1,    "AB....", "bcaaaa"},
    {"mode 9 is mode 5",         "A\xFF\x0C" "B",     0,    9,   0,    "AB....", "bfaaaa"},
    {"mode 5 index wraps at 16", "A\xFF\x1C" "B",     0,    5,   0,    "AB....", "bfaaaa"},
    {"escapes change again",     "\xFF\x70" "A\xFF\x1F" "B", 0, 3, 0,  "AB....", "deaaaa"},
    {"empty text",               "",                  0,    1,   0,    "......", "aaaaaa"},
};
// clang-format on

TEST(WriteText, ModesAndEscapes) {
    // The dots' own 1Eh maps to 'a', so an 'a' in the picture is a cell whose attribute was left
    // alone, even where its character changed, as in mode 2.
    const std::map<uint8_t, char> legend = {{0x1E, 'a'}, {0x4F, 'b'}, {0x07, 'c'},
                                            {0x70, 'd'}, {0x1F, 'e'}, {0x0C, 'f'}};
    for (const TextCase& c : TEXT_CASES) {
        SCOPED_TRACE(c.name);
        TestPc pc;
        run_returning(pc, [&] {
            start_for_writing(false, c.mono_attributes);
            dot_the_screen();
            write_text(3, 10, c.text, c.count, c.mode, 0x4F);
        });
        EXPECT_EQ(pc.cells_text(3, 10, 6), c.shown);
        EXPECT_EQ(pc.attribute_picture(legend, 3, 10, 1, 6), c.attributes);
        // The cell left of the text guards against a write that starts one column too early.
        EXPECT_EQ(pc.cells_text(3, 9, 1), ".");
    }
}

TEST(WriteText, RunsOnIntoTheNextRow) {
    TestPc pc;
    run_returning(pc, [&] {
        start_for_writing();
        dot_the_screen();
        // Columns 77 to 79 take "ABC". The next cell in memory is the start of row 1, so "DE" goes
        // on there without any special step.
        write_text(0, 77, "ABCDE", 0, 1, 0x4F);
        // One character in the bottom right cell checks that the last position of the screen can
        // be written.
        write_text(24, 79, "Z", 0, 1, 0x4F);
    });
    EXPECT_EQ(pc.cells_text(0, 76, 4), ".ABC");
    EXPECT_EQ(pc.cells_text(1, 0, 3), "DE.");
    EXPECT_EQ(pc.attribute_at(1, 1), 0x4F);
    EXPECT_EQ(pc.cells_text(24, 79, 1), "Z");
}

TEST(WriteText, LongTextsKeepTheirCellsAndEscapes) {
    // 170 cells: more than two rows' worth, with escapes on either side of
    // the 80th cell.
    std::string text;
    for (int i = 0; i < 170; ++i) {
        // The escapes add bytes but no cells. Cells 0 to 78 keep 4Fh, cells 79 and 80 take 70h,
        // one at the end of row 0 and one at the start of row 1, and the rest take 1Fh.
        if (i == 79) text += "\xFF\x70";
        if (i == 81) text += "\xFF\x1F";
        text += static_cast<char>('a' + i % 26);
    }
    TestPc pc;
    run_returning(pc, [&] {
        start_for_writing();
        dot_the_screen();
        write_text(0, 0, text.c_str(), 0, 3, 0x4F);
    });
    std::string shown;
    for (int i = 0; i < 170; ++i) {
        shown += static_cast<char>(pc.character_at(i / 80, i % 80));
        const uint8_t expected = i < 79 ? 0x4F : i < 81 ? 0x70 : 0x1F;
        EXPECT_EQ(pc.attribute_at(i / 80, i % 80), expected) << i;
    }
    std::string expected_text;
    for (int i = 0; i < 170; ++i)
        expected_text += static_cast<char>('a' + i % 26);
    EXPECT_EQ(shown, expected_text);
    // Cell 170 is row 2, column 10, the first one past the text. It would be overwritten if the
    // four escape bytes were counted as cells.
    EXPECT_EQ(pc.cells_text(2, 10, 2), "..");
}

// ---- fills ----------------------------------------------------------------------------

TEST(FillArea, FillsExactlyTheRectangle) {
    TestPc pc;
    run_returning(pc, [&] {
        start_for_writing();
        dot_the_screen();
        // Row 1, column 2, three rows high and four wide: rows 1 to 3, columns 2 to 5. Both
        // pictures below show a border of untouched cells around it.
        fill_area(1, 2, 3, 4, '#', 0x4F);
        // Row 6 is the last row of the character picture, so a zero width or height taken as one
        // or more would show up there as '@'.
        fill_area(6, 0, 1, 0, '@', 0x4F);  // width 0
        fill_area(6, 0, 0, 5, '@', 0x4F);  // height 0
    });
    const char* expected =
        "........\n"
        "..####..\n"
        "..####..\n"
        "..####..\n"
        "........\n"
        "........\n"
        "........";
    std::string picture;
    for (int row = 0; row < 7; ++row) {
        // The last row gets no line break, to match the form of the expected text.
        picture += pc.cells_text(row, 0, 8) + (row < 6 ? "\n" : "");
    }
    EXPECT_EQ(picture, expected);
    EXPECT_EQ(pc.attribute_picture({{0x1E, '.'}, {0x4F, '#'}}, 0, 0, 5, 8),
              "........\n"
              "..####..\n"
              "..####..\n"
              "..####..\n"
              "........");
}

TEST(FillRow, ModesAndCounts) {
    struct Case {
        const char* name;
        // A count of 0 must write nothing. A loop that counted down before testing would run
        // through 65536 cells instead.
        uint16_t count;
        uint8_t mode;
        const char* shown;       // six cells from column 78 of row 1 on
        const char* attributes;  // a=1Eh untouched, b=4Fh given, c=07h default
    };
    // clang-format off
    const Case cases[] = {
        {"mode 0",            4, 0, "####..", "ccccaa"},
        {"mode 1",            4, 1, "####..", "bbbbaa"},
        {"mode 2",            4, 2, "####..", "aaaaaa"},
        {"mode 3 is mode 1",  4, 3, "####..", "bbbbaa"},
        {"mode 7 is mode 1",  4, 7, "####..", "bbbbaa"},
        {"count 0",           0, 1, "......", "aaaaaa"},
    };
    // clang-format on
    const std::map<uint8_t, char> legend = {{0x1E, 'a'}, {0x4F, 'b'}, {0x07, 'c'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestPc pc;
        run_returning(pc, [&] {
            start_for_writing();
            dot_the_screen();
            // Four cells from column 78 fill the last two of row 1 and the first two of row 2, so
            // the run has to be read back in two parts.
            fill_row(1, 78, c.count, '#', c.mode, 0x4F);
        });
        // The run starts at column 78 of row 1 and goes on at the start of row 2.
        const std::string shown = pc.cells_text(1, 78, 2) + pc.cells_text(2, 0, 4);
        // A picture covers a rectangle, so one call cannot follow the run across the end of the
        // row; the two pieces are joined in the order they were written.
        const std::string attributes =
            pc.attribute_picture(legend, 1, 78, 1, 2) + pc.attribute_picture(legend, 2, 0, 1, 4);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(attributes, c.attributes);
    }
}

// ---- attributes in place ------------------------------------------------------------------

TEST(ModifyAttributes, AndThenOrKeepsTheCharacters) {
    struct Case {
        // The new attribute is (old & and_mask) | or_bits. For 1Eh with F0h and 07h that is 10h,
        // then 17h. With the OR first, the mask would remove the new bits again and leave 10h.
        uint8_t and_mask;
        uint8_t or_bits;
        uint8_t before[3];
        uint8_t after[3];
    };
    // clang-format off
    const Case cases[] = {
        {0xF0, 0x07, {0x1E, 0x4F, 0x70}, {0x17, 0x47, 0x77}},  // backgrounds kept, foreground 7
        {0x00, 0x70, {0x1E, 0x4F, 0x07}, {0x70, 0x70, 0x70}},
        {0xFF, 0x80, {0x1E, 0x4F, 0x07}, {0x9E, 0xCF, 0x87}},
        {0x0F, 0x00, {0x1E, 0x4F, 0x70}, {0x0E, 0x0F, 0x00}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << int{c.and_mask} << " " << int{c.or_bits});
        TestPc pc;
        run_returning(pc, [&] {
            start_for_writing();
            dot_the_screen();
            for (int i = 0; i < 3; ++i) {
                // The three cells are row 5, column 79 and row 6, columns 0 and 1, so the change
                // has to cross the end of a row. Each starts with its own letter and attribute,
                // which shows a mix-up between neighbours.
                const uint8_t row = static_cast<uint8_t>(i == 0 ? 5 : 6);
                const uint8_t column = static_cast<uint8_t>(i == 0 ? 79 : i - 1);
                fill_row(row, column, 1, static_cast<uint8_t>('X' + i), 1, c.before[i]);
            }
            modify_attributes(5, 79, 3, c.and_mask, c.or_bits);
            // Both masks are zero, so a count of 0 taken as one or more would turn the cell at row
            // 6, column 2 from 1Eh to 00h.
            modify_attributes(6, 2, 0, 0x00, 0x00);  // count 0
        });
        EXPECT_EQ(pc.cells_text(5, 79, 1) + pc.cells_text(6, 0, 3), "XYZ.");
        EXPECT_EQ(pc.attribute_at(5, 79), c.after[0]);
        EXPECT_EQ(pc.attribute_at(6, 0), c.after[1]);
        EXPECT_EQ(pc.attribute_at(6, 1), c.after[2]);
        // The cells just after and just before the run must still have the dots' attribute.
        EXPECT_EQ(pc.attribute_at(6, 2), 0x1E);
        EXPECT_EQ(pc.attribute_at(5, 78), 0x1E);
    }
}

TEST(AttributeRun, BeginThenApplyShadesFromTheFirstCell) {
    TestPc pc;
    run_returning(pc, [&] {
        start_for_writing();
        dot_the_screen();
        // The begin call sets the starting cell and the two masks, and the apply call adds the
        // length, so each apply relies on the begin before it. Here 1Eh & F0h | 08h gives 18h in
        // five cells.
        begin_attribute_run(10, 20, 0xF0, 0x08);
        apply_attribute_run(5);
        // A second begin replaces the first one's place and masks: 1Eh & 0Fh | 40h gives 4Eh. The
        // retrace variant has to leave the same result as the plain one.
        begin_attribute_run(11, 20, 0x0F, 0x40);
        apply_attribute_run_in_retrace(2);
    });
    EXPECT_EQ(pc.attribute_picture({{0x1E, '.'}, {0x18, 's'}, {0x4E, 'r'}}, 10, 19, 2, 7),
              ".sssss.\n"
              ".rr....");
    EXPECT_EQ(pc.cells_text(10, 19, 7), ".......");
}

// ---- rectangles between memory and the screen ----------------------------------------------

TEST(PutArea, CopiesThePackedBufferRowByRow) {
    TestPc pc;
    run_returning(pc, [&] {
        start_for_writing();
        dot_the_screen();
        // Two rows of three cells, packed: "abc" over "def", attributes 41h.. 46h.
        const uint8_t cells[] = {'a', 0x41, 'b', 0x42, 'c', 0x43, 'd', 0x44, 'e', 0x45, 'f', 0x46};
        // The scratch buffer's address is read after start-up, once the screen is ready, and the
        // cells are copied there because put_area takes its source as a far address.
        pc::copy_near_to_far(video_state.scratch_buffer, cells, sizeof cells);
        // Column 80 of a row is column 0 of the next, so 'c' lands at row 23, column 0 and 'f' at
        // row 24, column 0. The source is packed: 'd' follows 'c' directly although their places
        // on the screen are far apart.
        put_area(22, 78, 2, 3, video_state.scratch_buffer);  // each row runs into the next
        put_area(0, 0, 2, 0, video_state.scratch_buffer);    // width 0
        put_area(0, 0, 0, 3, video_state.scratch_buffer);    // height 0
    });
    // The second row of the rectangle starts 160 bytes after the first.
    EXPECT_EQ(pc.cells_text(22, 77, 3), ".ab");
    EXPECT_EQ(pc.cells_text(23, 0, 2), "c.");
    EXPECT_EQ(pc.cells_text(23, 77, 3), ".de");
    EXPECT_EQ(pc.cells_text(24, 0, 2), "f.");
    EXPECT_EQ(pc.attribute_at(22, 78), 0x41);
    EXPECT_EQ(pc.attribute_at(23, 0), 0x43);
    EXPECT_EQ(pc.attribute_at(23, 1), 0x1E);
    EXPECT_EQ(pc.attribute_at(23, 78), 0x44);
    EXPECT_EQ(pc.attribute_at(24, 0), 0x46);
    // Row 0 still shows dots, so neither of the two empty copies stored a cell there.
    EXPECT_EQ(pc.cells_text(0, 0, 3), "...");
}

TEST(GetRow, CopiesOneRowAndMovesTheDestinationOn) {
    TestPc pc;
    pc::FarAddress start{};
    pc::FarAddress after_two{};
    uint8_t copied[12] = {};
    run_returning(pc, [&] {
        start_for_writing();
        dot_the_screen();
        write_text(4, 10, "PQR", 0, 1, 0x4F);
        write_text(5, 10, "STU", 0, 1, 0x2A);
        start = video_state.scratch_buffer;
        // The address is copied first because get_row moves the variable it is handed; start stays
        // behind for reading the bytes back.
        pc::FarAddress destination = start;
        get_row(cell_offset(4, 10), destination, 3);
        // The second row goes straight behind the first, since destination already points there.
        // Three cells are 6 bytes, so two rows move it on by 12.
        get_row_in_retrace(cell_offset(5, 10), destination, 3);
        after_two = destination;
        get_row(cell_offset(6, 10), destination, 0);  // width 0 copies nothing
        pc::copy_far_to_near(copied, start, sizeof copied);
    });
    EXPECT_EQ(after_two.segment, start.segment);
    EXPECT_EQ(after_two.offset, start.offset + 12);
    const uint8_t expected[12] = {'P', 0x4F, 'Q', 0x4F, 'R', 0x4F, 'S', 0x2A, 'T', 0x2A, 'U', 0x2A};
    EXPECT_EQ(std::memcmp(copied, expected, sizeof expected), 0);
}

// ---- geometry and addresses --------------------------------------------------------------

TEST(Geometry, AreaUsesTheScreenWidthButCellsAre160BytesApart) {
    TestPc pc;
    AreaGeometry wide{};
    AreaGeometry narrow{};
    uint16_t cell = 0;
    pc::FarAddress writing{};
    pc::FarAddress reading{};
    run_returning(pc, [&] {
        start_for_writing();
        wide = area_geometry(2, 3, 4, 5);
        writing = screen_memory_for_writing(wide.offset);
        reading = screen_memory_for_reading(6);
        // With 40 columns, area_geometry takes a row as 80 bytes, giving 2 * 80 + 6 = 166.
        // cell_offset keeps to 160 bytes and still gives 326, which is why it is called after the
        // change.
        video_state.screen_columns = 40;
        narrow = area_geometry(2, 3, 4, 5);
        cell = cell_offset(2, 3);
    });
    // Row 2 is 320 bytes in, and column 3 adds two bytes a cell: 326, the same offset the writing
    // address shows.
    EXPECT_EQ(wide.offset, 2 * 160 + 6);
    EXPECT_EQ(wide.height, 4);
    EXPECT_EQ(wide.width, 5);
    EXPECT_EQ(narrow.offset, 2 * 80 + 6);
    EXPECT_EQ(cell, 2 * 160 + 6);
    EXPECT_EQ(writing.segment, 0xB800);
    EXPECT_EQ(writing.offset, 326);
    EXPECT_EQ(reading.segment, 0xB800);
    EXPECT_EQ(reading.offset, 6);
}

TEST(Geometry, MonochromeAdapterWritesAtB000) {
    emulated::Settings settings;
    settings.video_mode = pc::MONO_TEXT_MODE;
    TestPc pc(settings);
    pc::FarAddress writing{};
    run_returning(pc, [&] {
        // Uses the plain program setup and not start_for_writing, which would name an EGA; this
        // way the adapter is left to detection on a PC in monochrome mode.
        ScreenSetup setup = screen_tests::program_setup();
        start_screen(START_NEW, setup);
        writing = screen_memory_for_writing(0);
        // Mode 0 ignores the attribute argument, so the 0 passed here must not appear on the
        // screen; the cells get 07h.
        write_text(0, 0, "MONO", 0, 0, 0);
    });
    EXPECT_EQ(writing.segment, 0xB000);
    EXPECT_EQ(pc.row_text(0), "MONO");
    EXPECT_EQ(pc.attribute_at(0, 0), 0x07);
}

// ---- the attribute choice ------------------------------------------------------------------

TEST(AttributeChoice, MapAndFlags) {
    // The low four bits of the index pick the pair: 28 is 16 + 12 and gives entry 12, and 255
    // gives entry 15.
    struct Case {
        uint8_t mono_attributes;
        uint8_t index;
        uint8_t attribute;
    };
    // clang-format off
    const Case cases[] = {
        {0, 0, 0x01}, {1, 0, 0x07}, {0, 12, 0x0C}, {1, 12, 0x07}, {0, 15, 0x0F}, {0, 1, 0x01},
        {2, 12, 0x0C},            // only exactly 1 chooses monochrome
        {0, 28, 0x0C}, {0, 255, 0x0F},  // the index wraps round the 16 pairs
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int{c.mono_attributes} << " " << int{c.index});
        TestPc pc;
        // EEh is the result of none of the cases, so a program that failed to run could not pass
        // by accident.
        uint8_t attribute = 0xEE;
        bool mono = false;
        run_returning(pc, [&] {
            start_for_writing(false, c.mono_attributes);
            attribute = map_attribute(c.index);
            mono = is_mono_attributes();
        });
        EXPECT_EQ(attribute, c.attribute);
        EXPECT_EQ(mono, c.mono_attributes == 1);
    }
}

TEST(AttributeChoice, MapFollowsTheTableInUse) {
    TestPc pc;
    AttributeMap own = BUILT_IN_ATTRIBUTE_MAP;
    // A pair holds the monochrome attribute first and the colour one second, as the two results
    // below show.
    own.pairs[3] = {0x70, 0x5A};
    uint8_t color = 0;
    uint8_t mono = 0;
    run_returning(pc, [&] {
        start_for_writing();
        // The screen state keeps a pointer to the table and not a copy, and own lives only as long
        // as this test. The built-in table is therefore put back before the program returns.
        video_state.attribute_map = &own;
        color = map_attribute(3);
        // Switching the choice takes effect at the next lookup: the same index 3 now gives 70h
        // instead of 5Ah.
        set_mono_attributes(1);
        mono = map_attribute(3);
        video_state.attribute_map = &BUILT_IN_ATTRIBUTE_MAP;
    });
    EXPECT_EQ(color, 0x5A);
    EXPECT_EQ(mono, 0x70);
}

TEST(AttributeChoice, SnowCheckIsAnyNonZeroValue) {
    TestPc pc;
    bool checks[3] = {};
    run_returning(pc, [&] {
        for (uint8_t value : {0, 1, 2}) {
            // No screen is started here. The question is answered from the variable alone, so
            // setting it is enough, and it goes back to 0 at the end.
            video_state.snow_check = value;
            checks[value] = is_snow_check();
        }
        video_state.snow_check = 0;
    });
    EXPECT_FALSE(checks[0]);
    EXPECT_TRUE(checks[1]);
    EXPECT_TRUE(checks[2]);
}

// ---- measure_texts ---------------------------------------------------------------------------

TEST(MeasureTexts, CountsLinesAndFindsTheLongest) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;  // the closing empty line is added
        TextMeasure measure;
    };
    // The length limit is 255, and one longer line fails the whole list, wherever it stands, with
    // both numbers at 0. An empty list reports failure in the same way, so a caller must look at
    // ok before using the numbers.
    const Case cases[] = {
        {"5, 2 and 9", {"hello", "ab", "123456789"}, {true, 3, 9}},
        {"one line", {"Save"}, {true, 1, 4}},
        {"longest first", {"123456", "a"}, {true, 2, 6}},
        {"empty list", {}, {false, 0, 0}},
        {"200 beside shorter", {"ab", std::string(200, 'x'), "c"}, {true, 3, 200}},
        {"255 is allowed", {std::string(255, 'x')}, {true, 1, 255}},
        {"256 fails", {"ab", std::string(256, 'x')}, {false, 0, 0}},
        {"300 fails", {std::string(300, 'x'), "ab"}, {false, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string list;
        // Each line ends in a zero and a further zero closes the list, so "Save" becomes "Save",
        // 0, 0. An empty string among the lines would end the list early.
        for (const std::string& line : c.lines)
            list += line + '\0';
        list += '\0';
        const TextMeasure measure = measure_texts(list.c_str());
        EXPECT_EQ(measure.ok, c.measure.ok);
        EXPECT_EQ(measure.line_count, c.measure.line_count);
        EXPECT_EQ(measure.longest, c.measure.longest);
    }
}

}  // namespace
