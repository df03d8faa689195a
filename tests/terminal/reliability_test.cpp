// lxconfig attacked from outside, in a pseudo-terminal: every signal whose
// default action ends a process, floods of pasted input, and terminals that
// cannot show a screen.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "harness/temporary_directory.h"
#include "pty_session.h"

namespace terminal::testing {
namespace {

const char* const DIALOG = "Running LXCONFIG for first time.";
const char* const MENU = "Configuration options";
// Answers of a terminal with the kitty keyboard protocol: the program pushes
// its flags and must pop them on the way out.
const char* const KITTY_ANSWERS = "\x1b[?0u\x1b[?62;22c";
const char* const KITTY_PUSH = "\x1b[>31u";
const char* const KITTY_POP = "\x1b[<u";

struct TemporaryDirectory : harness::TemporaryDirectory {
    TemporaryDirectory() : harness::TemporaryDirectory("lxconfig-faults") {}
};

struct ProgramRun {
    explicit ProgramRun(std::vector<std::string> environment = {}, std::vector<int> ignored = {})
        : session(options(std::move(environment), std::move(ignored))) {}
    PtyOptions options(std::vector<std::string> environment, std::vector<int> ignored) {
        PtyOptions o;
        o.argv = {LXCONFIG_PATH};
        o.environment = std::move(environment);
        o.directory = directory.path.string();
        o.ignored_signals = std::move(ignored);
        return o;
    }
    bool output_has(const std::string& bytes) const {
        return session.output().find(bytes) != std::string::npos;
    }
    // Modes, alternate screen, cursor, keypad and keyboard protocol: each
    // undone after the last time it was set.
    std::string not_given_back() const {
        const std::string& out = session.output();
        const size_t entered = out.rfind("\x1b[?1049h");
        if (entered == std::string::npos) return "the alternate screen was never entered";
        auto after = [&](const char* bytes, size_t from) {
            size_t at = out.rfind(bytes);
            return at != std::string::npos && at > from;
        };
        if (!after("\x1b[?1049l", entered)) return "still on the alternate screen";
        if (!after("\x1b[?25h", entered)) return "the cursor stays hidden";
        if (!after("\x1b>", entered)) return "the keypad stays in application mode";
        const size_t pushed = out.rfind(KITTY_PUSH);
        if (pushed != std::string::npos && !after(KITTY_POP, pushed))
            return "the keyboard protocol's flags stay pushed";
        if (!same_modes(session.modes_now(), session.modes_at_start()))
            return "the terminal's modes are not given back";
        return "";
    }
    TemporaryDirectory directory;
    PtySession session;
};

// The return code a shell reports: 128 + n for a process that signal n ended.
int shell_status(std::optional<int> status) {
    if (!status) return -1;
    if (WIFEXITED(*status)) return WEXITSTATUS(*status);
    if (WIFSIGNALED(*status)) return 128 + WTERMSIG(*status);
    return -1;
}

// Whether signal n ends a process whose every signal has its default action,
// found out by sending it to one: the child holds all signals blocked while n
// is sent, then unblocks them, which delivers n before it could exit.
bool ends_a_process_by_default(int n) {
    int ready[2], sent[2];
    if (pipe(ready) != 0 || pipe(sent) != 0) throw std::runtime_error("pipe");
    pid_t child = fork();
    if (child == 0) {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_SETMASK, &all, nullptr);
        for (int m = 1; m <= SIGRTMAX; ++m)
            ::signal(m, SIG_DFL);
        char byte = 0;
        if (write(ready[1], &byte, 1) != 1 || read(sent[0], &byte, 1) != 1) _exit(2);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        _exit(0);
    }
    char byte = 0;
    bool ok = read(ready[0], &byte, 1) == 1;
    kill(child, n);
    ok = ok && write(sent[1], &byte, 1) == 1;
    int status = 0;
    waitpid(child, &status, WUNTRACED);
    if (WIFSTOPPED(status)) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        status = 0;
    }
    for (int fd : {ready[0], ready[1], sent[0], sent[1]})
        close(fd);
    if (!ok) throw std::runtime_error("the probe child did not answer");
    return WIFSIGNALED(status) && WTERMSIG(status) == n;
}

