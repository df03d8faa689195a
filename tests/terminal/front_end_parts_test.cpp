// The parts of the front end that decide alone: the size notice, the bell,
// the key modes and the terminal's type.  Time is given by each test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "harness/temporary_directory.h"
#include "pc/emulated/size_notice.h"
#include "terminal/bell.h"
#include "terminal/key_modes.h"
#include "terminal/terminal_type.h"

namespace terminal {
namespace {

// At 33 columns "LXCONFIG needs a terminal of 80" is 31 characters and would fit, yet the line
// breaks before 80, because a size is never split. At 12 x 3 the words past the third row are
// dropped, and at 5 columns a longer word is cut, its rest not carried to the next row.
TEST(SizeNotice, FitsAnySize) {
    struct Case {
        int columns, rows;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {79, 25, {"LXCONFIG needs a terminal of 80 x 25; this one is 79 x 25."}},
        {30, 8, {"LXCONFIG needs a terminal of", "80 x 25; this one is 30 x 8."}},
        // A size stays on one line, where the words before it would leave room for "55 x".
        {55, 17, {"LXCONFIG needs a terminal of 80 x 25; this one is", "55 x 17."}},
        {33, 25, {"LXCONFIG needs a terminal of", "80 x 25; this one is 33 x 25."}},
        {12, 3, {"LXCONFIG", "needs a", "terminal of"}},
        {5, 2, {"LXCON", "needs"}},
        {1, 1, {"L"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(emulated::size_notice_lines(c.columns, c.rows), c.lines)
            << c.columns << " x " << c.rows;
    }
}

TEST(Bell, TheHighToneRingsTwiceAndTheConsoleTakesEachPitch) {
    // Not a console, so the pitch cannot be set: the 800 tone is told from the 200 one by a second
    // bell, which the caller must fetch with due().
    Bell bell(false);
    EXPECT_EQ(bell.tone_started(200, 1000), "\a");
    EXPECT_FALSE(bell.deadline_ms().has_value());
    EXPECT_EQ(bell.tone_started(800, 2000), "\a");
    ASSERT_TRUE(bell.deadline_ms().has_value());
    // The deadline counts from the time given to tone_started, here 2000.
    EXPECT_EQ(*bell.deadline_ms(), 2000 + Bell::SECOND_RING_MS);
    // The deadline itself counts as due, one millisecond before it does not.
    EXPECT_EQ(bell.due(2000 + Bell::SECOND_RING_MS - 1), "");
    EXPECT_EQ(bell.due(2000 + Bell::SECOND_RING_MS), "\a");
    // The second ring is handed out once; later calls give nothing.
    EXPECT_EQ(bell.due(5000), "");
    EXPECT_EQ(bell.leave(), "");

    // The console gets pitch and length before the bell, so one bell is enough for either tone and
    // no deadline is set.
    Bell console(true);
    EXPECT_EQ(console.tone_started(200, 0), "\x1b[10;200]\x1b[11;300]\a");
    EXPECT_EQ(console.tone_started(800, 0), "\x1b[10;800]\x1b[11;300]\a");
    EXPECT_FALSE(console.deadline_ms().has_value());
    // Without a number the two sequences restore the console's default pitch and length.
    EXPECT_EQ(console.leave(), "\x1b[10]\x1b[11]");
}

TEST(KeyModes, OnWhereOfferedAndBackToTheTerminalsOwn) {
    struct Case {
        const char* name;
        bool in_tmux;
        // 1 is set, 2 is reset and 0 is a mode the terminal does not know.
        int meta_state;    // the DECRPM answer for 1036, -1 none
        int modify_value;  // the XTQMODKEYS answer, -1 none
        bool kitty;
        const char* switched_on;
        // Only what was changed is undone: Meta that was already set (1) is not reset, and
        // modifyOtherKeys returns to the value reported. In tmux no value is known, so the
        // sequence goes without one.
        const char* leave;
    };
    const Case cases[] = {
        {"xterm", false, 2, 0, false, "\x1b[?1036h\x1b[>4;2m", "\x1b[>4;0m\x1b[?1036l"},
        {"xterm with Meta sends Escape set", false, 1, 1, false, "\x1b[?1036h\x1b[>4;2m",
         "\x1b[>4;1m"},
        {"kitty", false, 0, -1, true, "", ""},
        {"a terminal with both", false, 2, 0, true, "\x1b[?1036h", "\x1b[?1036l"},
        {"tmux, which answers neither", true, -1, -1, false, "\x1b[>4;2m", "\x1b[>4m"},
        {"a terminal that answers neither", false, -1, -1, false, "", ""},
    };
    for (const Case& c : cases) {
        KeyModes modes(c.in_tmux);
        std::string sent;
        if (c.meta_state >= 0) sent += modes.mode_reported(1036, c.meta_state);
        // A report for a mode that is no key mode must add nothing to the bytes sent.
        sent += modes.mode_reported(2026, 2);
        if (c.modify_value >= 0) sent += modes.key_option_reported(4, c.modify_value, c.kitty);
        // Called after the reports, since the absence of an answer can be judged only now; tmux
        // gets its switch without any.
        sent += modes.answers_done(c.kitty);
        EXPECT_EQ(sent, c.switched_on) << c.name;
        EXPECT_EQ(modes.leave(), c.leave) << c.name;
        // Entering again after leave() repeats the same bytes from the remembered answers, with no
        // new query.
        EXPECT_EQ(modes.enter(), c.switched_on) << c.name;
    }
    // A kitty answer that comes late takes modifyOtherKeys back.
    KeyModes late(false);
    EXPECT_EQ(late.key_option_reported(4, 0, false), "\x1b[>4;2m");
    EXPECT_EQ(late.kitty_in_use(), "\x1b[>4;0m");
    // The switch is already undone, so leaving must not send it a second time.
    EXPECT_EQ(late.leave(), "");
}

// Entries compiled by tic from their source: a colour count above 32767
// makes it write the format of 32-bit numbers.
TEST(TerminalType, ColorsCursorAndQueriesFromTheEntry) {
    harness::TemporaryDirectory directory("lxconfig-terminfo");
    const std::string source = (directory.path / "entries.src").string();
    // The unnamed stream is destroyed at the end of this statement, which writes out and closes
    // the file before tic reads it.
    std::ofstream(source) << "vtlike|a video terminal without colours,\n"
                             "\tcup=\\E[%i%p1%d;%p2%dH, bold=\\E[1m,\n"
                             "colour8|eight colours, colors#8, pairs#64, cup=\\E[%i%p1%d;%p2%dH,\n"
                             "direct|true colour, colors#0x1000000, pairs#0x10000,\n"
                             "\tcup=\\E[%i%p1%d;%p2%dH,\n"
                             "glass|no cursor addressing, colors#8,\n"
                             "xterm-lx|an xterm without colours, cup=\\E[%i%p1%d;%p2%dH,\n";
    const std::string compile = "tic -x -o '" + directory.path.string() + "' '" + source + "'";
    ASSERT_EQ(std::system(compile.c_str()), 0) << compile;
    const std::vector<std::string> directories = {directory.path.string()};
    struct Case {
        const char* term;
        bool found, cursor_address, colors, answers_queries;
    };
    const Case cases[] = {
        {"vtlike", true, true, false, false},      {"colour8", true, true, true, true},
        {"direct", true, true, true, true},        {"glass", true, false, true, true},
        {"xterm-lx", true, true, false, true},      // a known family answers without colours
        {"no-such-type", false, true, true, true},  // taken to speak the xterm sequences
        {"dumb", false, false, true, true},
    };
    for (const Case& c : cases) {
        TerminalType type = terminal_type(c.term, directories);
        EXPECT_EQ(type.found, c.found) << c.term;
        EXPECT_EQ(type.cursor_address, c.cursor_address) << c.term;
        EXPECT_EQ(type.colors, c.colors) << c.term;
        EXPECT_EQ(type.answers_queries, c.answers_queries) << c.term;
        // Only cursor addressing decides whether a terminal is usable: vtlike passes without
        // colours, glass fails with them.
        EXPECT_EQ(unusable_terminal_reason(c.term, type).empty(), c.cursor_address) << c.term;
    }
    // The format of 32-bit numbers, as the colour count made it.
    std::ifstream direct(directory.path / "d" / "direct", std::ios::binary);
    char magic[2] = {};
    direct.read(magic, 2);
    // The number is stored low byte first: 0x1E and 0x02 give 0x021E, octal 01036. If the file
    // could not be read, the zeroed bytes would fail here.
    EXPECT_EQ(magic[0] | magic[1] << 8, 01036);
}

}  // namespace
}  // namespace terminal
