// The lxconfig program in a pseudo-terminal: the terminal is given back on
// every way out, signals end or suspend the run, the terminal's answers turn
// its features on, and the screen is what the program drew.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "harness/temporary_directory.h"
#include "pc/pc.h"
#include "pty_session.h"

namespace terminal::testing {
namespace {

const char* const DIALOG = "Running LXCONFIG for first time.";
const char* const MENU = "Configuration options";

struct TemporaryDirectory : harness::TemporaryDirectory {
    TemporaryDirectory() : harness::TemporaryDirectory("lxconfig-pty") {}
};

struct ProgramRun {
    explicit ProgramRun(std::vector<std::string> environment = {},
                        std::vector<std::string> arguments = {}, bool emulator_answers = false)
        : session(options(std::move(environment), std::move(arguments), emulator_answers)) {}
    PtyOptions options(std::vector<std::string> environment, std::vector<std::string> arguments,
                       bool emulator_answers) {
        PtyOptions o;
        o.argv = {LXCONFIG_PATH};
        o.argv.insert(o.argv.end(), arguments.begin(), arguments.end());
        o.environment = std::move(environment);
        o.directory = directory.path.string();
        o.emulator_answers = emulator_answers;
        return o;
    }
    // Past the first-run dialog (which makes an empty LEXIMOR.CFG) to the main menu.
    void to_main_menu() {
        ASSERT_TRUE(session.wait_for_text(DIALOG)) << session.screen().text();
        session.send("\r");
        ASSERT_TRUE(session.wait_for_text(MENU)) << session.screen().text();
    }
    bool output_has(const std::string& bytes) const {
        return session.output().find(bytes) != std::string::npos;
    }
    // The modes the program sets are undone after the last time they were set.
    bool given_back() const {
        const std::string& out = session.output();
        size_t entered = out.rfind("\x1b[?1049h");
        size_t left = out.rfind("\x1b[?1049l");
        size_t shown = out.rfind("\x1b[?25h");
        size_t keypad_off = out.rfind("\x1b>");
        return left != std::string::npos && left > entered && shown != std::string::npos &&
               shown > entered && keypad_off != std::string::npos && keypad_off > entered &&
               same_modes(session.modes_now(), session.modes_at_start());
    }
    uintmax_t config_size() const {
        std::error_code error;
        uintmax_t size = std::filesystem::file_size(directory.path / "LEXIMOR.CFG", error);
        return error ? static_cast<uintmax_t>(-1) : size;
    }
    TemporaryDirectory directory;
    PtySession session;
};

// The colour parameters of every select-graphic-rendition sequence sent.
std::string color_parameters(const std::string& out) {
    std::string found;
    for (size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 2)) {
        size_t end = out.find_first_not_of("0123456789;", at + 2);
        if (end == std::string::npos || out[end] != 'm') continue;
        std::string parameters = out.substr(at + 2, end - at - 2) + ";";
        for (size_t p = 0, next; (next = parameters.find(';', p)) != std::string::npos;
             p = next + 1) {
            int value = std::atoi(parameters.substr(p, next - p).c_str());
            if ((value >= 30 && value <= 49) || (value >= 90 && value <= 107)) {
                found += parameters.substr(p, next - p) + " ";
            }
        }
    }
    return found;
}

int exit_code(std::optional<int> status) {
    return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

TEST(Lxconfig, LeavingThroughTheMenuGivesTheTerminalBack) {
    ProgramRun run;
    run.to_main_menu();
    EXPECT_FALSE(same_modes(run.session.modes_now(), run.session.modes_at_start()));
    const size_t before_exit = run.session.output().size();
    run.session.send("\x1b");
    EXPECT_EQ(exit_code(run.session.wait_exit()), 0);
    EXPECT_TRUE(run.given_back());
    // The program's own clear of its screen leaves as the one erase of the
    // exit, not as a frame of 2,000 blanks; the first-run dialog's cursor
    // changed the style, and the terminal's own default is put back.
    EXPECT_EQ(run.session.output().substr(before_exit),
              "\x1b[0m\x1b[H\x1b[2J\x1b[0 q\x1b[?25h\x1b>\x1b[?1049l");

    // A terminal without an alternate screen (GNU screen's default) is left
    // cleared in its own colours, the cursor at the top.
    std::string without_alternate_screen = run.session.output();
    for (const char* mode : {"\x1b[?1049h", "\x1b[?1049l"}) {
        for (size_t at; (at = without_alternate_screen.find(mode)) != std::string::npos;)
            without_alternate_screen.erase(at, std::string(mode).size());
    }
    VtermScreen screen(pc::TEXT_ROWS, pc::TEXT_COLUMNS);
    screen.write(without_alternate_screen);
    EXPECT_EQ(screen.text().find_first_not_of(" \n"), std::string::npos) << screen.text();
    VTermScreenCell cell = screen.cell(12, 40);
    EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
    EXPECT_EQ(screen.cursor().row, 0);
    EXPECT_EQ(screen.cursor().col, 0);
}

// Where the terminal says the program's screen is the alternate one, leaving
// it brings the shell's screen back: the exit erases nothing.
TEST(Lxconfig, LeavingTheAlternateScreenClearsNothing) {
    ProgramRun run;
    ASSERT_TRUE(run.session.wait_for([&] { return run.output_has("\x1b[c"); }, 5000));
    run.session.send("\x1b[?1049;1$y\x1b[?62c");
    run.to_main_menu();
    run.session.settle();
    const size_t before_exit = run.session.output().size();
    run.session.send("\x1b");
    EXPECT_EQ(exit_code(run.session.wait_exit()), 0);
    const std::string exit_bytes = run.session.output().substr(before_exit);
    EXPECT_TRUE(exit_bytes.ends_with("\x1b[?1049l")) << exit_bytes;
    EXPECT_EQ(exit_bytes.find("\x1b[2J"), std::string::npos) << exit_bytes;
    EXPECT_LE(exit_bytes.size(), 40u) << exit_bytes;
}

// On every menu the hidden cursor stands on the first cell of the bar.
TEST(Lxconfig, TheCursorFollowsTheBar) {
    ProgramRun run;
    run.to_main_menu();
    VtermScreen& screen = run.session.screen();
    auto on_bar_start = [&](const std::string& item) {
        std::string text = screen.text();
        size_t at = text.find(item);
        if (at == std::string::npos) return "no " + item;
        int row = static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'));
        VTermPos cursor = screen.cursor();
        if (screen.cursor_visible()) return std::string("cursor shown");
        if (cursor.row != row) return "cursor on row " + std::to_string(cursor.row);
        // The first cell of the bar: in the bar's colours, the cell before it not.
        auto same_background = [&](int column_a, int column_b) {
            VTermScreenCell a = screen.cell(row, column_a), b = screen.cell(row, column_b);
            return vterm_color_is_equal(&a.bg, &b.bg);
        };
        int item_column = static_cast<int>(at - text.rfind('\n', at) - 1);
        if (!same_background(cursor.col, item_column)) return std::string("cursor off the bar");
        if (same_background(cursor.col - 1, cursor.col)) return std::string("not the bar's start");
        return std::string();
    };
    EXPECT_EQ(on_bar_start("Choose colors"), "");
    run.session.send("\x1b[B");
    EXPECT_TRUE(run.session.wait_for([&] { return on_bar_start("Word Processor").empty(); }, 5000))
        << on_bar_start("Word Processor");
    // The two option pages (after a page the bar is on the next item), their
    // first item and the next.
    const char* const pages[][3] = {{"\x1b[A\r", "A: white on blue", "B: black on white"},
                                    {"\r", "Display Write 4", "Lotus 1-2-3"}};
    for (const auto& page : pages) {
        run.session.send(page[0]);
        for (const char* item : {page[1], page[2]}) {
            EXPECT_TRUE(run.session.wait_for([&] { return on_bar_start(item).empty(); }, 5000))
                << on_bar_start(item) << "\n"
                << screen.text();
            run.session.send("\x1b[B");
        }
        run.session.send("\x1b[27u");  // Escape without its delay
        ASSERT_TRUE(run.session.wait_for(
            [&] { return screen.text().find(page[1]) == std::string::npos; }, 5000));
    }
}

TEST(Lxconfig, ExitSignalsLeaveWithoutSavingAndGiveTheTerminalBack) {
    for (int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
        ProgramRun run;
        run.to_main_menu();
        ASSERT_EQ(run.config_size(), 0u);  // the dialog's empty file
        run.session.send("\x1b[B\r\r");    // a change on the word processor page
        run.session.settle();
        run.session.signal(signal_number);
        EXPECT_EQ(exit_code(run.session.wait_exit()), 128 + signal_number) << signal_number;
        EXPECT_TRUE(run.given_back()) << signal_number;
        EXPECT_EQ(run.config_size(), 0u) << signal_number;
    }
}

TEST(Lxconfig, ACrashSignalGivesTheTerminalBackAndEndsAsTheSignalWould) {
    ProgramRun run;
    run.to_main_menu();
    run.session.signal(SIGSEGV);
    std::optional<int> status = run.session.wait_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFSIGNALED(*status));
    EXPECT_EQ(WTERMSIG(*status), SIGSEGV);
    EXPECT_TRUE(run.given_back());
}

TEST(Lxconfig, KeysThatAreSignalsElsewhereAreKeysHere) {
    // Ctrl-C, Ctrl-Z and Ctrl-backslash are keys: refused on the menu, nothing happens.
    ProgramRun run;
    run.to_main_menu();
    run.session.send("\x03\x1a\x1c");
    run.session.settle();
    EXPECT_TRUE(run.session.wait_for_text(MENU, 100));
    run.session.send("\x1b");
    EXPECT_EQ(exit_code(run.session.wait_exit()), 0);
}

// Stopping for real needs a shell's job control (the end-to-end test in tmux
// has it); here the process group is orphaned, so the stop comes straight
// back, as a continue, and must leave the terminal working all the same.
TEST(Lxconfig, SuspendAndContinueDrawTheScreenAgain) {
    ProgramRun run;
    run.to_main_menu();
    for (int signal_number : {SIGTSTP, SIGCONT}) {
        size_t before = run.session.output().size();
        run.session.signal(signal_number);
        ASSERT_TRUE(run.session.wait_for(
            [&] { return run.session.output().find(MENU, before) != std::string::npos; }, 5000))
            << signal_number;
        EXPECT_NE(run.session.output().find("\x1b[2J", before), std::string::npos);
    }
    run.session.send("\x1b[B");  // keys still work: the bar moves on
    run.session.settle();
    run.session.send("\x1b");
    EXPECT_EQ(exit_code(run.session.wait_exit()), 0);
    EXPECT_TRUE(run.given_back());
}

// Stopped from outside (SIGSTOP, a debugger) the program keeps its terminal:
// keys typed meanwhile wait for it and are taken once it is continued.
TEST(Lxconfig, KeysTypedWhileStoppedAreTakenOnceContinued) {
    ProgramRun run;
    run.to_main_menu();
    run.session.signal(SIGSTOP);
    ASSERT_TRUE(run.session.wait_stopped());
    run.session.send("\x1b[B\r");  // the word processor page
    run.session.signal(SIGCONT);
    EXPECT_TRUE(run.session.wait_for_text("Display Write 4")) << run.session.screen().text();
    run.session.signal(SIGTERM);
    EXPECT_EQ(exit_code(run.session.wait_exit()), 143);
}

// With its terminal as the controlling one, and without (setsid): there no
// SIGWINCH comes, and the size must be looked at all the same.
TEST(Lxconfig, ATooSmallTerminalAsksForMoreAndResizingDrawsAgain) {
    for (bool controlling : {true, false}) {
        TemporaryDirectory directory;
        PtyOptions options;
        options.argv = {LXCONFIG_PATH};
        if (!controlling) options.argv.insert(options.argv.begin(), {"/usr/bin/setsid", "-w"});
        options.directory = directory.path.string();
        PtySession session(options);
        ASSERT_TRUE(session.wait_for_text(DIALOG)) << controlling;
        session.send("\r");
        ASSERT_TRUE(session.wait_for_text(MENU)) << controlling;
        const std::string menu = session.screen().text();
        session.resize(20, 60);
        EXPECT_TRUE(session.wait_for_text("needs a terminal of 80 x 25; this one is 60 x 20."))
            << controlling;
        session.resize(25, 80);
        EXPECT_TRUE(session.wait_for([&] { return session.screen().text() == menu; }, 5000))
            << controlling << "\n"
            << session.screen().text();
        session.send("\x1b");
        EXPECT_EQ(exit_code(session.wait_exit()), 0) << controlling;
    }
}

TEST(Lxconfig, EndOfInputLeavesWithoutSaving) {
    ProgramRun run;
    run.to_main_menu();
    run.session.hang_up();
    EXPECT_EQ(exit_code(run.session.wait_exit()), 129);
    EXPECT_EQ(run.config_size(), 0u);
}

TEST(Lxconfig, TheKittyProtocolIsTurnedOnWhereTheTerminalAnswersAndOffOnExit) {
    ProgramRun run;
    ASSERT_TRUE(run.session.wait_for(
        [&] { return run.output_has("\x1b[?u") && run.output_has("\x1b[c"); }, 5000));
    EXPECT_FALSE(run.output_has("\x1b[>31u"));  // nothing turned on before the terminal answers
    run.session.send("\x1b[?0u\x1b[?62;22c");
    ASSERT_TRUE(run.session.wait_for([&] { return run.output_has("\x1b[>31u"); }, 5000));
    ASSERT_TRUE(run.session.wait_for_text(DIALOG));
    run.session.send("\x1b[13u");  // Enter
    ASSERT_TRUE(run.session.wait_for_text(MENU));
    // Right Shift held with F1 on the primary hot-key page.
    run.session.send("\x1b[1;1B\x1b[1;1B\x1b[13u");
    ASSERT_TRUE(run.session.wait_for_text("Primary (starting) Hot Keys"));
    run.session.send("\x1b[57447;2u\x1b[1;2P\x1b[57447;1:3u");
    EXPECT_TRUE(run.session.wait_for_text("RShift-F1"));
    run.session.send("\x1b[57441;2u\x1b[1;2P\x1b[57441;1:3u");  // the left one names the second
    EXPECT_TRUE(run.session.wait_for_text("LShift-F1"));
    // Escape arrives at once in this protocol: twice leaves page and program.
    run.session.send("\x1b[27u\x1b[27u");
    EXPECT_EQ(exit_code(run.session.wait_exit()), 0);
    const std::string& out = run.session.output();
    size_t pop = out.rfind("\x1b[<u");
    ASSERT_NE(pop, std::string::npos);
    EXPECT_LT(out.rfind("\x1b[>31u"), pop);
    EXPECT_LT(pop, out.rfind("\x1b[?1049l"));  // on the alternate screen's own stack
    EXPECT_TRUE(run.given_back());
}

// A German layout in the kitty protocol: each key comes as its unshifted
// character with the text the layout made of it, releases and the Shift key
// itself among them.
TEST(Lxconfig, KittyKeysTypeWhatTheUsersLayoutMade) {
    ProgramRun run;
    ASSERT_TRUE(run.session.wait_for([&] { return run.output_has("\x1b[c"); }, 5000));
    run.session.send("\x1b[?0u\x1b[?62;22c");
    ASSERT_TRUE(run.session.wait_for([&] { return run.output_has("\x1b[>31u"); }, 5000));
    ASSERT_TRUE(run.session.wait_for_text(DIALOG));
    run.session.send("\x1b[13u");
    ASSERT_TRUE(run.session.wait_for_text(MENU));
    run.session.send("\x1b[1;1B\x1b[1;1B\x1b[1;1B\x1b[1;1B\x1b[13u");  // the directory page
    ASSERT_TRUE(run.session.wait_for_text("Enter Dictionary Directory:"));
    const std::string shift = "\x1b[57441;2u", unshift = "\x1b[57441;1:3u";
    run.session.send(shift + "\x1b[99:67;2;67u\x1b[99:67;2:3u" +    // C
                     "\x1b[46:58;2;58u\x1b[46:58;2:3u" + unshift +  // :
                     "\x1b[223::45;;92u\x1b[223::45;1:3u" +         // AltGr with sharp s
                     shift + "\x1b[119:87;2;87u\x1b[111:79;2;79u\x1b[114:82;2;82u" +
                     "\x1b[100:68;2;68u\x1b[115:83;2;83u" + unshift);  // WORDS
    EXPECT_TRUE(run.session.wait_for_text("C:\\WORDS")) << run.session.screen().text();
    run.session.send("\x1b[27u\x1b[27u");
    EXPECT_EQ(exit_code(run.session.wait_exit()), 0);
}

TEST(Lxconfig, WithoutAnswersShiftCountsAsTheLeftOne) {
    ProgramRun run;
    run.to_main_menu();
    run.session.send("\x1b[B\x1b[B\r");
    ASSERT_TRUE(run.session.wait_for_text("Primary (starting) Hot Keys"));
    run.session.send("\x1b[1;2P");
    EXPECT_TRUE(run.session.wait_for_text("LShift-F1"));
    run.session.send("\x1b[1;2E");  // Shift with keypad 5
    EXPECT_TRUE(run.session.wait_for_text("LShift-pad-5"));
    // No answer came, so none is waited for: Escape P is Alt with Shift-P
    // (refused), not the start of an answer that would swallow the next key.
    // That key comes during the tone: keys typed ahead of a refused one go with it.
    usleep(150000);
    run.session.send("\x1bP");
    ASSERT_TRUE(run.session.wait_for([&] { return run.session.screen().bells() == 1; }, 5000));
    run.session.send("\x1b[1;5P");
    EXPECT_TRUE(run.session.wait_for_text("Ctrl-F1"));
    run.session.signal(SIGTERM);
    EXPECT_EQ(exit_code(run.session.wait_exit()), 143);
}

TEST(Lxconfig, SynchronizedOutputAndTheCursorStyleWhereTheTerminalTells) {
    ProgramRun run;
    ASSERT_TRUE(run.session.wait_for([&] { return run.output_has("\x1b[c"); }, 5000));
    run.session.send("\x1b[?2026;2$y\x1bP1$r4 q\x1b\\\x1b[?62c");
    run.to_main_menu();
    EXPECT_TRUE(run.output_has("\x1b[?2026h"));
    run.session.send("\x1b");
    EXPECT_EQ(exit_code(run.session.wait_exit()), 0);
    EXPECT_TRUE(run.output_has("\x1b[4 q\x1b[?25h"));
    EXPECT_FALSE(run.output_has("\x1b[0 q"));
}

// GNU screen answers no cursor-style query and passes the program's cursor
// styles on to the terminal around it.  A run that never showed the cursor
// (the main menu hides it) changed no style, and sends none at the exit: the
// user's steady block stays as it was.
TEST(Lxconfig, ThroughGnuScreenAStyleNeverChangedIsNotPutBack) {
    const char* const SCREEN = "/usr/bin/screen";
    if (access(SCREEN, X_OK) != 0) GTEST_SKIP() << "GNU screen is not installed";
    TemporaryDirectory directory;
    std::filesystem::create_directory(directory.path / "sockets");
    std::filesystem::permissions(directory.path / "sockets", std::filesystem::perms::owner_all);
    auto options = [&](std::vector<std::string> argv) {
        PtyOptions o;
        o.argv = std::move(argv);
        o.directory = directory.path.string();
        o.environment = {"SCREENDIR=" + (directory.path / "sockets").string()};
        return o;
    };
    {
        // A saved LEXIMOR.CFG, so that the run starts in the main menu.
        PtySession first(options({LXCONFIG_PATH}));
        ASSERT_TRUE(first.wait_for_text(DIALOG));
        first.send("\r");
        ASSERT_TRUE(first.wait_for_text(MENU));
        first.send("\x1b[A\x1b[A\r");  // up twice wraps to "Save, then exit"
        ASSERT_EQ(exit_code(first.wait_exit()), 0);
    }
    PtySession session(options({SCREEN, "-q", LXCONFIG_PATH}));
    ASSERT_TRUE(session.wait_for_text(MENU)) << session.screen().text();
    session.settle();
    session.send("\x1b");
    EXPECT_EQ(exit_code(session.wait_exit(10000)), 0);
    const std::string& out = session.output();
    for (size_t at = out.find(" q"); at != std::string::npos; at = out.find(" q", at + 1)) {
        size_t start = out.rfind("\x1b[", at);
        bool decscusr =
            start != std::string::npos && out.find_first_not_of("0123456789", start + 2) == at;
        EXPECT_FALSE(decscusr) << out.substr(start, at + 2 - start);
    }
}

// The processor time a process has used so far, user and system.
int64_t cpu_ms(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    int64_t user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) user = std::stoll(field);
        if (i == 15) system = std::stoll(field);
    }
    return (user + system) * 1000 / sysconf(_SC_CLK_TCK);
}