// Ignored on purpose, so that the call that raised them fails instead:
// writing to a terminal that went away, writing past the file-size limit.
bool ignored_by_design(int n) {
    return n == SIGPIPE || n == SIGXFSZ;
}
// The C library keeps these two for its threads and lets no program handle them.
bool reserved_by_libc(int n) {
    return n == 32 || n == 33;
}

TEST(EverySignal, ThatEndsAProcessEndsTheRunWith128PlusNAndGivesTheTerminalBack) {
    int covered = 0;
    std::string names;
    for (int n = 1; n <= SIGRTMAX; ++n) {
        if (!ends_a_process_by_default(n) || n == SIGKILL || reserved_by_libc(n)) continue;
        ProgramRun run;
        ASSERT_TRUE(run.session.wait_for(
            [&] { return run.output_has("\x1b[?u") && run.output_has("\x1b[c"); }, 5000));
        run.session.send(KITTY_ANSWERS);
        ASSERT_TRUE(run.session.wait_for([&] { return run.output_has(KITTY_PUSH); }, 5000)) << n;
        ASSERT_TRUE(run.session.wait_for_text(DIALOG)) << n;
        run.session.signal(n);
        if (ignored_by_design(n)) {
            // Still there and answering: Enter makes the file and shows the menu.
            run.session.send("\x1b[13u");
            EXPECT_TRUE(run.session.wait_for_text(MENU)) << strsignal(n);
            run.session.signal(SIGTERM);
            EXPECT_EQ(shell_status(run.session.wait_exit()), 128 + SIGTERM) << strsignal(n);
        } else {
            EXPECT_EQ(shell_status(run.session.wait_exit()), 128 + n) << strsignal(n);
        }
        EXPECT_EQ(run.not_given_back(), "") << strsignal(n);
        ++covered;
        names += std::to_string(n) + " ";
    }
    // The standard ones that end a process, and the real-time signals 34 to 64.
    EXPECT_GE(covered, 50) << names;
    std::printf("signals covered (%d): %s\n", covered, names.c_str());
}

TEST(EverySignal, OneIgnoredWhenTheProgramStartedStaysIgnored) {
    ProgramRun run({}, {SIGHUP, SIGUSR1});
    ASSERT_TRUE(run.session.wait_for_text(DIALOG));
    run.session.signal(SIGHUP);
    run.session.signal(SIGUSR1);
    run.session.send("\r");
    ASSERT_TRUE(run.session.wait_for_text(MENU));
    run.session.signal(SIGUSR2);
    EXPECT_EQ(shell_status(run.session.wait_exit()), 128 + SIGUSR2);
    EXPECT_EQ(run.not_given_back(), "");
}

// ---- floods ----------------------------------------------------------------------

// Printable text without a line end: a paste of one long line.
std::string pasted_text(size_t size) {
    const std::string words = "Lorem ipsum dolor sit amet, consectetur 0123456789 (adipiscing) ~ ";
    std::string text;
    text.reserve(size);
    while (text.size() < size)
        text += words;
    text.resize(size);
    return text;
}

struct FloodCase {
    const char* name;
    const char* keys_to_page;  // from the main menu
    const char* page_text;
    bool bracketed;
};

