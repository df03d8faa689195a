// The cursor: shapes per adapter, and the stack of saved cursors.
#include "screen/cursor.h"

#include <gtest/gtest.h>

#include "screen/video.h"
#include "screen_fixture.h"

namespace {

using harness::TestPc;
using screen_tests::run_returning;

TEST(CursorShapes, BlockAndUnderlinePerAdapter) {
    struct Case {
        uint8_t adapter_type;
        CursorShape block;
        CursorShape underline;
    };
    // clang-format off
    const Case cases[] = {
        // type  block    underline
        {1,      0x000D,  0x0C0D},  // scan lines 0 to 13, 12 to 13
        {2,      0x0007,  0x0607},  // scan lines 0 to 7, 6 to 7
        {3,      0x0007,  0x0607},
        {4,      0x0007,  0x0607},
        {5,      0x0007,  0x0607},  // no entry of its own: a colour adapter's
        {0,      0x0007,  0x0607},  // before start-up: the same
        {200,    0x0007,  0x0607},  // a resumed set-up with any type
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.adapter_type});
        TestPc pc;
        CursorShape block = 0;
        CursorShape underline = 0;
        run_returning(pc, [&] {
            video_state.adapter_type = c.adapter_type;
            set_block_cursor();
            // Read back between the two calls, because the second shape replaces the first in the
            // machine.
            block = pc.machine().cursor_shape();
            set_underline_cursor();
            underline = pc.machine().cursor_shape();
        });
        EXPECT_EQ(block, c.block);
        EXPECT_EQ(underline, c.underline);
    }
}

TEST(CursorShapes, TakenFromTheVideoStateTables) {
    TestPc pc;
    CursorShape block = 0;
    CursorShape underline = 0;
    run_returning(pc, [&] {
        video_state.adapter_type = ADAPTER_EGA;
        // Entry 2 serves ADAPTER_EGA. Both shapes differ from those of the test above, so they can
        // only have come from the tables as they stand at the time of the call.
        video_state.block_cursor_shapes[2] = 0x0105;
        video_state.underline_cursor_shapes[2] = 0x0405;
        set_block_cursor();
        block = pc.machine().cursor_shape();
        set_underline_cursor();
        underline = pc.machine().cursor_shape();
    });
    EXPECT_EQ(block, 0x0105);
    EXPECT_EQ(underline, 0x0405);
}

TEST(CursorShapes, HideAndReadBack) {
    TestPc pc;
    Cursor at_power_on{};
    Cursor hidden{};
    run_returning(pc, [&] {
        at_power_on = get_cursor();
        hide_cursor();
        // Moving a hidden cursor must not bring it back, so the shape is read only after the move.
        // Row 3 and column 70 make 0346h.
        set_cursor_position(cursor_position(3, 70));
        hidden = get_cursor();
    });
    EXPECT_EQ(at_power_on.shape, pc.machine().settings().cursor_shape);
    EXPECT_EQ(at_power_on.position, pc.machine().settings().cursor_position);
    EXPECT_EQ(hidden.shape, HIDDEN_CURSOR_SHAPE);
    EXPECT_EQ(hidden.position, 0x0346);
    EXPECT_EQ(pc.cursor_position(), 0x0346);
}

TEST(CursorStack, SixteenDeepLastInFirstOut) {
    TestPc pc;
    bool pushed[17] = {};
    bool popped[17] = {};
    Cursor restored[16] = {};
    run_returning(pc, [&] {
        for (int i = 0; i < 17; ++i) {
            // Position and shape both depend on i, so a restored cursor shows which push it came
            // from. Number 15, for example, is at 0F1Eh with shape 0F07h.
            set_cursor_position(
                cursor_position(static_cast<uint8_t>(i), static_cast<uint8_t>(2 * i)));
            set_cursor_shape(static_cast<CursorShape>(i << 8 | 7));
            pushed[i] = push_cursor();
        }
        for (int i = 0; i < 17; ++i) {
            popped[i] = pop_cursor();
            // The seventeenth pop has no saved cursor to show and the array no room for one.
            if (i < 16) restored[i] = get_cursor();
        }
    });
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(pushed[i]) << i;
    // The stack holds 16, and a push on a full one reports failure. It must not overwrite an
    // entry, or the order checked below would break.
    EXPECT_FALSE(pushed[16]);
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(popped[i]);
        const int saved = 15 - i;  // the refused seventeenth left nothing behind
        EXPECT_EQ(restored[i].position,
                  cursor_position(static_cast<uint8_t>(saved), static_cast<uint8_t>(2 * saved)));
        EXPECT_EQ(restored[i].shape, saved << 8 | 7);
    }
    EXPECT_FALSE(popped[16]);
}

TEST(CursorStack, FailedPopChangesNothing) {
    TestPc pc;
    // Starts as true so that the false expected below can only come from the call.
    bool popped = true;
    run_returning(pc, [&] {
        set_cursor_position(cursor_position(5, 5));
        set_cursor_shape(0x0203);
        popped = pop_cursor();
    });
    EXPECT_FALSE(popped);
    EXPECT_EQ(pc.cursor_position(), 0x0505);
    EXPECT_EQ(pc.cursor_shape(), 0x0203);
}

TEST(CursorStack, HiddenCursorComesBackHiddenWhereItWas) {
    TestPc pc;
    run_returning(pc, [&] {
        hide_cursor();
        set_cursor_position(cursor_position(10, 20));
        push_cursor();
        // Shape and position are both changed before the pop, which therefore has to restore the
        // two together; bringing back only the position would leave the cursor visible.
        set_cursor_shape(0x0607);
        set_cursor_position(cursor_position(0, 0));
        pop_cursor();
    });
    EXPECT_EQ(pc.cursor_shape(), HIDDEN_CURSOR_SHAPE);
    EXPECT_EQ(pc.cursor_position(), 0x0A14);
}

TEST(CursorStack, EmptyAtEveryPowerOn) {
    // The second round is the real check: if the stack outlived the first machine, the cursor left
    // on it would make this pop succeed.
    for (int run = 0; run < 2; ++run) {
        TestPc pc;
        bool popped = true;
        run_returning(pc, [&] {
            popped = pop_cursor();
            push_cursor();  // left on the stack for the next power on to forget
        });
        EXPECT_FALSE(popped) << run;
    }
}

}  // namespace