TEST(Lxconfig, ARefusedKeyRingsTheBellAndTheToneDoesNotSpin) {
    ProgramRun run;
    run.to_main_menu();
    run.session.send("\x1b[B\x1b[B\r");
    ASSERT_TRUE(run.session.wait_for_text("Primary (starting) Hot Keys"));
    EXPECT_EQ(run.session.screen().bells(), 0);
    int64_t cpu_before = cpu_ms(run.session.pid());
    int64_t sent = now_ns();
    run.session.send("x");  // refused: tone 1, 300 ms
    EXPECT_TRUE(run.session.wait_for([&] { return run.session.screen().bells() == 1; }, 5000));
    // The next key is taken once the tone is over.
    run.session.send("\x1b[1;5P");
    EXPECT_TRUE(run.session.wait_for_text("Ctrl-F1"));
    // Tone 1 lasts five ticks of the BIOS clock: at least four whole tick
    // periods, since the first of the five may come at once.
    constexpr int64_t TICK_NS =
        int64_t{pc::TIMER_COUNTS_PER_TICK} * 1'000'000'000 / pc::PIT_CLOCK_HZ;
    EXPECT_GE(now_ns() - sent, 4 * TICK_NS);
    EXPECT_LT(cpu_ms(run.session.pid()) - cpu_before, 100);
    run.session.signal(SIGTERM);
    run.session.wait_exit();
}

