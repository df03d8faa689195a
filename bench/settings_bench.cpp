// The settings commands beside git config and crudini (where installed):
// each command a process of its own, the tools taken in turns so that the
// machine's ups and downs fall on all alike, medians compared as ratios
// within this one run.  Nothing here is timed against a limit: only the
// commands' answers are checked.  The save's two fsyncs (the new file's and
// its folder's), which git config does not make, are measured in lxconfig's
// own run (fsync_switch.cpp) and printed beside.
//
// Usage: settings_bench path/to/lxconfig [path/to/fsync_switch.so]
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Must stay at least 1, since median needs a value. Being odd, it gives a true middle, index 25 of
// the 51 sorted times. The last turn, 50, is even, so the set row leaves style B behind, and the
// check after the rows works that out from RUNS - 1.
constexpr int RUNS = 51;          // each command, in turns
// Turns 0, 5, 10 and so on to 50 make 11 runs. An odd step keeps both parities among those turns,
// so crudini's set still alternates between B and C; with an even step it would write B each time
// and stop being a change.
constexpr int CRUDINI_EVERY = 5;  // crudini (Python) in one turn out of five
constexpr int FOLDERS = 1000;     // one call each

// A steady clock is not moved by changes to the system time; only the difference of two readings
// means anything.
int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double ms(int64_t ns) {
    return static_cast<double>(ns) / 1e6;
}

// Takes a copy, so that sorting leaves the caller's times in their order. The list must not be
// empty; an even count would give the upper of the two middle values.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

using Command = std::vector<std::string>;