// 1 MiB pasted into a page; then the program must be waiting for keys again
// within a second and answer Esc at once.
TEST(Floods, APasteOfAMebibyteLeavesTheProgramAnsweringWithinASecond) {
    constexpr size_t SIZE = 1 << 20;
    constexpr int64_t TONE_NS = 300'000'000;
    const FloodCase cases[] = {
        {"directory field, plain", "\x1b[B\x1b[B\x1b[B\x1b[B\r", "Dictionary Disk & Directory",
         false},
        {"directory field, bracketed", "\x1b[B\x1b[B\x1b[B\x1b[B\r", "Dictionary Disk & Directory",
         true},
        {"hot-key page, plain", "\x1b[B\x1b[B\r", "Primary (starting) Hot Keys", false},
        {"hot-key page, bracketed", "\x1b[B\x1b[B\r", "Primary (starting) Hot Keys", true},
    };
    for (const FloodCase& c : cases) {
        ProgramRun run;
        ASSERT_TRUE(run.session.wait_for_text(DIALOG)) << c.name;
        run.session.send("\r");
        ASSERT_TRUE(run.session.wait_for_text(MENU)) << c.name;
        run.session.send(c.keys_to_page);
        ASSERT_TRUE(run.session.wait_for_text(c.page_text)) << c.name;
        std::string paste = pasted_text(SIZE);
        if (c.bracketed) paste = "\x1b[200~" + paste + "\x1b[201~";
        const int64_t start_ns = now_ns();
        ASSERT_TRUE(run.session.send_all(paste, 60000)) << c.name << ": the paste was not taken";
        const int64_t pasted_ns = run.session.last_send_ns();
        // Quiet for longer than a tone: the program waits for a key.  Its
        // last sign was at most a tone's start.
        const int64_t last_output_ns = run.session.settle(400);
        const int64_t waiting_after_ms =
            (std::max(last_output_ns + TONE_NS, pasted_ns) - pasted_ns) / 1000000;
        EXPECT_LT(waiting_after_ms, 1000) << c.name;
        const int64_t esc_ns = now_ns();
        run.session.send("\x1b");
        EXPECT_TRUE(run.session.wait_for(
            [&] { return run.session.screen().text().find(c.page_text) == std::string::npos; },
            1000))
            << c.name << ": Esc did not close the page\n"
            << run.session.screen().text();
        const int64_t answered_ms = (now_ns() - esc_ns) / 1000000;
        EXPECT_TRUE(run.session.screen().text().find(MENU) != std::string::npos) << c.name;
        std::printf(
            "%s: 1 MiB taken in %lld ms, waiting for keys %lld ms later, Esc answered in "
            "%lld ms, %d tones\n",
            c.name, static_cast<long long>((pasted_ns - start_ns) / 1000000),
            static_cast<long long>(waiting_after_ms), static_cast<long long>(answered_ms),
            run.session.screen().bells());
        run.session.signal(SIGTERM);
        EXPECT_EQ(shell_status(run.session.wait_exit()), 128 + SIGTERM) << c.name;
    }
}

// ---- terminals that cannot show a screen --------------------------------------------

TEST(TerminalType, OneThatCannotPlaceTheCursorIsToldSoWithCode2) {
    TemporaryDirectory terminfo;
    // The dumb terminal's entry under a name of its own: found by what it
    // can do, not by its name.
    std::filesystem::create_directories(terminfo.path / "g");
    std::filesystem::copy_file("/lib/terminfo/d/dumb", terminfo.path / "g" / "glass");
    const struct {
        std::vector<std::string> environment;
        const char* message;
    } cases[] = {
        {{"TERM=dumb"}, "lxconfig: this terminal (TERM=dumb) cannot place the cursor"},
        {{"TERM=glass", "TERMINFO=" + terminfo.path.string()},
         "lxconfig: this terminal (TERM=glass) cannot place the cursor"},
        {{"TERM="}, "lxconfig: TERM is not set"},
    };
    for (const auto& c : cases) {
        ProgramRun run(c.environment);
        EXPECT_EQ(shell_status(run.session.wait_exit()), 2) << c.message;
        const std::string& out = run.session.output();
        EXPECT_EQ(out.rfind(c.message, 0), 0u) << out;
        EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
        EXPECT_TRUE(same_modes(run.session.modes_now(), run.session.modes_at_start()));
    }
}

}  // namespace
}  // namespace terminal::testing