TEST(Lxconfig, ColorModesFromTheEnvironment) {
    {
        ProgramRun run({"NO_COLOR=1"});
        run.to_main_menu();
        // Monochrome attributes: the title (70h) in reverse, no colour anywhere.
        EXPECT_TRUE(run.session.screen().cell(1, 20).attrs.reverse);
        EXPECT_EQ(color_parameters(run.session.output()), "");
    }
    {
        ProgramRun run({"COLORTERM=truecolor"});
        run.to_main_menu();
        VTermColor background = run.session.screen().cell(1, 20).bg;  // 70h: light grey
        ASSERT_TRUE(VTERM_COLOR_IS_RGB(&background));
        EXPECT_EQ(background.rgb.red, 0xAA);
        EXPECT_EQ(background.rgb.blue, 0xAA);
    }
    {
        ProgramRun run({}, {"/L"});  // the program's own switch: monochrome attributes in colour
        run.to_main_menu();
        VTermColor background = run.session.screen().cell(4, 40).bg;  // the shading, 07h
        ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&background));
        EXPECT_EQ(background.indexed.idx, 0);
    }
}

TEST(Lxconfig, ALocaleWithoutUtf8GetsAsciiLinesAndStaysUsable) {
    ProgramRun run({"LANG=C"});
    ASSERT_TRUE(run.session.wait_for_text("Running LXCONFIG"));
    run.session.send("\r");
    ASSERT_TRUE(run.session.wait_for_text(MENU));
    for (unsigned char b : run.session.output())
        ASSERT_LT(b, 0x80);
    EXPECT_EQ(run.session.screen().text().substr(0, 4), "+---");
    run.session.send("\x1b");
    EXPECT_EQ(exit_code(run.session.wait_exit()), 0);
}

