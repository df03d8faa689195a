// What the option pages find when the main menu calls them: the screen
// started as the program starts it, and stand-ins for the title window and
// the main menu underneath.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "harness/harness.h"
#include "keyboard/key_input.h"
#include "pc/pc.h"
#include "screen/screen.h"
#include "screen/video.h"
#include "toolkit/window.h"

namespace page_test {

using harness::Ending;
using harness::TestPc;
namespace keys = harness::keys;

inline constexpr uint8_t GREY = 0x07;
inline constexpr uint8_t BLACK_ON_GREY = 0x70;
inline constexpr uint8_t WHITE_ON_BLUE = 0x17;
inline constexpr uint8_t SHADOW = 0x00;

inline constexpr char STAND_IN_TITLE_HEADING[] = "Stand-in title";
inline constexpr char STAND_IN_MENU_HEADING[] = " Stand-in menu";
inline constexpr char STAND_IN_MENU_TEXTS[] = "  item\0";

inline WindowDef stand_in_title() {
    return WindowDef{
        .left_column = 0,
        .top_row = 0,
        .height = 25,
        .width = 80,
        .frame_style = FRAME_SINGLE,
        .flags = WF_CENTER_HEADING,
        .mono_attribute = &GREY,
        .color_attribute = &BLACK_ON_GREY,
        .left_margin = 0,
        .right_margin = 0,
        .top_margin = 0,
        .bottom_margin = 0,
        .texts = nullptr,
        .heading = STAND_IN_TITLE_HEADING,
        .menu = nullptr,
        .attribute = 0,
        .opened_in_color = 0,
        .shadow_attribute = nullptr,
        .shadow_fill = 0x20,
        .text_mode = 0,
    };
}

// Small, so that the pages' own windows stand clear of it in the pictures.
inline WindowDef stand_in_menu() {
    return WindowDef{
        .left_column = 3,
        .top_row = 3,
        .height = 5,
        .width = 20,
        .frame_style = FRAME_SINGLE,
        .flags = WF_SHADOW,
        .mono_attribute = &GREY,
        .color_attribute = &WHITE_ON_BLUE,
        .left_margin = 0,
        .right_margin = 0,
        .top_margin = 0,
        .bottom_margin = 0,
        .texts = STAND_IN_MENU_TEXTS,
        .heading = STAND_IN_MENU_HEADING,
        .menu = nullptr,
        .attribute = 0,
        .opened_in_color = 0,
        .shadow_attribute = nullptr,
        .shadow_fill = 0x20,
        .text_mode = 0,
    };
}

// A one-cell window that only takes up a stack entry.
inline WindowDef stack_filler() {
    return WindowDef{
        .left_column = 79,
        .top_row = 24,
        .height = 1,
        .width = 1,
        .flags = WF_NO_FRAME,
        .mono_attribute = &GREY,
        .color_attribute = &GREY,
    };
}

inline constexpr uint16_t WINDOW_CAPACITY = 8;
inline constexpr uint16_t WINDOWS_UNDER_A_PAGE = 2;

// Start-up as the program does it, up to the main menu; runs on the PC.
inline void start_like_program(bool mono_attributes) {
    ScreenSetup setup = {
        .adapter_type = ADAPTER_NONE,
        .window_stack_paragraphs = 640,
        .scratch_size = 4000,
        .window_capacity = WINDOW_CAPACITY,
    };
    start_screen(START_NEW, setup);
    set_mono_attributes(mono_attributes ? 1 : 0);
    detect_enhanced_keyboard();
    clear_screen(GREY);
    WindowDef title = stand_in_title();
    WindowDef menu = stand_in_menu();
    open_window(title);
    open_window(menu);
}

// Leaves only `free_entries` of the window stack's entries free.
inline void fill_window_stack(uint16_t free_entries) {
    WindowDef filler = stack_filler();
    while (open_window_count() + free_entries < WINDOW_CAPACITY)
        open_window(filler);
}

// The screen as text and as attributes, for "left as it was" checks.
struct Screen {
    std::string text;
    std::string attributes;
    uint16_t cursor_position;
    uint16_t cursor_shape;
    bool operator==(const Screen&) const = default;
};

inline std::string every_attribute(const TestPc& pc) {
    std::string picture;
    for (int row = 0; row < pc::TEXT_ROWS; ++row) {
        for (int column = 0; column < pc::TEXT_COLUMNS; ++column) {
            static constexpr char HEX[] = "0123456789ABCDEF";
            const uint8_t attribute = pc.attribute_at(row, column);
            picture += HEX[attribute >> 4];
            picture += HEX[attribute & 0x0F];
        }
        picture += '\n';
    }
    return picture;
}

inline Screen screen_of(const TestPc& pc) {
    return Screen{pc.screen_text(), every_attribute(pc), pc.cursor_position(), pc.cursor_shape()};
}

// Golden pictures: text as the screen shows it, the 80 x 25 attributes by the legend.
inline std::string attribute_picture(const TestPc& pc) {
    return pc.attribute_picture(app_test::LEGEND);
}

// A page whose menu carries one mark over a stored index: the stored value,
// the keys before the closing Esc, the marked items when the page opens and
// when Esc comes, and the value stored afterwards.
struct MarkCase {
    uint8_t stored;
    std::vector<harness::PhysicalKey> keys;
    const char* marked_at_open;
    const char* marked_at_escape;
    uint8_t stored_after;
};

// Runs the page on a fresh PC with `field` set to row.stored, checking the
// marks (as `marked_items` reads them off the screen) and the stored result.
inline void run_mark_case(const MarkCase& row, uint8_t& field, void (*page)(),
                          std::string (*marked_items)(const TestPc&)) {
    SCOPED_TRACE("stored " + std::to_string(row.stored) + ", " + std::to_string(row.keys.size()) +
                 " keys");
    TestPc pc;
    pc.check([&](TestPc& p) { EXPECT_EQ(marked_items(p), row.marked_at_open); });
    for (harness::PhysicalKey key : row.keys)
        pc.key(key);
    pc.check([&](TestPc& p) { EXPECT_EQ(marked_items(p), row.marked_at_escape); });
    pc.key(keys::ESC);
    harness::RunResult result = pc.run([&] {
        start_like_program(false);
        field = row.stored;
        page();
    });
    EXPECT_EQ(result.ending, Ending::returned);
    EXPECT_EQ(field, row.stored_after);
    EXPECT_EQ(pc.steps_left(), 0u);
}

// A raw-string picture written from its second line, so that its rows line up
// in the source.
inline std::string golden(const char* raw) {
    return std::string(raw + (raw[0] == '\n' ? 1 : 0));
}

}  // namespace page_test
