// Snow avoidance: one retrace wait per burst (a text, a run, a rectangle
// row), none when the adapter shows no snow, and rows moved as one block.
#include <gtest/gtest.h>

#include <functional>

#include "screen/screen.h"
#include "screen/video.h"
#include "screen_fixture.h"

namespace {

using harness::TestPc;
using screen_tests::run_returning;
using screen_tests::start_for_writing;

struct BurstCase {
    const char* name;
    std::function<void()> write;
    // Waits count bursts, not cells: fill_row with 200 cells waits once, fill_area with four rows
    // four times, and a call with nothing to write not at all. get_row, apply_attribute_run and
    // clear_screen expect 0 even on an adapter with snow.
    uint32_t waits_with_snow;
};

// The address is read when a case runs, not when the tables are built; BURST_CASES is built before
// any test has started a screen.
pc::FarAddress scratch() {
    return video_state.scratch_buffer;
}

// A hundred digits: from column 0 they fill one row and 20 cells of the next.
constexpr char LONG_TEXT[] =
    "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567"
    "890123456789";

const BurstCase BURST_CASES[] = {
    {"write_text longer than a row", [] { write_text(2, 0, LONG_TEXT, 0, 1, 0x1F); }, 1},
    {"write_text escapes",
     [] {
         // The attribute changes in the middle of the text, yet the whole text still counts as one
         // burst.
         write_text(2, 0,
                    "ab\xFF\x1E"
                    "cd",
                    0, 3, 0x1F);
     },
     1},
    {"write_text characters only", [] { write_text(2, 0, "abc", 0, 2, 0); }, 1},
    {"write_text empty", [] { write_text(2, 0, "", 0, 1, 0x1F); }, 0},
    {"fill_row", [] { fill_row(3, 0, 200, '-', 1, 0x1F); }, 1},
    {"fill_row characters only", [] { fill_row(3, 0, 200, '-', 2, 0); }, 1},
    {"fill_row count 0", [] { fill_row(3, 0, 0, '-', 1, 0x1F); }, 0},
    {"fill_area 4 rows", [] { fill_area(5, 10, 4, 30, ' ', 0x70); }, 4},
    {"fill_area height 1", [] { fill_area(5, 10, 1, 30, ' ', 0x70); }, 1},
    {"fill_area width 0", [] { fill_area(5, 10, 4, 0, ' ', 0x70); }, 0},
    {"put_area 3 rows", [] { put_area(5, 10, 3, 20, scratch()); }, 3},
    {"put_area width 0", [] { put_area(5, 10, 3, 0, scratch()); }, 0},
    {"get_row_in_retrace",
     [] {
         // The call moves the address it is given, so it needs a variable of its own here.
         pc::FarAddress to = scratch();
         get_row_in_retrace(cell_offset(1, 0), to, 80);
     },
     1},
    {"get_row",
     [] {
         pc::FarAddress to = scratch();
         get_row(cell_offset(1, 0), to, 80);
     },
     0},
    {"modify_attributes", [] { modify_attributes(7, 0, 120, 0xF0, 0x07); }, 1},
    {"modify_attributes count 0", [] { modify_attributes(7, 0, 0, 0xF0, 0x07); }, 0},
    {"apply_attribute_run_in_retrace",
     [] {
         // begin_attribute_run does not wait itself: the one wait belongs to the apply call, as
         // the plain variant with its 0 shows.
         begin_attribute_run(8, 0, 0xF0, 0x08);
         apply_attribute_run_in_retrace(40);
     },
     1},
    {"apply_attribute_run",
     [] {
         begin_attribute_run(8, 0, 0xF0, 0x08);
         apply_attribute_run(40);
     },
     0},
    {"clear_screen", [] { clear_screen(0x07); }, 0},
};

TEST(Snow, OneRetraceWaitPerBurstAndNoneWithoutSnow) {
    for (const BurstCase& c : BURST_CASES) {
        for (bool snow : {true, false}) {
            SCOPED_TRACE(::testing::Message() << c.name << (snow ? ", snow" : ", no snow"));
            TestPc pc;
            uint32_t waits = 0xEEEE;
            bool enabled_after = false;
            run_returning(pc, [&] {
                start_for_writing(snow);
                // Counted from here, after the start, so that waits during start-up are left out.
                const uint32_t before = pc.machine().retrace_waits();
                c.write();
                waits = pc.machine().retrace_waits() - before;
                enabled_after = pc.machine().interrupts_enabled();
            });
            EXPECT_EQ(waits, snow ? c.waits_with_snow : 0u);
            // Whatever a burst does with the interrupt flag while it writes, interrupts must be on
            // when it returns.
            EXPECT_TRUE(enabled_after);
        }
    }
}

TEST(Snow, WaitLetsARetraceUnderWayPassFirst) {
    // Two waits in a row cannot be satisfied by one retrace: each sees a
    // retrace begin.
    TestPc pc;
    uint32_t waits = 0;
    run_returning(pc, [&] {
        start_for_writing(true);
        const uint32_t before = pc.machine().retrace_waits();
        wait_for_retrace();
        wait_for_retrace();
        waits = pc.machine().retrace_waits() - before;
    });
    EXPECT_EQ(waits, 2u);
}

TEST(BlockMoves, EachRowOrRunIsOneBlockMove) {
    struct Case {
        const char* name;
        std::function<void()> write;
        // Moves and waits are counted differently. A text of 100 cells takes two moves, though it
        // waits once, and one of exactly 80 takes one. fill_row covers 200 cells in a single move,
        // and escapes do not split a text that fits in a row.
        uint32_t moves;
    };
    const Case cases[] = {
        {"put_area 3 rows", [] { put_area(5, 10, 3, 20, scratch()); }, 3},
        {"put_area 25 full rows", [] { put_area(0, 0, 25, 80, scratch()); }, 25},
        {"fill_area 4 rows", [] { fill_area(5, 10, 4, 30, ' ', 0x70); }, 4},
        {"fill_row", [] { fill_row(3, 0, 200, '-', 1, 0x1F); }, 1},
        {"write_text", [] { write_text(2, 0, "a row of text", 0, 1, 0x1F); }, 1},
        {"write_text escapes",
         [] {
             write_text(2, 0,
                        "ab\xFF\x1E"
                        "cd",
                        0, 3, 0x1F);
         },
         1},
        {"write_text a row exactly", [] { write_text(2, 0, LONG_TEXT, 80, 1, 0x1F); }, 1},
        {"write_text longer than a row", [] { write_text(2, 0, LONG_TEXT, 100, 0, 0); }, 2},
        // A row read into off-screen video memory shows as one move that writes there.
        {"get_row",
         [] {
             // Offset 2000h is 8192, well past the 4000 bytes of the visible 25 by 80 cells, so
             // the copy does not overwrite the rows being read.
             pc::FarAddress to = screen_memory_for_writing(0x2000);
             get_row(cell_offset(1, 0), to, 80);
             get_row(cell_offset(2, 0), to, 80);
         },
         2},
        {"get_row_in_retrace",
         [] {
             pc::FarAddress to = screen_memory_for_writing(0x2000);
             get_row_in_retrace(cell_offset(1, 0), to, 80);
         },
         1},
    };
    for (const Case& c : cases) {
        // The number of moves must be the same with and without snow: avoiding snow adds waits but
        // does not break a row into smaller pieces.
        for (bool snow : {true, false}) {
            SCOPED_TRACE(::testing::Message() << c.name << (snow ? ", snow" : ", no snow"));
            TestPc pc;
            uint32_t moves = 0xEEEE;
            run_returning(pc, [&] {
                start_for_writing(snow);
                const uint32_t before = pc.machine().video_block_moves();
                c.write();
                moves = pc.machine().video_block_moves() - before;
            });
            EXPECT_EQ(moves, c.moves);
        }
    }
}

TEST(BlockMoves, SavedRowsComeBackUnchanged) {
    // A rectangle read row by row and put back gives the same cells: the
    // toolkit saves and restores the screen under its windows this way.
    TestPc pc;
    run_returning(pc, [&] {
        start_for_writing(true);
        for (uint8_t row = 0; row < 25; ++row) {
            // Every row gets its own letter and its own attribute, so a row put back in the wrong
            // place would show.
            fill_row(row, 0, 80, static_cast<uint8_t>('A' + row), 1, static_cast<uint8_t>(row));
        }
        // `to` advances by 24 bytes a row, so the four rows lie packed as put_area expects them.
        // The later scratch() call gives the beginning again.
        pc::FarAddress to = scratch();
        for (uint8_t row = 0; row < 4; ++row) {
            get_row_in_retrace(cell_offset(static_cast<uint8_t>(10 + row), 30), to, 12);
        }
        // Wiping the rectangle first makes sure that the final check sees what put_area wrote, not
        // cells that had simply been left alone.
        fill_area(10, 30, 4, 12, ' ', 0x70);
        put_area(10, 30, 4, 12, scratch());
    });
    // Rows 9 and 14 lie just outside the rectangle and must have stayed as they were.
    for (int row = 9; row < 15; ++row) {
        EXPECT_EQ(pc.row_text(row), std::string(80, static_cast<char>('A' + row))) << row;
        // Columns 30 and 41 are the first and last of the twelve that were saved.
        EXPECT_EQ(pc.attribute_at(row, 30), row);
        EXPECT_EQ(pc.attribute_at(row, 41), row);
    }
}

}  // namespace