TEST(Lxconfig, EscapeWaitsForTheEscapeDelayOnly) {
    ProgramRun run({"ESCDELAY=400"});
    run.to_main_menu();
    run.session.send("\x1b");
    int64_t sent = run.session.last_send_ns();
    EXPECT_FALSE(run.session.wait_exit(250).has_value());  // still waiting for more of a sequence
    EXPECT_EQ(exit_code(run.session.wait_exit()), 0);
    EXPECT_GE(now_ns() - sent, 400'000'000);
}

// A terminal at the end of a slow link: what the emulator answers reaches
// the program 300 ms after the emulator got the queries.  Escape is typed
// before the first frame, so the program is leaving by then; the answers
// must not reach the shell's read after it.
TEST(Lxconfig, AnswersOverASlowLinkAreReadBeforeTheShellGetsTheTerminal) {
    constexpr int64_t LINK_DELAY_NS = 300'000'000;
    PtyOptions options;
    TemporaryDirectory directory;
    options.argv = {
        "/bin/bash", "-c",
        std::string(LXCONFIG_PATH) + "; IFS= read -r -t 10 line; echo \"LEFT[${#line}]\""};
    options.directory = directory.path.string();
    PtySession session(options);
    std::string answers;
    int64_t answered_ns = 0;
    session.screen().set_answers([&](const std::string& reply) {
        answers += reply;
        if (answered_ns == 0) answered_ns = now_ns();
    });
    // Once the queries are out (raw mode is on), Escape without a delay,
    // twice: no file, then out of the main menu.
    // The device attributes come last, ending in 'c'.
    ASSERT_TRUE(session.wait_for([&] { return answers.ends_with("c"); }, 5000));
    session.send("\x1b[27u\x1b[27u");
    // The link's delay, reading what the program writes meanwhile.
    int64_t delay_left_ms = (answered_ns + LINK_DELAY_NS - now_ns()) / 1000000;
    if (delay_left_ms > 0) session.wait_for([] { return false; }, static_cast<int>(delay_left_ms));
    session.send(answers);
    ASSERT_TRUE(session.wait_for(
        [&] { return session.output().find("\x1b[?1049l") != std::string::npos; }, 5000));
    session.send("typed\r");
    ASSERT_TRUE(session.wait_for_text("LEFT[")) << session.screen().text();
    EXPECT_TRUE(session.wait_for_text("LEFT[5]")) << session.screen().text();  // "typed" alone
}

