// Window records as the pages write them: constant-initialised program state,
// one field per line in record order, a menu naming its own MenuState.
#include <gtest/gtest.h>

#include "toolkit_fixture.h"

namespace {

using harness::TestPc;
namespace keys = harness::keys;
using namespace toolkit_tests;

// Takes one constant-initialised menu record through fitting, opening and running, and checks that
// a new TestPc puts its starting values back. Both tests use the same global record, so without
// that reload the changes made by one would reach the other. The toolkit calls receive only the
// window part, yet fitting also sets item_count in the menu part. Within a run the screen is
// started first, then the record is fitted, opened and run.
const uint8_t GREY_ON_BLACK = 0x07;
const uint8_t WHITE_ON_CYAN = 0x3F;
const uint8_t BLACK_SHADOW = 0x00;
// Each item ends in a zero byte and the literal's own terminator adds one more, so an empty string
// follows the last item. The two leading blanks belong to the item and appear in the picture.
const char SAMPLE_ITEMS[] = "  First\0  Second\0  Third\0";

PROGRAM_STATE constinit MenuDef sample_menu = {
    .window =
        {
            .left_column = 30,
            .top_row = 5,
            .height = 0,
            .width = 14,
            .frame_style = FRAME_DOUBLE,
            .flags = WF_SHADOW | WF_CENTER_HEADING,
            .mono_attribute = &GREY_ON_BLACK,
            .color_attribute = &WHITE_ON_CYAN,
            .left_margin = 0,
            .right_margin = 0,
            .top_margin = 0,
            .bottom_margin = 0,
            .texts = SAMPLE_ITEMS,
            .heading = "Pick",
            // Through a pointer: clang takes a member named in its own
            // object's initializer for a read of it.
            .menu = &(&sample_menu)->menu,
            .attribute = 0,
            .opened_in_color = 0,
            .shadow_attribute = &BLACK_SHADOW,
            .shadow_fill = 0x20,
            .text_mode = 0,
        },
    .menu =
        {
            .items_column = 0,
            .first_item_row = 0,
            .item_count = 0,
            .layout = MENU_WRAP,
            .enabled_items = 0,
            .item_hook_data = nullptr,
            .key_hook_data = 0,
            .bar_mono_attribute = nullptr,
            .bar_color_attribute = nullptr,
            .bar_offset = 0,
            .bar_width = 0,
            .mark_limit = 0,
            .mark_column = 0,
            .mark_row = 0,
            .marks = 0,
            .item_hook = nullptr,
            .key_hook = nullptr,
        },
};

// The sizes add up only while no padding or further member enlarges MenuDef.
static_assert(sizeof(MenuDef) == sizeof(WindowDef) + sizeof(MenuState),
              "a menu's MenuState follows its WindowDef directly");

TEST(WindowRecords, AConstantMenuRecordFitsOpensAndRuns) {
    TestPc pc;
    pc.key(keys::DOWN).key(keys::ENTER);
    MenuResult result = {};
    run_returning(pc, [&] {
        start();
        paint_dots(pc);
        // Raises the height from 0 to 7: two frame rows, heading, separator and three items.
        fit_menu_to_items(sample_menu.window, 0);
        ASSERT_TRUE(open_window(sample_menu.window));
        result = run_menu(sample_menu.window, 0, false);
    });
    EXPECT_TRUE(result.chosen);
    // Items count from 0, so DOWN moves from First to Second and ENTER chooses 1.
    EXPECT_EQ(result.item, 1);
    EXPECT_EQ(sample_menu.window.height, 7);
    EXPECT_EQ(sample_menu.window.attribute, WHITE_ON_CYAN);
    EXPECT_EQ(region_text(pc, 4, 29, 10, 17),
              ".................\n"
              ".╔════════════╗..\n"
              ".║    Pick    ║  \n"
              ".╠════════════╣  \n"
              ".║  First     ║  \n"
              ".║  Second    ║  \n"
              ".║  Third     ║  \n"
              ".╚════════════╝  \n"
              "...              \n"
              ".................");
}

// What a run changes in a record is program state: a fresh PC loads it afresh.
TEST(WindowRecords, ARecordStartsFromItsLoadImageOnEveryPowerOn) {
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        TestPc pc;
        // Read after the new TestPc exists but before the program runs; on the second pass, the
        // first has left 7 and 3 here.
        EXPECT_EQ(sample_menu.window.height, 0);
        EXPECT_EQ(sample_menu.menu.item_count, 0);
        run_returning(pc, [&] {
            start();
            fit_menu_to_items(sample_menu.window, 0);
        });
        EXPECT_EQ(sample_menu.window.height, 7);
        EXPECT_EQ(sample_menu.menu.item_count, 3);
    }
}

}  // namespace