// Runs `command` with only `environment` (empty for every tool alike), its
// standard output into `output` (or /dev/null); the time from its start to
// its end.
int64_t run(const Command& command, std::string* output = nullptr,
            const std::vector<std::string>& environment = {}) {
    // A writable array, because mkstemp replaces the X's in place, and the finished name is needed
    // again for unlink.
    char path[] = "/tmp/lxconfig-bench-out-XXXXXX";
    int out = -1;
    if (output != nullptr) {
        out = mkstemp(path);
        if (out < 0) throw std::runtime_error("mkstemp failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out >= 0) {
        // A file rather than a pipe takes the output, so a command with much to say cannot block
        // while this process only waits for it.
        posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    // These pointers borrow the strings of the caller's command, which outlive the child's start;
    // the casts only meet posix_spawn's signature.
    std::vector<char*> argv;
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& variable : environment)
        envp.push_back(const_cast<char*>(variable.c_str()));
    // With no variables given, this null is the whole list and the child starts with an empty
    // environment, not with a copy of this process's.
    envp.push_back(nullptr);
    // The clock starts once the file, the actions and both lists are ready, so only spawning,
    // running and waiting are timed.
    const int64_t start = now_ns();
    pid_t pid = 0;
    int status = 0;
    // posix_spawn does no PATH search, so the first word must be a path. It returns 0 on success,
    // and only then is there a child to wait for.
    const bool ran = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0 &&
                     waitpid(pid, &status, 0) == pid;
    const int64_t end = now_ns();
    posix_spawn_file_actions_destroy(&actions);
    // Done before the failure check below, so that the temporary file is closed and removed even
    // when the command failed.
    if (out >= 0) {
        output->clear();
        char buffer[4096];
        ssize_t got = 0;
        // The child's standard output shares this descriptor's file offset, which now stands at
        // the end of what was written; without the seek the read would find nothing.
        lseek(out, 0, SEEK_SET);
        while ((got = read(out, buffer, sizeof buffer)) > 0)
            output->append(buffer, static_cast<size_t>(got));
        close(out);
        unlink(path);
    }
    // A death by signal counts as a failure just as a non-zero exit does. The message uses
    // command[1], so a command needs at least two words.
    if (!ran || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(command[0] + " " + command[1] + " ... failed");
    return end - start;
}

// Compares the whole output, the final newline included. A command that exits non-zero has already
// thrown in run.
void expect_output(const Command& command, const std::string& expected) {
    std::string output;
    run(command, &output);
    if (output != expected) {
        throw std::runtime_error(command[0] + " printed '" + output + "', not '" + expected + "'");
    }
}

bool installed(const char* path) {
    return access(path, X_OK) == 0;
}

void write_file(const fs::path& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) throw std::runtime_error("cannot write " + path.string());
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

// The same command for each tool: lxconfig, git config, crudini.
struct Row {
    const char* what;
    // The command of a tool in turn `run` (a set alternates its value).
    std::function<Command(int run)> tools[3];
};

// Indexed as Row::tools is; a tool that had no runs stays empty and is printed as n/a.
struct Medians {
    std::optional<double> of[3];
};

// Every tool's command in turns, RUNS times.
Medians measure(const Row& row) {
    std::vector<double> times[3];
    for (int turn = 0; turn < RUNS; ++turn) {
        for (int tool = 0; tool < 3; ++tool) {
            // An empty function marks a tool that is not installed; calling it would throw.
            if (!row.tools[tool]) continue;
            if (tool == 2 && turn % CRUDINI_EVERY != 0) continue;
            times[tool].push_back(ms(run(row.tools[tool](turn))));
        }
    }
    Medians medians;
    for (int tool = 0; tool < 3; ++tool) {
        // Keeps the empty list of an absent tool away from median.
        if (!times[tool].empty()) medians.of[tool] = median(times[tool]);
    }
    return medians;
}

// lxconfig's set with its fsyncs and with them skipped, in turns, the same
// library preloaded into both: the difference of the medians is what the
// save's two fsyncs (the new file's and its folder's) cost.
double fsync_cost_ms(const std::string& lxconfig, const std::string& folder,
                     const std::string& fsync_switch) {
    // Index 0 holds the runs that do fsync, index 1 those that skip it.
    std::vector<double> times[2];
    for (int turn = 0; turn < RUNS; ++turn) {
        for (int skipped = 0; skipped < 2; ++skipped) {
            std::vector<std::string> environment = {"LD_PRELOAD=" + fsync_switch};
            if (skipped) environment.push_back("LX_BENCH_SKIP_FSYNC=1");
            const std::string style = turn % 2 == 0 ? "B" : "C";
            times[skipped].push_back(ms(run(
                {lxconfig, "-C", folder, "--set", "color-style=" + style}, nullptr, environment)));
        }
    }
    // Noise can make the skipping runs the slower ones: medians of 2.10 and 2.15 ms give 0, not
    // -0.05.
    return std::max(0.0, median(times[0]) - median(times[1]));
}

// The format must hold exactly one conversion for a double: 1.234 with "%.2f" gives "1.23".
std::string cell(std::optional<double> value, const char* format) {
    if (!value) return "n/a";
    char text[32];
    std::snprintf(text, sizeof text, format, *value);
    return text;
}

// Empty when either time is missing or the divisor is not positive, so that n/a passes through to
// the table. 2 ms against 4 ms gives 0.5.
std::optional<double> ratio(std::optional<double> ours, std::optional<double> theirs) {
    if (!ours || !theirs || *theirs <= 0) return std::nullopt;
    return *ours / *theirs;
}

void print_row(const char* what, const std::string& ours, const std::string& git,
               const std::string& git_ratio, const std::string& crudini,
               const std::string& crudini_ratio) {
    std::printf("%-44s %9s %9s %6s %9s %6s\n", what, ours.c_str(), git.c_str(), git_ratio.c_str(),
                crudini.c_str(), crudini_ratio.c_str());
}

// The ratio to crudini gets a third decimal because it can be very small: 0.014 would show only as
// 0.01 with two.
void print_medians(const char* what, const Medians& m) {
    print_row(what, cell(m.of[0], "%.2f"), cell(m.of[1], "%.2f"),
              cell(ratio(m.of[0], m.of[1]), "%.2f"), cell(m.of[2], "%.2f"),
              cell(ratio(m.of[0], m.of[2]), "%.3f"));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: settings_bench path/to/lxconfig [path/to/fsync_switch.so]\n");
        return 2;
    }
    const std::string lxconfig = fs::absolute(argv[1]).string();
    // The loader looks for a preloaded name without a slash in its library folders, so the path is
    // made absolute. Empty means that the fsync cost is not measured.
    const std::string fsync_switch = argc == 3 ? fs::absolute(argv[2]).string() : "";
    const char* const git = "/usr/bin/git";
    const char* const crudini = "/usr/bin/crudini";
    if (!installed(git)) {
        std::fprintf(stderr, "settings_bench: git is not installed (scripts/packages)\n");
        return 1;
    }
    const bool with_crudini = installed(crudini);

    char pattern[] = "/tmp/lxconfig-settings-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 2;
    const fs::path root = pattern;
    int failures = 0;
    // The helpers report failure by throwing; catching it here lets the temporary folder be
    // removed on that path too.
    try {
        // One folder of each tool's file, the same directory in each.
        const fs::path lx = root / "lxconfig";
        fs::create_directory(lx);
        const std::string dir = lx.string();
        // The directory is given without a final backslash, yet the check below expects one in
        // lxconfig's answer, so the other two files are written with it.
        run({lxconfig, "-C", dir, "--set", "--create", "directory=C:\\LEXIMOR"});
        const std::string git_file = (root / "git-config").string();
        // Git config reads a backslash as an escape, so the file holds each one doubled and git
        // prints it single; crudini's file below holds them single.
        write_file(git_file, "[main]\n\tdirectory = C:\\\\LEXIMOR\\\\\n\tstyle = A\n");
        const std::string ini_file = (root / "crudini.ini").string();
        write_file(ini_file, "[main]\ndirectory = C:\\LEXIMOR\\\nstyle = A\n");

        // Checked before any timing, so that the tools are known to answer alike from their own
        // files.
        expect_output({lxconfig, "-C", dir, "--get", "directory"}, "C:\\LEXIMOR\\\n");
        expect_output({git, "config", "--file", git_file, "--get", "main.directory"},
                      "C:\\LEXIMOR\\\n");
        if (with_crudini)
            expect_output({crudini, "--get", ini_file, "main", "directory"}, "C:\\LEXIMOR\\\n");

        const auto style = [](int turn) { return turn % 2 == 0 ? std::string("B") : "C"; };
        const auto crudini_or_none = [&](std::function<Command(int)> command) {
            return with_crudini ? command : std::function<Command(int)>{};
        };
        // The order within each row is that of the table's columns. The lambdas hold references to
        // the locals above, so the rows must not outlive this block. The set row stands last,
        // after the rows that only read.
        const Row rows[] = {
            {"one value (--get directory)",
             {[&](int) {
                  return Command{lxconfig, "-C", dir, "--get", "directory"};
              },
              [&](int) {
                  return Command{git, "config", "--file", git_file, "--get", "main.directory"};
              },
              crudini_or_none([&](int) {
                  return Command{crudini, "--get", ini_file, "main", "directory"};
              })}},
            {"all values (--show / --list)",
             {[&](int) {
                  return Command{lxconfig, "-C", dir, "--show"};
              },
              [&](int) {
                  return Command{git, "config", "--file", git_file, "--list"};
              },
              crudini_or_none([&](int) {
                  return Command{crudini, "--get", "--format=lines", ini_file};
              })}},
            {"the file checked (--check / a --get)",
             {[&](int) {
                  return Command{lxconfig, "-C", dir, "--check"};
              },
              [&](int) {
                  return Command{git, "config", "--file", git_file, "--get", "main.directory"};
              },
              crudini_or_none([&](int) {
                  return Command{crudini, "--get", ini_file, "main", "directory"};
              })}},
            {"one value set, a change (--set color-style)",
             {[&](int turn) {
                  return Command{lxconfig, "-C", dir, "--set", "color-style=" + style(turn)};
              },
              [&](int turn) {
                  return Command{git, "config", "--file", git_file, "main.style", style(turn)};
              },
              crudini_or_none([&](int turn) {
                  return Command{crudini, "--set", ini_file, "main", "style", style(turn)};
              })}},
        };

        std::printf(
            "The settings commands beside git config and crudini: medians of %d runs taken in "
            "turns (crudini's of %d), ms; a ratio is lxconfig's time over the other's.\n",
            RUNS, (RUNS + CRUDINI_EVERY - 1) / CRUDINI_EVERY);
        print_row("", "lxconfig", "git", "ratio", "crudini", "ratio");
        std::optional<double> set_ms, git_set_ms;
        for (const Row& row : rows) {
            const Medians medians = measure(row);
            print_medians(row.what, medians);
            // The set row is picked by its position, so this index must follow if the rows are
            // reordered.
            if (&row == &rows[3]) {
                set_ms = medians.of[0];
                git_set_ms = medians.of[1];
            }
        }
        expect_output({lxconfig, "-C", dir, "--get", "color-style"},
                      style(RUNS - 1) == "B" ? "B: black on white\n" : "C: white on black\n");

        // The promise git config does not make, measured in lxconfig's own run.
        std::optional<double> fsyncs;
        if (fsync_switch.empty()) {
            print_row("  the save's two fsyncs", "n/a", "", "", "", "");
        } else {
            fsyncs = fsync_cost_ms(lxconfig, dir, fsync_switch);
            print_row("  the save's two fsyncs", cell(fsyncs, "%.2f"), "", "", "", "");
            // The cost is added to git's median from the table: 3 ms and 4 ms of fsyncs make 7 ms.
            const std::optional<double> git_and_fsyncs =
                git_set_ms ? std::optional(*git_set_ms + *fsyncs) : std::nullopt;
            print_row("  git's set with those two fsyncs added", "", cell(git_and_fsyncs, "%.2f"),
                      cell(ratio(set_ms, git_and_fsyncs), "%.2f"), "", "");
        }

        // Many folders, one call each, the two tools in turns folder by folder.
        // Each set a change: colour style A in every file before.
        std::vector<std::string> folders, git_files;
        // The rows above left another style in this file; it must be A before the copies are made,
        // or setting B later would change nothing.
        run({lxconfig, "-C", dir, "--set", "color-style=A"});
        const std::string cfg = lx.string() + "/LEXIMOR.CFG";
        for (int i = 0; i < FOLDERS; ++i) {
            const fs::path folder = root / ("folder-" + std::to_string(i));
            fs::create_directory(folder);
            fs::copy_file(cfg, folder / "LEXIMOR.CFG");
            write_file(folder / "config", "[main]\n\tdirectory = C:\\\\LEXIMOR\\\\\n\tstyle = A\n");
            folders.push_back(folder.string());
            git_files.push_back((folder / "config").string());
        }
        std::printf(
            "\n%d folders, one call each, in turns: folders a second; the ratio is "
            "lxconfig's time over git's.\n",
            FOLDERS);
        std::printf("%-44s %9s %9s %6s\n", "", "lxconfig", "git", "ratio");
        // Reading goes first, while the files are as they were written; the second pass changes
        // each of them once.
        for (bool set : {false, true}) {
            int64_t total[2] = {0, 0};
            for (int i = 0; i < FOLDERS; ++i) {
                total[0] += set ? run({lxconfig, "-C", folders[i], "--set", "color-style=B"})
                                : run({lxconfig, "-C", folders[i], "--get", "directory"});
                total[1] +=
                    set ? run({git, "config", "--file", git_files[i], "main.style", "B"})
                        : run({git, "config", "--file", git_files[i], "--get", "main.directory"});
            }
            // A total of 2000 ms for 1000 folders is 2 s, hence 500 folders a second.
            const double per_second[2] = {FOLDERS / (ms(total[0]) / 1000),
                                          FOLDERS / (ms(total[1]) / 1000)};
            std::printf("%-44s %9.0f %9.0f %6.2f\n", set ? "set one value" : "get one value",
                        per_second[0], per_second[1],
                        static_cast<double>(total[0]) / static_cast<double>(total[1]));
            // fsyncs is empty when no switch library was given, and then this row is left out.
            if (set && fsyncs) {
                // The cost is per save, so it counts once for each folder: 4 ms each would add
                // 4000 ms to git's total.
                const double git_with_fsyncs_ms = ms(total[1]) + FOLDERS * *fsyncs;
                std::printf("%-44s %9s %9.0f %6.2f\n", "  git's with lxconfig's two fsyncs added",
                            "", FOLDERS / (git_with_fsyncs_ms / 1000),
                            ms(total[0]) / git_with_fsyncs_ms);
            }
        }
        expect_output({lxconfig, "-C", folders.back(), "--get", "color-style"},
                      "B: black on white\n");
    } catch (const std::exception& error) {
        std::printf("FAILED: %s\n", error.what());
        ++failures;
    }
    // With an error code remove_all reports a failure there instead of throwing, so a failed
    // clean-up does not alter the result.
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return failures == 0 ? 0 : 1;
}