// A terminal that never answers its device attributes (dvtm): the wait for
// them is counted from the query, so after a session longer than that wait
// the exit waits for nothing.  The fault it guards against took the whole
// wait, 2 s, from the last key: an exit that comes any sooner than that
// after Esc was not waiting, however slow a loaded machine makes it.
TEST(Lxconfig, AnAnswerNeverGivenIsNotWaitedForAtTheExit) {
    constexpr int64_t REPLY_WAIT_NS = 2'000'000'000;
    ProgramRun run;
    run.to_main_menu();
    int64_t left_ms = (run.session.started_ns() + REPLY_WAIT_NS + 200'000'000 - now_ns()) / 1000000;
    if (left_ms > 0) run.session.wait_for([] { return false; }, static_cast<int>(left_ms));
    run.session.send("\x1b");
    const int64_t sent = run.session.last_send_ns();
    EXPECT_EQ(exit_code(run.session.wait_exit()), 0);
    EXPECT_LT(now_ns() - sent, REPLY_WAIT_NS);
}

// A real video terminal of the VT kind prints what it does not know: it gets
// no colour and no query but the device attributes.
TEST(Lxconfig, AVideoTerminalWithoutColorsGetsNeitherColorsNorQueries) {
    for (const char* term : {"TERM=vt100", "TERM=vt220"}) {
        ProgramRun run({term});
        run.to_main_menu();
        const std::string& out = run.session.output();
        EXPECT_EQ(color_parameters(out), "") << term;
        EXPECT_TRUE(run.session.screen().cell(1, 20).attrs.reverse) << term;  // the title, 70h
        EXPECT_TRUE(run.output_has("\x1b[c")) << term;
        for (const char* query : {"\x1b[?u", "$p", "\x1bP", "\x1b[?4m"})
            EXPECT_FALSE(run.output_has(query)) << term << " asked " << query + 1;
        run.session.send("\x1b");
        EXPECT_EQ(exit_code(run.session.wait_exit()), 0) << term;
    }
    ProgramRun color({"TERM=xterm-256color"});
    color.to_main_menu();
    EXPECT_NE(color_parameters(color.session.output()), "");
    EXPECT_TRUE(color.output_has("\x1b[?u"));
}

