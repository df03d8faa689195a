// lxconfig's command line: read as getopt_long reads one, in linear time, and
// what the program does with what it could not write.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "harness/temporary_directory.h"
#include "settings/arguments.h"

namespace settings {
namespace {

using Action = Arguments::Action;
using SettingsAction = settings::Command::Action;

Arguments read(const std::vector<std::string>& words) {
    std::vector<const char*> argv = {"lxconfig"};
    for (const std::string& word : words)
        argv.push_back(word.c_str());
    return read_arguments(static_cast<int>(argv.size()), argv.data());
}

TEST(CommandLine, OptionsAreReadAsGetoptLongReadsThem) {
    struct Case {
        std::vector<std::string> words;
        Action action;
        std::string directory;
        std::string tail_or_error;  // the command tail, or the error
    };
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
         "give one of --show, --check, --get, --values and --set"},
        {{"--check", "--json"}, Action::error, "", "--json goes with --show"},
        {{"--show", "--create"}, Action::error, "", "--create goes with --set"},
        {{"--set"}, Action::error, "", "--set needs at least one NAME=VALUE"},
        {{"--show", "color-style=A"}, Action::error, "", "unexpected argument 'color-style=A'"},
        {{"/L", "--show"}, Action::error, "", "unexpected argument '/L'"},
    };
    for (const Case& c : cases) {
        std::string line;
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
    struct Case {
        std::vector<std::string> words;
        SettingsAction action;
        std::string name;
        std::vector<std::string> assignments;
        bool json;
        bool create;
    };
    const Case cases[] = {
        {{"--show"}, SettingsAction::show, "", {}, false, false},
        {{"--json", "--show"}, SettingsAction::show, "", {}, true, false},
        {{"--show", "--show"}, SettingsAction::show, "", {}, false, false},
        {{"--check"}, SettingsAction::check, "", {}, false, false},
        {{"--get", "directory"}, SettingsAction::get, "directory", {}, false, false},
        {{"--get=color-style"}, SettingsAction::get, "color-style", {}, false, false},
        {{"--values", "word-processor"},
         SettingsAction::values,
         "word-processor",
         {},
         false,
         false},
        {{"a=1", "--set", "b = 2", "--create"},
         SettingsAction::set,
         "",
         {"a=1", "b = 2"},
         false,
         true},
        {{"--set", "--", "--x=1"}, SettingsAction::set, "", {"--x=1"}, false, false},
        {{"--create", "--set"}, SettingsAction::set, "", {}, false, true},
    };
    for (const Case& c : cases) {
        const Arguments arguments = read(c.words);
        ASSERT_EQ(arguments.action, Action::settings) << c.words.front() << arguments.error;
        EXPECT_EQ(arguments.command.action, c.action) << c.words.front();
        EXPECT_EQ(arguments.command.name, c.name);
        EXPECT_EQ(arguments.command.assignments, c.assignments);
        EXPECT_EQ(arguments.command.json, c.json);
        EXPECT_EQ(arguments.command.create, c.create);
    }
    const Arguments elsewhere = read({"--show", "-C", "a", "--directory=b"});
    EXPECT_EQ(elsewhere.directory, "b");
}

// Any number of words is read in one pass: a line of hundreds of thousands
// of words takes a moment, not the minutes of a pass for each.
TEST(CommandLine, ManyWordsAreReadInLinearTime) {
    std::vector<std::string> words;
    for (int i = 0; i < 100000; ++i) {
        words.push_back("-C");
        words.push_back(".");
        words.push_back("/L");
    }
    const auto started = std::chrono::steady_clock::now();
    const Arguments arguments = read(words);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(arguments.action, Action::run);
    EXPECT_EQ(arguments.command_tail.size(), 100000u * 3 - 1);
    EXPECT_LT(took, std::chrono::seconds(3));
}

struct Finished {
    int code;
    std::string out;
};

// `command` through the shell, standard input /dev/null; what it wrote on
// the descriptors the command line sends to the pipe.
Finished shell(const std::string& command) {
    FILE* pipe = popen((command + " </dev/null").c_str(), "r");
    std::string text;
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        text.append(buffer, got);
    const int status = pclose(pipe);
    return Finished{WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

const std::string LXCONFIG = LXCONFIG_PATH;

// A write to standard output that fails is a failure: said, and exit 1.
TEST(CommandLine, AStandardOutputThatCannotBeWrittenIsAFailure) {
    harness::TemporaryDirectory directory("lxconfig-command-line");
    EXPECT_EQ(shell(LXCONFIG + " -C " + directory.path.string() + " --set --create").code, 0);
    for (const char* arguments : {"--show", "--show --json", "--get color-style",
                                  "--values primary.word-definition", "--help", "--version"}) {
        const Finished run = shell(LXCONFIG + " -C " + directory.path.string() + " " + arguments +
                                   " 2>&1 >/dev/full");
        EXPECT_EQ(run.code, 1) << arguments;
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

TEST(CommandLine, MistakesAreUsageErrorsAndNeverStartTheScreen) {
    for (const char* arguments : {"-x", "-show", "--colour", "--show --check", "-C"}) {
        const Finished run = shell(LXCONFIG + " " + arguments + " 2>&1");
        EXPECT_EQ(run.code, 2) << arguments;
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
        EXPECT_LE(line.size(), 80u) << line;
        if (line.empty()) in_exit_status = false;
        if (in_exit_status) exit_status += line + "\n";
        if (line == "Exit status:") in_exit_status = true;
    }
    for (const char* code : {"\n  0 ", "\n  1 ", "\n  2 ", "\n  70 ", "\n  128+N "})
        EXPECT_NE(("\n" + exit_status).find(code), std::string::npos) << code << exit_status;
    const std::string version = shell(LXCONFIG + " --version").out;
    EXPECT_TRUE(version.starts_with("lxconfig ")) << version;
    EXPECT_NE(version.find("\nMIT License"), std::string::npos) << version;
}

}  // namespace
}  // namespace settings
