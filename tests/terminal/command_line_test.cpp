// lxconfig's command line: read as getopt_long reads one, in linear time, and
// what the program does with what it could not write.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "harness/temporary_directory.h"
#include "settings/arguments.h"

namespace settings {
namespace {

using Action = Arguments::Action;
using SettingsAction = settings::Command::Action;

// Builds an argv the way main would receive one, with the program name in slot 0, so the words
// under test start at index 1. The pointers borrow from `words`, and no null pointer follows the
// last one, so the count alone marks the end. Callers pass temporary lists and look at the result
// after those are gone, so the returned Arguments must not point back into them.
Arguments read(const std::vector<std::string>& words) {
    std::vector<const char*> argv = {"lxconfig"};
    for (const std::string& word : words)
        argv.push_back(word.c_str());
    return read_arguments(static_cast<int>(argv.size()), argv.data());
}

TEST(CommandLine, OptionsAreReadAsGetoptLongReadsThem) {
    // One command line and what it should be read as. The last field does double duty: for a run
    // row it is the tail, for an error row the exact message. Help and version rows leave both
    // strings empty because only their action is compared.
    struct Case {
        std::vector<std::string> words;
        Action action;
        std::string directory;
        std::string tail_or_error;  // the command tail, or the error
    };
    // Options may stand after ordinary words, and a later one replaces an earlier: "/L -C a -C b"
    // gives directory "b" and leaves "/L" as the tail. Long names may be shortened while they stay
    // unique: "--dir" can only be --directory, but "--d" also begins --dry-run and is refused. A
    // single dash introduces letters, so "-show" fails at its first letter and the message names
    // '-s'.
    const Case cases[] = {
        {{}, Action::run, "", ""},
        {{"/L"}, Action::run, "", "/L"},
        {{"/l", "more", "words"}, Action::run, "", "/l more words"},
        {{"-C", "dir", "/L"}, Action::run, "dir", "/L"},
        {{"-Cdir"}, Action::run, "dir", ""},
        {{"--directory=dir"}, Action::run, "dir", ""},
        {{"--directory", "dir"}, Action::run, "dir", ""},
        {{"--dir=d"}, Action::run, "d", ""},
        {{"/L", "-C", "a", "-C", "b"}, Action::run, "b", "/L"},
        {{"--", "-C", "x", "--help"}, Action::run, "", "-C x --help"},
        {{"-"}, Action::run, "", "-"},
        // --help and --version win wherever they stand, mistakes included.
        {{"/L", "--help"}, Action::help, "", ""},
        {{"-h"}, Action::help, "", ""},
        {{"--show", "--bogus", "--help"}, Action::help, "", ""},
        {{"-C", "dir", "--version", "--show"}, Action::version, "", ""},
        {{"--ver"}, Action::version, "", ""},
        // The value of -C is the next word, even one that looks like an option.
        {{"-C", "--help"}, Action::run, "--help", ""},
        // Unknown options are mistakes, not the full-screen program.
        {{"-x"}, Action::error, "", "unknown option '-x'"},
        {{"-show"}, Action::error, "", "unknown option '-s'"},
        {{"--colour"}, Action::error, "", "unknown option '--colour'"},
        {{"--s"}, Action::error, "", "option '--s' is ambiguous; possibilities: '--show' '--set'"},
        {{"-C"}, Action::error, "", "option '-C' needs a directory"},
        {{"--directory"}, Action::error, "", "option '--directory' needs a directory"},
        {{"-C", ""}, Action::error, "", "option '-C' needs a directory"},
        {{"--get"}, Action::error, "", "option '--get' needs a setting name"},
        {{"--show=yes"}, Action::error, "", "option '--show' takes no value"},
        {{"--json"}, Action::error, "", "--json goes with --show"},
        {{"--show", "--check"},
         Action::error,
         "",
         "give one of --show, --check, --get, --values, --set and --unset"},
        {{"--check", "--json"}, Action::error, "", "--json goes with --show"},
        {{"--show", "--create"}, Action::error, "", "--create goes with --set or --unset"},
        {{"--get", "a", "--dry-run"}, Action::error, "", "--dry-run goes with --set or --unset"},
        {{"--wait=1", "--check"}, Action::error, "", "--wait goes with --set or --unset"},
        {{"--set"}, Action::error, "", "--set needs at least one NAME=VALUE, or - to read them"},
        {{"--unset", "--create"}, Action::error, "", "--unset needs at least one NAME"},
        {{"--d"},
         Action::error,
         "",
         "option '--d' is ambiguous; possibilities: '--directory' '--dry-run'"},
        {{"--values", "a", "b"}, Action::error, "", "unexpected argument 'b'"},
        {{"--show", "color-style=A"}, Action::error, "", "unexpected argument 'color-style=A'"},
        {{"/L", "--show"}, Action::error, "", "unexpected argument '/L'"},
        {{"--show", "--wait=1"}, Action::error, "", "--wait goes with --set or --unset"},
        {{"--set", "a=1", "--wait=x"},
         Action::error,
         "",
         "option '--wait' needs a number of seconds (0 to 99999), not 'x'"},
        {{"--set", "a=1", "--wait=-1"},
         Action::error,
         "",
         "option '--wait' needs a number of seconds (0 to 99999), not '-1'"},
        {{"--set", "a=1", "--wait"},
         Action::error,
         "",
         "option '--wait' needs a number of seconds"},
    };
    for (const Case& c : cases) {
        std::string line;
        // The brackets keep word boundaries visible in a failure message, so an empty word still
        // shows: -C followed by "" prints as " [-C] []".
        for (const std::string& word : c.words)
            line += " [" + word + "]";
        const Arguments arguments = read(c.words);
        EXPECT_EQ(arguments.action, c.action) << line;
        if (c.action == Action::error) {
            EXPECT_EQ(arguments.error, c.tail_or_error) << line;
        } else if (c.action == Action::run) {
            EXPECT_EQ(arguments.directory, c.directory) << line;
            EXPECT_EQ(arguments.command_tail, c.tail_or_error) << line;
        }
    }
}

TEST(CommandLine, SettingsCommands) {
    // A settings command line and the parts it should be split into. Words land in `names` or in
    // `assignments` depending on the action; the three flags at the end of a row are json, create
    // and dry_run, in that order.
    struct Case {
        std::vector<std::string> words;
        SettingsAction action;
        std::vector<std::string> names;
        std::vector<std::string> assignments;
        bool json;
        bool create;
        bool dry_run;
    };
    // Words count wherever they stand around the option. In "b --get a c" the option's own value
    // comes first and the others follow in order, giving a, b, c. After "--" a word such as
    // "--x=1" is an assignment and not an option. --create alone is enough for --set to be
    // accepted with no assignments, and "-" is passed on as an ordinary entry.
    const Case cases[] = {
        {{"--show"}, SettingsAction::show, {}, {}, false, false, false},
        {{"--json", "--show"}, SettingsAction::show, {}, {}, true, false, false},
        {{"--show", "--show"}, SettingsAction::show, {}, {}, false, false, false},
        {{"--check"}, SettingsAction::check, {}, {}, false, false, false},
        {{"--get", "directory"}, SettingsAction::get, {"directory"}, {}, false, false, false},
        {{"--get=color-style"}, SettingsAction::get, {"color-style"}, {}, false, false, false},
        // The words after the first name are names too, in their order.
        {{"b", "--get", "a", "c"}, SettingsAction::get, {"a", "b", "c"}, {}, false, false, false},
        {{"--values", "word-processor"},
         SettingsAction::values,
         {"word-processor"},
         {},
         false,
         false,
         false},
        {{"a=1", "--set", "b = 2", "--create"},
         SettingsAction::set,
         {},
         {"a=1", "b = 2"},
         false,
         true,
         false},
        {{"--set", "--", "--x=1"}, SettingsAction::set, {}, {"--x=1"}, false, false, false},
        {{"--create", "--set"}, SettingsAction::set, {}, {}, false, true, false},
        {{"--set", "-", "--dry-run"}, SettingsAction::set, {}, {"-"}, false, false, true},
        {{"--unset", "a", "b", "--dry-run", "--create"},
         SettingsAction::unset,
         {"a", "b"},
         {},
         false,
         true,
         true},
    };
    for (const Case& c : cases) {
        const Arguments arguments = read(c.words);
        // Stops the test here on a mismatch, since the command's fields are only worth comparing
        // once the line was accepted as a settings command. The error text is printed to show why
        // it was refused. Using front() needs at least one word in each row.
        ASSERT_EQ(arguments.action, Action::settings) << c.words.front() << arguments.error;
        EXPECT_EQ(arguments.command.action, c.action) << c.words.front();
        EXPECT_EQ(arguments.command.names, c.names) << c.words.front();
        EXPECT_EQ(arguments.command.assignments, c.assignments);
        EXPECT_EQ(arguments.command.json, c.json);
        EXPECT_EQ(arguments.command.create, c.create);
        EXPECT_EQ(arguments.command.dry_run, c.dry_run);
    }
    // -C and --directory set the same field, so the later one wins whichever spelling it has, with
    // a settings command as with a plain run.
    const Arguments elsewhere = read({"--show", "-C", "a", "--directory=b"});
    EXPECT_EQ(elsewhere.directory, "b");
}

TEST(CommandLine, SetWaitsFiveSecondsForAnotherProgramsLockUnlessTold) {
    EXPECT_EQ(read({"--set", "a=1"}).command.wait_seconds, 5);
    // Zero is a value of its own and must not be taken for "not given", which would yield 5.
    EXPECT_EQ(read({"--set", "a=1", "--wait=0"}).command.wait_seconds, 0);
    // The value may also be the next word, and --wait may come before the --set it belongs to.
    EXPECT_EQ(read({"--wait", "30", "--set", "a=1"}).command.wait_seconds, 30);
}

// Any number of words is read in one pass: a line of hundreds of thousands
// of words takes a moment, not the minutes of a pass for each.
TEST(CommandLine, ManyWordsAreReadInLinearTime) {
    // Options and ordinary words alternate, the costly case for a reader that moves words about to
    // gather the options. With 300,000 words, a full pass for each of the 100,000 options would
    // take some 30 billion steps.
    std::vector<std::string> words;
    for (int i = 0; i < 100000; ++i) {
        words.push_back("-C");
        words.push_back(".");
        words.push_back("/L");
    }
    // A steady clock, so that a change of the system time during the run cannot distort the
    // measurement.
    const auto started = std::chrono::steady_clock::now();
    const Arguments arguments = read(words);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(arguments.action, Action::run);
    // Each "/L" is two characters and a single space separates neighbours: 200,000 characters plus
    // 99,999 spaces make 299,999. This shows that no word was lost in gaining the speed.
    EXPECT_EQ(arguments.command_tail.size(), 100000u * 3 - 1);
    EXPECT_LT(took, std::chrono::seconds(3));
}

// What is left of a command run through the shell. `code` is the exit status, or -1 if the shell
// process did not exit normally.
struct Finished {
    int code;
    std::string out;
};

// `command` through the shell, standard input /dev/null; what it wrote on
// the descriptors the command line sends to the pipe.
Finished shell(const std::string& command) {
    // The redirection is appended to the end of the text, so it applies to the last command in it.
    // popen captures standard output only; a caller who wants standard error as well must add
    // 2>&1.
    FILE* pipe = popen((command + " </dev/null").c_str(), "r");
    std::string text;
    char buffer[4096];
    // Reads until the end of the output before pclose. Closing earlier could break the pipe under
    // a command that is still writing and so change its exit status.
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        text.append(buffer, got);
    // pclose waits for the shell and returns a wait status, not an exit code, so it has to be
    // unpacked with the W macros.
    const int status = pclose(pipe);
    return Finished{WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

// Used both inside shell lines and as the file given to posix_spawn, which does not search PATH,
// so this has to be a path to the program and not a bare name.
const std::string LXCONFIG = LXCONFIG_PATH;

// A write to standard output that fails is a failure: said, and exit 1.
TEST(CommandLine, AStandardOutputThatCannotBeWrittenIsAFailure) {
    harness::TemporaryDirectory directory("lxconfig-command-line");
    // Creates the settings first, with no assignments, so that the commands below have something
    // to read and their only trouble is the output.
    EXPECT_EQ(shell(LXCONFIG + " -C " + directory.path.string() + " --set --create").code, 0);
    for (const char* arguments : {"--show", "--show --json", "--get color-style",
                                  "--values primary.word-definition", "--help", "--version"}) {
        // The order of the redirections matters. Standard error is first pointed at the pipe, then
        // standard output alone is moved to /dev/full, where each write fails with "No space left
        // on device". The other way round, both would go to /dev/full and `run.out` would be
        // empty.
        const Finished run = shell(LXCONFIG + " -C " + directory.path.string() + " " + arguments +
                                   " 2>&1 >/dev/full");
        EXPECT_EQ(run.code, 1) << arguments;
        // Compares the whole text, so the message must appear once and with nothing else beside
        // it.
        EXPECT_EQ(run.out, "lxconfig: cannot write to standard output: No space left on device\n")
            << arguments;
        // Written in full where it can be.
        EXPECT_EQ(
            shell(LXCONFIG + " -C " + directory.path.string() + " " + arguments + " >/dev/null")
                .code,
            0)
            << arguments;
    }
}

// A settings command whose reader has gone ends by SIGPIPE, as any command
// of a pipeline does (the manual page says so).
TEST(CommandLine, ASettingsCommandEndsByAClosedPipe) {
    harness::TemporaryDirectory directory("lxconfig-command-line");
    const std::string folder = directory.path.string();
    ASSERT_EQ(shell(LXCONFIG + " -C " + folder + " --set --create").code, 0);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);  // no reader, before the program writes a byte
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Makes the write end of the pipe the child's standard output. The read end is already closed,
    // so the child does not inherit one that would count as a reader.
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    // Started directly and not through shell(), because a shell in between may report the death as
    // an ordinary exit status of 128 plus the signal number, and the signal itself would no longer
    // be visible.
    const char* argv[] = {LXCONFIG.c_str(), "-C", folder.c_str(), "--show", nullptr};
    pid_t pid = 0;
    // posix_spawn returns an error number and not -1, so 0 is the only success. With null
    // attributes the child inherits an ignored SIGPIPE from the test process, if there is one.
    ASSERT_EQ(
        posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // WTERMSIG means something only after WIFSIGNALED holds, so that test comes first. The raw
    // wait status is printed to tell an exit from another signal.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
}

TEST(CommandLine, MistakesAreUsageErrorsAndNeverStartTheScreen) {
    // Covers an unknown letter, an unknown long name, two actions at once and a missing value. The
    // expected status is 2, distinct from the 1 of a failed write.
    for (const char* arguments : {"-x", "-show", "--colour", "--show --check", "-C"}) {
        const Finished run = shell(LXCONFIG + " " + arguments + " 2>&1");
        EXPECT_EQ(run.code, 2) << arguments;
        // The newline in front of the hint requires it to stand on a line of its own, after the
        // message.
        EXPECT_TRUE(run.out.ends_with("\nTry 'lxconfig --help'.\n"))
            << arguments << ": " << run.out;
    }
}

// The help fits an 80-column terminal (but for the path of LXCONFIG.COM on
// its own line) and names every exit status.
TEST(CommandLine, HelpFitsEightyColumnsAndNamesEveryExitStatus) {
    const Finished help = shell(LXCONFIG + " -h");
    ASSERT_EQ(help.code, 0);
    std::istringstream lines(help.out);
    std::string exit_status;
    bool in_exit_status = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("  /")) continue;  // the path of LXCONFIG.COM
        // size() counts bytes, so a character outside ASCII would use up more than one of the 80.
        EXPECT_LE(line.size(), 80u) << line;
        // The order of these three tests matters. A blank line ends the section before it can be
        // added, and the heading is looked for last, so collecting begins with the line after it.
        if (line.empty()) in_exit_status = false;
        if (in_exit_status) exit_status += line + "\n";
        if (line == "Exit status:") in_exit_status = true;
    }
    // Each pattern starts with a newline and ends with a space, so a status matches only as a
    // whole entry: "\n  1 " is not found in "\n  128+N ". The newline put before the collected
    // text lets its first entry match too.
    for (const char* code : {"\n  0 ", "\n  1 ", "\n  2 ", "\n  65 ", "\n  66 ", "\n  70 ",
                             "\n  74 ", "\n  77 ", "\n  128+N "})
        EXPECT_NE(("\n" + exit_status).find(code), std::string::npos) << code << exit_status;
    const std::string version = shell(LXCONFIG + " --version").out;
    EXPECT_TRUE(version.starts_with("lxconfig ")) << version;
    // The leading newline requires the licence name to begin a line below the first one, which
    // carries the program name.
    EXPECT_NE(version.find("\nMIT License"), std::string::npos) << version;
}

}  // namespace
}  // namespace settings