// Every answer the program asks for, as a terminal that offers everything
// but the kitty protocol sends them.
const std::string ANSWERS =
    "\x1b[?2026;2$y\x1b[?1036;2$y\x1b[>4;0m\x1bP1$r2 q\x1b\\\x1b[?64;1;2;6;22c";

// Sends the answers again, late, in pieces, and checks that the screen and
// the files stay as they are.
void late_answers_change_nothing(ProgramRun& run, const char* where, int delay_ms) {
    run.session.settle(100);
    std::string before = run.session.screen().text();
    uintmax_t size_before = run.config_size();
    int bells_before = run.session.screen().bells();
    usleep(static_cast<useconds_t>(delay_ms) * 1000);
    for (size_t at = 0; at < ANSWERS.size(); at += 7) {
        run.session.send(ANSWERS.substr(at, 7));
        usleep(2000);
    }
    run.session.settle(200);
    EXPECT_EQ(run.session.screen().text(), before) << where << ", " << delay_ms << " ms";
    EXPECT_EQ(run.config_size(), size_before) << where << ", " << delay_ms << " ms";
    EXPECT_EQ(run.session.screen().bells(), bells_before) << where << ", " << delay_ms << " ms";
}

TEST(Lxconfig, LateAnswersNeverBecomeKeys) {
    ProgramRun run;
    ASSERT_TRUE(run.session.wait_for_text(DIALOG));
    for (int delay_ms : {0, 150, 500, 2000})
        late_answers_change_nothing(run, "first-run dialog", delay_ms);
    run.session.send("\r");
    ASSERT_TRUE(run.session.wait_for_text(MENU));
    for (int delay_ms : {0, 500})
        late_answers_change_nothing(run, "main menu", delay_ms);
    run.session.send("\x1b[B\x1b[B\r");
    ASSERT_TRUE(run.session.wait_for_text("Primary (starting) Hot Keys"));
    for (int delay_ms : {150, 2000})
        late_answers_change_nothing(run, "hot-key page", delay_ms);
    // Alt-Shift-P typed by the user is still that key: refused, with the bell.
    run.session.send("\x1bP");
    EXPECT_TRUE(run.session.wait_for([&] { return run.session.screen().bells() == 1; }, 5000));
    run.session.send("\x1bp");  // and Alt-P a hot key
    EXPECT_TRUE(run.session.wait_for_text("Alt-P"));
    run.session.signal(SIGTERM);
    EXPECT_EQ(exit_code(run.session.wait_exit()), 143);
}

