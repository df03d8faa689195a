// What lxconfig sends to a terminal, side by side with dialog and whiptail,
// each run in a pseudo-terminal of its own in this one process: a terminal
// that offers neither synchronized output nor truecolor and answers no query
// (TERM=xterm-256color).  Byte counts are exact and asserted; times are
// printed only.  Given lxconfig built both ways, with the C++ runtime linked
// in and with it a shared library (one of them the lxconfig measured), it
// also prints what loading the shared runtime costs at each start.
//
// Usage: terminal_bench path/to/lxconfig [--linked-in PATH --shared PATH]
#include <spawn.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pty_session.h"
#include "terminal/renderer.h"

namespace {

using terminal::ColorMode;
using terminal::Style;
using terminal::testing::now_ns;
using terminal::testing::PtyOptions;
using terminal::testing::PtySession;
using terminal::testing::VtermScreen;

constexpr int QUIET_MS = 250;  // a screen is drawn when nothing more has come for this long
constexpr int RUNS = 11;       // start-up times: the median of this many, taken in turns
constexpr int VERSION_RUNS = 51;

std::filesystem::path bench_directory;

struct Cell {
    uint32_t character;
    int foreground;  // 0-15 as the terminal numbers them, -1 default
    int background;
    bool operator==(const Cell&) const = default;
};
using Cells = std::vector<Cell>;

int color_index(const VTermColor& color) {
    if (VTERM_COLOR_IS_DEFAULT_FG(&color) || VTERM_COLOR_IS_DEFAULT_BG(&color)) return -1;
    return VTERM_COLOR_IS_INDEXED(&color) ? color.indexed.idx : -2;
}

Cells cells(const VtermScreen& screen) {
    Cells all;
    for (int r = 0; r < pc::TEXT_ROWS; ++r) {
        for (int c = 0; c < pc::TEXT_COLUMNS; ++c) {
            VTermScreenCell cell = screen.cell(r, c);
            uint32_t character = cell.chars[0] == 0 ? ' ' : cell.chars[0];
            all.push_back({character, color_index(cell.fg), color_index(cell.bg)});
        }
    }
    return all;
}

size_t utf8_length(uint32_t c) {
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// A terminal colour number as the PC numbers it.
int8_t pc_color(int terminal_color) {
    return terminal_color < 0 ? -1
                              : static_cast<int8_t>(terminal::ansi_color_number(terminal_color));
}

std::string cursor_position(int row, int column) {
    return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

// The bytes a careful renderer cannot do without for `changed` cells: each
// cell's glyph, one absolute cursor move to the start of each run of changed
// cells, and a colour change wherever the colours of the next written cell
// differ (the shortest sequence that does it; a blank's foreground counts as
// that of the text after it).
size_t ideal_bytes(const Cells& after, const std::vector<bool>& changed) {
    size_t bytes = 0;
    Style pen;
    bool pen_known = false;
    int next = -1;  // where the cursor stands after the last write
    int size = static_cast<int>(after.size());
    for (int i = 0; i < size; ++i) {
        if (!changed[i]) continue;
        if (i != next) bytes += cursor_position(i / 80, i % 80).size();
        Style want{.foreground = pc_color(after[i].foreground),
                   .background = pc_color(after[i].background)};
        if (after[i].character == ' ') {
            int j = i;
            while (j < size && changed[j] && after[j].character == ' ' &&
                   after[j].background == after[i].background && j / 80 == i / 80) {
                ++j;
            }
            bool text_follows = j < size && changed[j] && j / 80 == i / 80 &&
                                after[j].background == after[i].background;
            if (text_follows) {
                want.foreground = pc_color(after[j].foreground);
            } else if (pen_known) {
                want.foreground = pen.foreground;
            }
        }
        bytes += terminal::sgr_change(pen, pen_known, want, ColorMode::ansi16).size();
        pen = want;
        pen_known = true;
        bytes += utf8_length(after[i].character);
        next = i + 1;
    }
    return bytes;
}

// A first screen needs a clear and then every cell that the cleared screen
// does not show already: blanks in the background the clear was made in
// (the terminal's own, or any colour where the clear takes the pen's).
size_t first_screen_ideal(const VtermScreen& screen) {
    Cells shown = cells(screen);
    size_t best = SIZE_MAX;
    for (int background = -1; background < 16; ++background) {
        std::vector<bool> needed(shown.size());
        for (size_t i = 0; i < shown.size(); ++i) {
            needed[i] = !(shown[i].character == ' ' && shown[i].background == background);
        }
        Style pen{.background = pc_color(background)};
        size_t clear = terminal::sgr_change(Style{}, false, pen, ColorMode::ansi16).size() +
                       std::string("\x1b[H\x1b[2J").size();
        best = std::min(best, clear + ideal_bytes(shown, needed));
    }
    return best;
}

struct Change {
    size_t bytes = 0;
    size_t cells = 0;       // cells that look different
    size_t widest_row = 0;  // the most changed cells of one row (a bar's width)
    size_t ideal = 0;       // with cursor moves
    int64_t first_byte_ns = 0;
};

Change measure(PtySession& session, const std::string& keys) {
    Cells before = cells(session.screen());
    size_t start = session.output().size();
    session.send(keys);
    // The first byte may be long in coming (an Escape delay), the rest follows at once.
    session.wait_for([&] { return session.output().size() > start; }, 3000);
    session.settle(QUIET_MS);
    Change change;
    change.bytes = session.output().size() - start;
    change.first_byte_ns = session.first_byte_after_send_ns() - session.last_send_ns();
    Cells after = cells(session.screen());
    std::vector<bool> changed(after.size());
    std::map<int, size_t> per_row;
    for (size_t i = 0; i < after.size(); ++i) {
        changed[i] = !(before[i] == after[i]);
        if (changed[i]) ++per_row[static_cast<int>(i / 80)];
        change.cells += changed[i];
    }
    for (const auto& [row, count] : per_row)
        change.widest_row = std::max(change.widest_row, count);
    change.ideal = ideal_bytes(after, changed);
    return change;
}

PtyOptions options(std::vector<std::string> argv) {
    PtyOptions o;
    o.argv = std::move(argv);
    o.directory = bench_directory.string();
    return o;
}

bool installed(const char* path) {
    return access(path, X_OK) == 0;
}

double ms(int64_t ns) {
    return static_cast<double>(ns) / 1e6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The keys of a program's menu: ncurses and newt switch the cursor keys to
// application mode.
std::string down_key(const PtySession& session) {
    return session.output().find("\x1b[?1h") != std::string::npos ? "\x1bOB" : "\x1b[B";
}

struct Column {
    std::optional<double> start_ms;
    std::optional<size_t> first_bytes, first_ideal;
    std::optional<size_t> first_frame_bytes;  // lxconfig's, without its modes and queries
    std::optional<Change> bar;
    std::optional<size_t> typed_bytes;
    std::optional<double> escape_ms, escape_kitty_ms;
    std::optional<double> exit_ms;     // from the Esc that ends the program to its end
    std::optional<size_t> exit_bytes;  // what it writes from that Esc on
};

// Esc ends the program: its first answer, then the whole way to the end of
// the process, and every byte it writes meanwhile.
void measure_exit(PtySession& session, Column& column, const std::string& escape) {
    size_t start = session.output().size();
    session.send(escape);
    int64_t sent = session.last_send_ns();
    if (!session.wait_exit(5000)) return;
    column.exit_ms = ms(now_ns() - sent);
    column.exit_bytes = session.output().size() - start;
    column.escape_ms = ms(session.first_byte_after_send_ns() - sent);
}

// ---- lxconfig ----------------------------------------------------------------------

// lxconfig's first frame alone: what follows its modes and queries.
size_t lxconfig_frame_bytes(const std::string& out) {
    size_t queries_end = out.find("\x1b[c");
    return queries_end == std::string::npos ? out.size() : out.size() - (queries_end + 3);
}

Column run_lxconfig(const std::string& lxconfig) {
    Column column;
    // A saved LEXIMOR.CFG first, so that every run starts in the main menu.
    {
        PtySession session(options({lxconfig}));
        session.wait_for_text("Running LXCONFIG");
        session.send("\r");
        session.wait_for_text("Configuration options");
        session.send("\x1b[A\x1b[A\r");  // up twice wraps to "Save, then exit"
        session.wait_exit();
    }
    {
        PtySession session(options({lxconfig}));
        session.wait_for_text("Configuration options");
        session.settle(QUIET_MS);
        // Everything up to the first screen, set-up included, as for the others.
        column.first_bytes = session.output().size();
        column.first_frame_bytes = lxconfig_frame_bytes(session.output());
        column.first_ideal = first_screen_ideal(session.screen());
        column.bar = measure(session, "\x1b[B");
        for (int i = 0; i < 3; ++i)
            measure(session, "\x1b[B");
        measure(session, "\r");  // the directory page
        column.typed_bytes = measure(session, "C").bytes;
        measure(session, "\x1b");  // back to the main menu
        measure_exit(session, column, "\x1b");
    }
    // A terminal that speaks the kitty keyboard protocol: Escape comes as CSI 27 u.
    {
        PtySession session(options({lxconfig}));
        session.wait_for([&] { return session.output().find("\x1b[c") != std::string::npos; },
                         5000);
        session.send("\x1b[?0u\x1b[?62;22c");
        session.wait_for([&] { return session.output().find("\x1b[>31u") != std::string::npos; },
                         5000);
        session.wait_for_text("Configuration options");
        session.settle(QUIET_MS);
        Change escape = measure(session, "\x1b[27u");
        column.escape_kitty_ms = ms(escape.first_byte_ns);
        session.wait_exit();
    }
    return column;
}

// ---- dialog and whiptail -------------------------------------------------------------

const std::vector<std::string> MENU_ITEMS = {"1", "Choose colors",        "2", "Word Processor",
                                             "3", "Primary hot keys",     "4", "Alternate hot keys",
                                             "5", "Dictionary Directory", "6", "Save, then exit",
                                             "7", "Quit, (do not save)"};

// From the start of the process to the last byte of its first screen.
double startup_ms(const std::vector<std::string>& argv, const std::string& text) {
    PtySession session(options(argv));
    session.wait_for_text(text);
    return ms(session.settle(QUIET_MS) - session.started_ns());
}

std::vector<std::string> menu_command(const char* program) {
    std::vector<std::string> menu = {program, "--menu", "Configuration options", "15", "40", "7"};
    menu.insert(menu.end(), MENU_ITEMS.begin(), MENU_ITEMS.end());
    return menu;
}

Column run_other(const char* program) {
    Column column;
    if (!installed(program)) return column;
    std::vector<std::string> menu = menu_command(program);
    {
        PtySession session(options(menu));
        session.wait_for_text("Choose colors");
        session.settle(QUIET_MS);
        column.first_bytes = session.output().size();
        column.first_ideal = first_screen_ideal(session.screen());
        column.bar = measure(session, down_key(session));
        measure_exit(session, column, "\x1b");
    }
    {
        PtySession session(
            options({program, "--inputbox", "Enter Dictionary Directory:", "8", "40"}));
        session.wait_for_text("Enter Dictionary Directory:");
        session.settle(QUIET_MS);
        column.typed_bytes = measure(session, "C").bytes;
    }
    return column;
}

// From the start of `program --version` to its end: loading and linking the
// program and its libraries, and little else.
double version_run_ms(const std::string& program) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--version"), nullptr};
    char* envp[] = {nullptr};
    int64_t start = now_ns();
    pid_t pid = 0;
    int status = 0;
    bool ran = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp) == 0 &&
               waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    int64_t end = now_ns();
    posix_spawn_file_actions_destroy(&actions);
    if (!ran) throw std::runtime_error(program + " --version failed");
    return ms(end - start);
}

// The same program with the C++ runtime linked in and with it shared; `built`
// is the one this build installs.
void compare_runtimes(const std::string& linked_in, const std::string& shared,
                      const std::string& built) {
    std::vector<double> version[2], first_screen[2];
    const std::string* programs[2] = {&shared, &linked_in};
    for (int run = 0; run < VERSION_RUNS; ++run) {
        for (int i = 0; i < 2; ++i)
            version[i].push_back(version_run_ms(*programs[i]));
    }
    for (int run = 0; run < RUNS; ++run) {
        for (int i = 0; i < 2; ++i)
            first_screen[i].push_back(startup_ms({*programs[i]}, "Configuration options"));
    }
    std::printf("\nThe C++ runtime: a shared library, or linked into lxconfig (this build: %s).\n",
                built == shared ? "shared" : "linked in");
    std::printf("%-40s %10s %10s\n", "", "shared", "linked in");
    std::printf("%-40s %10ju %10ju\n", "file, bytes (not stripped)",
                static_cast<uintmax_t>(std::filesystem::file_size(shared)),
                static_cast<uintmax_t>(std::filesystem::file_size(linked_in)));
    std::printf("%-40s %10.2f %10.2f\n", "lxconfig --version, start to end, ms", median(version[0]),
                median(version[1]));
    std::printf("%-40s %10.1f %10.1f\n", "start to first screen, ms (median)",
                median(first_screen[0]), median(first_screen[1]));
}

template <typename T>
std::string cell(const std::optional<T>& value, const char* format) {
    if (!value) return "n/a";
    char text[32];
    std::snprintf(text, sizeof text, format, *value);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const bool both_runtimes =
        argc == 6 && std::string(argv[2]) == "--linked-in" && std::string(argv[4]) == "--shared";
    if (argc != 2 && !both_runtimes) {
        std::fprintf(stderr,
                     "usage: terminal_bench path/to/lxconfig [--linked-in PATH --shared PATH]\n");
        return 2;
    }
    char pattern[] = "/tmp/lxconfig-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 2;
    bench_directory = pattern;

    std::string lxconfig = std::filesystem::absolute(argv[1]).string();
    Column ours = run_lxconfig(lxconfig);
    Column dialog = run_other("/usr/bin/dialog");
    Column whiptail = run_other("/usr/bin/whiptail");
    // Start-up times in turns, so that the machine's ups and downs fall on all alike.
    std::vector<double> our_starts, dialog_starts, whiptail_starts;
    for (int run = 0; run < RUNS; ++run) {
        our_starts.push_back(startup_ms({lxconfig}, "Configuration options"));
        if (dialog.first_bytes)
            dialog_starts.push_back(startup_ms(menu_command("/usr/bin/dialog"), "Choose colors"));
        if (whiptail.first_bytes) {
            whiptail_starts.push_back(
                startup_ms(menu_command("/usr/bin/whiptail"), "Choose colors"));
        }
    }
    ours.start_ms = median(our_starts);
    if (!dialog_starts.empty()) dialog.start_ms = median(dialog_starts);
    if (!whiptail_starts.empty()) whiptail.start_ms = median(whiptail_starts);

    auto bar = [](const Column& c, auto field) -> std::optional<size_t> {
        if (!c.bar) return std::nullopt;
        return field(*c.bar);
    };
    auto bar_bytes = [](const Change& c) { return c.bytes; };
    auto bar_width = [](const Change& c) { return c.widest_row; };
    auto bar_ideal = [](const Change& c) { return c.ideal; };

    std::printf("A plain terminal: TERM=xterm-256color, 16 colours, no answers to queries.\n");
    std::printf("%-40s %10s %10s %10s\n", "", "lxconfig", "dialog", "whiptail");
    auto row = [](const char* what, const std::string& a, const std::string& b,
                  const std::string& c) {
        std::printf("%-40s %10s %10s %10s\n", what, a.c_str(), b.c_str(), c.c_str());
    };
    row("first screen with set-up, bytes", cell(ours.first_bytes, "%zu"),
        cell(dialog.first_bytes, "%zu"), cell(whiptail.first_bytes, "%zu"));
    row("  the frame alone, bytes", cell(ours.first_frame_bytes, "%zu"), "n/a", "n/a");
    row("  ideal for its cells, bytes", cell(ours.first_ideal, "%zu"),
        cell(dialog.first_ideal, "%zu"), cell(whiptail.first_ideal, "%zu"));
    row("start to first screen, ms (median)", cell(ours.start_ms, "%.1f"),
        cell(dialog.start_ms, "%.1f"), cell(whiptail.start_ms, "%.1f"));
    row("menu bar down one row, bytes", cell(bar(ours, bar_bytes), "%zu"),
        cell(bar(dialog, bar_bytes), "%zu"), cell(bar(whiptail, bar_bytes), "%zu"));
    row("  bar width, cells", cell(bar(ours, bar_width), "%zu"),
        cell(bar(dialog, bar_width), "%zu"), cell(bar(whiptail, bar_width), "%zu"));
    row("  ideal (moves, colours, cells), bytes", cell(bar(ours, bar_ideal), "%zu"),
        cell(bar(dialog, bar_ideal), "%zu"), cell(bar(whiptail, bar_ideal), "%zu"));
    row("typing one character, bytes", cell(ours.typed_bytes, "%zu"),
        cell(dialog.typed_bytes, "%zu"), cell(whiptail.typed_bytes, "%zu"));
    row("Esc answered, ms", cell(ours.escape_ms, "%.1f"), cell(dialog.escape_ms, "%.1f"),
        cell(whiptail.escape_ms, "%.1f"));
    row("Esc answered, kitty protocol, ms", cell(ours.escape_kitty_ms, "%.1f"), "n/a", "n/a");
    row("Esc to the end of the process, ms", cell(ours.exit_ms, "%.1f"),
        cell(dialog.exit_ms, "%.1f"), cell(whiptail.exit_ms, "%.1f"));
    row("  bytes from Esc to the end", cell(ours.exit_bytes, "%zu"), cell(dialog.exit_bytes, "%zu"),
        cell(whiptail.exit_bytes, "%zu"));

    int failures = 0;
    auto require = [&](bool holds, const char* what) {
        if (!holds) {
            std::printf("FAILED: %s\n", what);
            ++failures;
        }
    };
    require(ours.bar && ours.bar->bytes <= 84, "the bar moves one row in at most 84 bytes");
    require(ours.typed_bytes == 1u, "a character typed in the directory field is 1 byte");
    require(ours.exit_bytes && *ours.exit_bytes <= 64, "the exit writes at most 64 bytes");
    require(ours.first_frame_bytes && ours.first_ideal &&
                *ours.first_frame_bytes * 10 <= *ours.first_ideal * 11,
            "the first screen is within 10 % of the least bytes its cells need");
    for (const auto& [peer, name] :
         {std::pair{&dialog, "dialog"}, std::pair{&whiptail, "whiptail"}}) {
        if (peer->start_ms && ours.start_ms) {
            std::printf("start-up: lxconfig %s than %s --menu\n",
                        *ours.start_ms < *peer->start_ms ? "faster" : "SLOWER", name);
        }
    }
    if (both_runtimes) {
        compare_runtimes(std::filesystem::absolute(argv[3]).string(),
                         std::filesystem::absolute(argv[5]).string(), lxconfig);
    }
    std::filesystem::remove_all(bench_directory);
    return failures == 0 ? 0 : 1;
}