// Where the terminal answers for Meta sends Escape and modifyOtherKeys,
// both are switched on for the run and put back as they were on every way
// out; under the kitty protocol modifyOtherKeys stays off.
TEST(Lxconfig, KeyModesAreSwitchedOnAndPutBackOnEveryWayOut) {
    enum class Way { menu, signal, crash, suspended_then_menu };
    for (Way way : {Way::menu, Way::signal, Way::crash, Way::suspended_then_menu}) {
        ProgramRun run;
        ASSERT_TRUE(
            run.session.wait_for([&] { return run.output_has("\x1b[?1036$p\x1b[?4m"); }, 5000));
        run.session.send("\x1b[?1036;2$y\x1b[>4;1m\x1b[?62c");
        ASSERT_TRUE(run.session.wait_for(
            [&] { return run.output_has("\x1b[?1036h") && run.output_has("\x1b[>4;2m"); }, 5000));
        run.to_main_menu();
        if (way == Way::suspended_then_menu) {
            // Given back while stopped, switched on again when continued.
            size_t before = run.session.output().size();
            run.session.signal(SIGTSTP);
            ASSERT_TRUE(run.session.wait_for(
                [&] {
                    size_t back = run.session.output().find("\x1b[>4;1m", before);
                    return back != std::string::npos &&
                           run.session.output().find("\x1b[>4;2m", back) != std::string::npos;
                },
                5000));
        }
        if (way == Way::menu || way == Way::suspended_then_menu) run.session.send("\x1b");
        if (way == Way::signal) run.session.signal(SIGTERM);
        if (way == Way::crash) run.session.signal(SIGSEGV);
        run.session.wait_exit();
        const std::string& out = run.session.output();
        size_t left = out.rfind("\x1b[?1049l");
        EXPECT_LT(out.rfind("\x1b[>4;2m"), out.rfind("\x1b[>4;1m")) << static_cast<int>(way);
        EXPECT_LT(out.rfind("\x1b[?1036h"), out.rfind("\x1b[?1036l")) << static_cast<int>(way);
        EXPECT_LT(out.rfind("\x1b[?1036l"), left) << static_cast<int>(way);
        EXPECT_TRUE(run.given_back()) << static_cast<int>(way);
    }
    ProgramRun kitty;
    ASSERT_TRUE(kitty.session.wait_for([&] { return kitty.output_has("\x1b[c"); }, 5000));
    kitty.session.send("\x1b[?0u\x1b[>4;0m\x1b[?62c");
    ASSERT_TRUE(kitty.session.wait_for([&] { return kitty.output_has("\x1b[>31u"); }, 5000));
    kitty.session.settle();
    EXPECT_FALSE(kitty.output_has("\x1b[>4;2m"));
    // TERM=linux on a pseudo-terminal is tmux's pane or the far end of ssh,
    // which may have the modes: asked as anywhere.  The console itself is
    // asked for neither (the console test).
    ProgramRun linux_term({"TERM=linux"});
    ASSERT_TRUE(linux_term.session.wait_for([&] { return linux_term.output_has("\x1b[c"); }, 5000));
    EXPECT_TRUE(linux_term.output_has("\x1b[?4m"));
}

// modifyOtherKeys brings what a legacy terminal cannot send: Ctrl-2 is a hot
// key of its own (not Ctrl-Space, the NUL it sends otherwise), Ctrl-Alt with
// a letter is refused as on the PC, and a character code page 437 cannot hold
// rings the bell instead of vanishing.
TEST(Lxconfig, CombinationsOnlyModifyOtherKeysCanSend) {
    ProgramRun run;
    run.to_main_menu();
    run.session.send("\x1b[B\x1b[B\r");
    ASSERT_TRUE(run.session.wait_for_text("Primary (starting) Hot Keys"));
    run.session.send("\x1b[27;5;50~");
    EXPECT_TRUE(run.session.wait_for_text("Ctrl-2"));
    run.session.send(std::string(1, '\0'));  // what Ctrl-2 is without it
    EXPECT_TRUE(run.session.wait_for_text("Ctrl-Space"));
    run.session.send("\x1b[27;7;100~");  // Ctrl-Alt-D
    EXPECT_TRUE(run.session.wait_for([&] { return run.session.screen().bells() == 1; }, 5000));
    run.session.send("\xe2\x82\xac");  // the euro sign
    EXPECT_TRUE(run.session.wait_for([&] { return run.session.screen().bells() == 2; }, 5000));
    run.session.signal(SIGTERM);
    EXPECT_EQ(exit_code(run.session.wait_exit()), 143);
}

// Tone 1 refuses a key, tone 2 refuses to close a page whose hot keys are not
// all different.  The console gets each tone's pitch; other terminals hear
// tone 2 as two bells, apart enough not to be swallowed as one.
TEST(Lxconfig, TheTwoTonesSoundDifferent) {
    auto to_hot_keys_with_a_twice_used_key = [](ProgramRun& run) {
        run.to_main_menu();
        run.session.send("\x1b[B\x1b[B\r");
        ASSERT_TRUE(run.session.wait_for_text("Primary (starting) Hot Keys"));
        run.session.send("\x1b[1;5P\x1b[B\x1b[1;5P");  // Ctrl-F1 on lines 1 and 2
        run.session.settle();
    };
    // TERM=linux on a pseudo-terminal (tmux's pane, ssh from a console) is no
    // console: a multiplexer drops the console's pitch and rings one bell for
    // each tone, so the tones are told apart as everywhere else.  The pitch
    // on the console itself is heard in the console test.
    for (const char* term : {"TERM=xterm-256color", "TERM=linux"}) {
        SCOPED_TRACE(term);
        ProgramRun run({term});
        to_hot_keys_with_a_twice_used_key(run);
        run.session.send("x");
        ASSERT_TRUE(run.session.wait_for([&] { return run.session.screen().bells() == 1; }, 5000));
        run.session.settle(400);
        EXPECT_EQ(run.session.screen().bells(), 1);  // tone 1: one bell
        EXPECT_FALSE(run.output_has("\x1b[10;"));
        run.session.send("\x1b");
        const int64_t sent = run.session.last_send_ns();
        ASSERT_TRUE(run.session.wait_for([&] { return run.session.screen().bells() == 3; }, 5000));
        // Tone 2: two bells, the second due a while after the first, so never
        // within 200 ms of the key.  When this reader saw the first is no
        // measure: on a busy machine it may have seen it late.
        EXPECT_GE(now_ns() - sent, 200'000'000);
        EXPECT_TRUE(run.session.wait_for_text("Primary (starting) Hot Keys", 100));
        run.session.signal(SIGTERM);
        run.session.wait_exit();
        EXPECT_FALSE(run.output_has("\x1b[10"));
    }
}

// Behind the size notice the screen cannot be seen: keys typed blind are
// dropped with a bell, and the bar has not moved once the size is right.
TEST(Lxconfig, TheSizeNoticeTakesNoKeys) {
    ProgramRun run;
    run.to_main_menu();
    run.session.resize(8, 30);
    ASSERT_TRUE(run.session.wait_for_text("this one is 30 x 8."));
    EXPECT_TRUE(run.session.wait_for_text("LXCONFIG needs a terminal of"));
    run.session.send("\x1b[B\x1b[B\r");
    EXPECT_TRUE(run.session.wait_for([&] { return run.session.screen().bells() == 3; }, 5000));
    run.session.resize(25, 80);
    ASSERT_TRUE(run.session.wait_for_text(MENU));
    run.session.send("\r");  // the first item, as before
    EXPECT_TRUE(run.session.wait_for_text("Select a color style"));
    run.session.signal(SIGTERM);
    EXPECT_EQ(exit_code(run.session.wait_exit()), 143);
    EXPECT_EQ(run.config_size(), 0u);
}

TEST(Lxconfig, DirectoryOptionWorksOnTheFileThere) {
    TemporaryDirectory elsewhere;
    ProgramRun run({}, {"-C", elsewhere.path.string()});
    run.to_main_menu();
    run.session.send("\x1b");
    EXPECT_EQ(exit_code(run.session.wait_exit()), 0);
    // The first-run dialog made the empty file in the directory given, not in the current one.
    EXPECT_TRUE(std::filesystem::exists(elsewhere.path / "LEXIMOR.CFG"));
    EXPECT_EQ(run.config_size(), static_cast<uintmax_t>(-1));
}

// The settings commands need no terminal: standard input is /dev/null here.
TEST(Lxconfig, SettingsFromTheCommandLineInTheDirectoryGiven) {
    TemporaryDirectory directory;
    const std::string program = std::string(LXCONFIG_PATH) + " -C " + directory.path.string() + " ";
    const auto run = [&](const std::string& arguments) {
        FILE* pipe = popen((program + arguments + " </dev/null 2>&1").c_str(), "r");
        std::string text(4096, '\0');
        text.resize(fread(text.data(), 1, text.size(), pipe));
        const int status = pclose(pipe);
        return std::pair<int, std::string>{WEXITSTATUS(status), text};
    };
    EXPECT_EQ(run("--check"),
              std::make_pair(
                  66, "lxconfig: " + (directory.path / "LEXIMOR.CFG").string() + ": missing\n"));
    EXPECT_EQ(run("--set --create color-style=B primary.word-definition=Alt-X").first, 0);
    const auto [code, shown] = run("--show");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(shown.rfind("color-style = B: black on white\nword-processor = "
                          "Other\nprimary.word-definition = Alt-X\n",
                          0),
              0u)
        << shown;
    EXPECT_EQ(run("--set primary.word-definition=D").first, 2);
    EXPECT_EQ(run("--check"), std::make_pair(0, std::string()));
    EXPECT_EQ(run("--show --check").first, 2);
}

TEST(Lxconfig, WithoutATerminalItSaysSoAndEndsWithCode2) {
    std::string command = std::string(LXCONFIG_PATH) + " </dev/null 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char text[256] = {};
    size_t length = fread(text, 1, sizeof text - 1, pipe);
    int status = pclose(pipe);
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(std::string(text, length),
              "lxconfig: standard input and standard output must be a terminal\n");
}

TEST(Lxconfig, HelpVersionAndUnknownOptions) {
    struct Case {
        const char* arguments;
        int code;
        const char* begins;
    };
    const Case cases[] = {
        {"--help", 0, "Usage: lxconfig [-C DIR] [/L]\n"},
        {"-C /nonexistent/directory", 2,
         "lxconfig: cannot work in '/nonexistent/directory': not a directory\n"},
        {"-C", 2, "lxconfig: option '-C' needs a directory\n"},
        {"--version", 0, "lxconfig "},
        {"--colour", 2, "lxconfig: unknown option '--colour'\n"},
    };
    for (const Case& c : cases) {
        std::string command = std::string(LXCONFIG_PATH) + " " + c.arguments + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char text[1024] = {};
        size_t length = fread(text, 1, sizeof text - 1, pipe);
        int status = pclose(pipe);
        EXPECT_EQ(WEXITSTATUS(status), c.code) << c.arguments;
        EXPECT_EQ(std::string(text, length).rfind(c.begins, 0), 0u) << c.arguments << ": " << text;
    }
}

}  // namespace
}  // namespace terminal::testing
