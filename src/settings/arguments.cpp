// The command line of the lxconfig program.
#include "settings/arguments.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "settings/catalogue.h"

#ifndef LX_VERSION
// This has to be a string literal, because version_text joins it to its neighbours by placing them
// side by side, which works at compile time for literals only.
#define LX_VERSION "unknown"
#endif

namespace settings {

namespace {

// Show, check, get, values, set and unset say what to do, and take collects them in
// Given::actions. The others only modify that or stand alone, and each has a field of its own in
// Given.
enum class Id {
    help,
    version,
    directory,
    show,
    check,
    get,
    values,
    set,
    unset,
    json,
    create,
    dry_run,
    wait
};

// The value text does two jobs: being there makes the option take a value, and its wording
// completes messages such as "option '--wait' needs a number of seconds".
struct Option {
    std::string_view long_name;
    char short_name;    // 0: none
    const char* value;  // what its value is; none: it takes none
    Id id;
    bool takes_value() const { return value != nullptr; }
};

// clang-format off
constexpr std::array<Option, 13> OPTIONS = {{
    {"help",      'h', nullptr,               Id::help},
    {"version",   0,   nullptr,               Id::version},
    {"directory", 'C', "a directory",         Id::directory},
    {"show",      0,   nullptr,               Id::show},
    {"check",     0,   nullptr,               Id::check},
    {"get",       0,   "a setting name",      Id::get},
    {"values",    0,   "a setting name",      Id::values},
    {"set",       0,   nullptr,               Id::set},
    {"unset",     0,   nullptr,               Id::unset},
    {"json",      0,   nullptr,               Id::json},
    {"create",    0,   nullptr,               Id::create},
    {"dry-run",   0,   nullptr,               Id::dry_run},
    {"wait",      0,   "a number of seconds", Id::wait},
}};
// clang-format on

// A long option by its name or by the start of one name only.
std::variant<const Option*, std::string> long_option(std::string_view name) {
    // Candidates are collected over the whole table, since one match is not enough to know that
    // the start is unique. "sh" leaves only show, while "s" leaves show and set and is reported as
    // ambiguous.
    std::vector<const Option*> starting;
    for (const Option& option : OPTIONS) {
        // A full name wins at once, so an option would stay reachable even if its name were also
        // the start of a longer one.
        if (option.long_name == name) return &option;
        if (option.long_name.starts_with(name)) starting.push_back(&option);
    }
    if (starting.size() == 1) return starting.front();
    const std::string given = "'--" + std::string(name) + "'";
    // An empty name, as in "--=x", does not end up here: every name starts with it, so it is
    // reported as ambiguous.
    if (starting.empty()) return "unknown option " + given;
    std::string error = "option " + given + " is ambiguous; possibilities:";
    for (const Option* option : starting)
        error += " '--" + std::string(option->long_name) + "'";
    return error;
}

const Option* short_option(char name) {
    for (const Option& option : OPTIONS) {
        // Options without a letter hold 0 in short_name, so without the second test a name of 0
        // would match --version.
        if (option.short_name == name && name != 0) return &option;
    }
    return nullptr;
}

// The options as given, before what they mean together is looked at.
struct Given {
    bool help = false;
    bool version = false;
    // Optional, so that an option that was not given differs from one given an empty value, which
    // read_arguments refuses.
    std::optional<std::string> directory;
    // A list rather than a single value, so that read_arguments can see that two different actions
    // were asked for.
    std::vector<Id> actions;  // --show, --check, --get, --values, --set, each once
    std::string name;         // of --get or --values
    bool json = false;
    bool create = false;
    bool dry_run = false;
    // Still text here; read_arguments checks the digits before it converts them.
    std::optional<std::string> wait;
    std::vector<std::string> words;  // no option
    std::string error;               // the first one
};

// Records one option that scan has recognised. Modifiers return from their case, with a later
// directory or wait replacing the earlier one. Actions break out of the switch instead, to reach
// the list below it.
void take(Given& given, Id id, std::string value) {
    switch (id) {
        case Id::help:
            given.help = true;
            return;
        case Id::version:
            given.version = true;
            return;
        case Id::directory:
            given.directory = std::move(value);
            return;
        case Id::json:
            given.json = true;
            return;
        case Id::create:
            given.create = true;
            return;
        case Id::dry_run:
            given.dry_run = true;
            return;
        case Id::wait:
            given.wait = std::move(value);
            return;
        case Id::get:
        case Id::values:
            given.name = std::move(value);
            break;
        case Id::show:
        case Id::check:
        case Id::set:
        case Id::unset:
            break;
    }
    // An action repeated is entered once, so "--show --show" is accepted while "--show --check"
    // leaves two entries and is refused later.
    if (std::find(given.actions.begin(), given.actions.end(), id) == given.actions.end())
        given.actions.push_back(id);
}

// One pass over the words, so that any number of them is read in linear time.
Given scan(int argc, const char* const* argv) {
    Given given;
    // Only the first error is kept, and scanning goes on after it, so that a --help further along
    // is still found and can take precedence.
    const auto fail = [&](std::string error) {
        if (given.error.empty()) given.error = std::move(error);
    };
    bool options_end = false;
    // Starts at 1 because argv[0] is the program's own name. The body also advances i when an
    // option takes the next word as its value.
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        // A lone "-" is shorter than two characters and so counts as a plain word, which lets
        // "--set -" through. An empty word and "/L" are plain words too.
        if (options_end || word.size() < 2 || word[0] != '-') {
            given.words.emplace_back(word);
        } else if (word == "--") {
            // The "--" itself is dropped; whatever follows is a plain word, even if it begins with
            // a dash.
            options_end = true;
        } else if (word.starts_with("--")) {
            const size_t equals = word.find('=');
            // For "--wait=5" equals is 6, so four characters from position 2 give "wait". Without
            // "=" the count is npos - 2, still far beyond the word's length, and substr stops at
            // the end of the word.
            const auto found = long_option(word.substr(2, equals - 2));
            if (const auto* error = std::get_if<std::string>(&found)) {
                fail(*error);
                continue;
            }
            const Option& option = *std::get<const Option*>(found);
            // Messages show the full name, even where the user typed only its start.
            const std::string shown = "'--" + std::string(option.long_name) + "'";
            std::string value;
            if (equals != std::string_view::npos) {
                if (!option.takes_value()) {
                    fail("option " + shown + " takes no value");
                    continue;
                }
                // May be empty, as in "--directory=", which is not the same as a missing value and
                // is left for read_arguments to judge.
                value = word.substr(equals + 1);
            } else if (option.takes_value()) {
                if (i + 1 == argc) {
                    fail("option " + shown + " needs " + option.value);
                    continue;
                }
                // The next word is taken whatever it looks like: "--directory --show" makes
                // "--show" the directory.
                value = argv[++i];
            }
            take(given, option.id, std::move(value));
        } else {
            // -hC DIR, -CDIR: short options run together; one that takes a
            // value takes the rest of the word, or else the next word.
            for (size_t at = 1; at < word.size(); ++at) {
                // In "-hC DIR" the h is taken first and the loop goes on; C then finds no
                // characters left in the word and takes DIR.
                const Option* option = short_option(word[at]);
                if (option == nullptr) {
                    fail("unknown option '-" + std::string(1, word[at]) + "'");
                    // The rest of the word is given up, since it cannot be known whether the
                    // characters after an unknown letter are options or its value.
                    break;
                }
                if (!option->takes_value()) {
                    take(given, option->id, {});
                    continue;
                }
                if (at + 1 < word.size()) {
                    // Unlike the long form, "=" has no special meaning here: "-C=x" gives the
                    // value "=x".
                    take(given, option->id, std::string(word.substr(at + 1)));
                } else if (i + 1 < argc) {
                    take(given, option->id, argv[++i]);
                } else {
                    fail("option '-" + std::string(1, word[at]) + "' needs " + option->value);
                }
                // The value has used up the word, so nothing in it may be read as further letters.
                break;
            }
        }
    }
    return given;
}

Arguments error(std::string text) {
    Arguments arguments;
    arguments.action = Arguments::Action::error;
    arguments.error = std::move(text);
    return arguments;
}

}  // namespace

// Turns what scan collected into one request. The checks run in a fixed order and the first that
// fails decides the message: help or version, then errors from scanning, then conflicting actions,
// then modifiers that do not fit the action, and last the plain words.
Arguments read_arguments(int argc, const char* const* argv) {
    Given given = scan(argc, argv);
    // Wherever they stand, as in every GNU program.
    if (given.help || given.version) {
        Arguments arguments;
        // With both given, help wins.
        arguments.action = given.help ? Arguments::Action::help : Arguments::Action::version;
        return arguments;
    }
    if (!given.error.empty()) return error(given.error);
    if (given.actions.size() > 1)
        return error("give one of --show, --check, --get, --values, --set and --unset");

    Arguments arguments;
    if (given.directory) {
        if (given.directory->empty()) return error("option '-C' needs a directory");
        arguments.directory = *given.directory;
    }
    // Empty when no action option was given, which is different from --show. The comparisons below
    // rely on an empty optional being unequal to any Id.
    const std::optional<Id> action =
        given.actions.empty() ? std::nullopt : std::optional(given.actions.front());
    const bool changes = action == Id::set || action == Id::unset;
    if (given.json && action != Id::show) return error("--json goes with --show");
    if (given.create && !changes) return error("--create goes with --set or --unset");
    if (given.dry_run && !changes) return error("--dry-run goes with --set or --unset");
    if (given.wait && !changes) return error("--wait goes with --set or --unset");
    using settings::Command;
    Command& command = arguments.command;
    if (!action) {
        // Without an action the words are joined with single spaces into one command tail, so "/L"
        // arrives there unchanged and is not examined here.
        for (const std::string& word : given.words) {
            if (!arguments.command_tail.empty()) arguments.command_tail += ' ';
            arguments.command_tail += word;
        }
        return arguments;
    }
    arguments.action = Arguments::Action::settings;
    switch (*action) {
        case Id::check:
            command.action = Command::Action::check;
            break;
        case Id::get:
            command.action = Command::Action::get;
            break;
        case Id::values:
            command.action = Command::Action::values;
            break;
        case Id::set:
            command.action = Command::Action::set;
            break;
        case Id::unset:
            command.action = Command::Action::unset;
            break;
        // Only show can get here, because take puts no modifier into the list of actions.
        default:
            command.action = Command::Action::show;
            break;
    }
    command.json = given.json;
    command.create = given.create;
    command.dry_run = given.dry_run;
    if (given.wait) {
        const std::string& seconds = *given.wait;
        // Both tests protect std::stoi, which throws on text without digits and on numbers too
        // large for an int. "00005" passes as 5; "-1" and "100000" are refused.
        if (seconds.empty() || seconds.size() > 5 ||
            seconds.find_first_not_of("0123456789") != std::string::npos) {
            return error("option '--wait' needs a number of seconds (0 to 99999), not '" + seconds +
                         "'");
        }
        command.wait_seconds = std::stoi(seconds);
    }
    // The plain words mean something different to each action. Those that use them return from
    // their case; the others break and meet the check for leftover words.
    switch (command.action) {
        case Command::Action::get:
            // --get NAME...: the words after the first name are names too.
            command.names.push_back(given.name);
            // For "--get directory word-processor" scan stored "directory" as the option's value
            // and "word-processor" as a plain word; the order typed is kept.
            command.names.insert(command.names.end(), given.words.begin(), given.words.end());
            return arguments;
        case Command::Action::unset:
            if (given.words.empty()) return error("--unset needs at least one NAME");
            command.names = std::move(given.words);
            return arguments;
        case Command::Action::set:
            // With --create an empty list is accepted, as starting from the built-in settings is a
            // request in itself. A "-" is handed on as an ordinary entry.
            if (given.words.empty() && !command.create)
                return error("--set needs at least one NAME=VALUE, or - to read them");
            command.assignments = std::move(given.words);
            return arguments;
        case Command::Action::values:
            command.names.push_back(given.name);
            break;
        case Command::Action::show:
        case Command::Action::check:
            break;
    }
    // Reached by --values, --show and --check only; --values already has its one name from the
    // option's value.
    if (!given.words.empty()) return error("unexpected argument '" + given.words.front() + "'");
    return arguments;
}

// The setting names come from the SETTINGS table and so follow it, but the option descriptions are
// written out by hand: a change to OPTIONS has to be repeated in this text.
std::string usage_text() {
    // Wrapped to the 80 columns of the narrowest terminal lxconfig runs in.
    std::string names = " ";
    // Counts the characters already on the current line, beginning with the single space in names.
    size_t column = 1;
    for (const settings::Setting& setting : settings::SETTINGS) {
        const std::string_view name = setting.name;
        // The 1 is the space put before each name. At column 67 a name of 10 characters ends at 78
        // and stays; at column 68 it would reach 79 and moves to a new line.
        if (column + 1 + name.size() > 78) {
            names += "\n ";
            // Matches the one space written after the line break; the two must change together.
            column = 1;
        }
        names += ' ';
        names += name;
        column += 1 + name.size();
    }
    names += '\n';
    return "Usage: lxconfig [-C DIR] [/L]\n"
           "       lxconfig [-C DIR] --show [--json] | --check | --get NAME...\n"
           "       lxconfig [-C DIR] --set [OPTIONS] NAME=VALUE... | -\n"
           "       lxconfig [-C DIR] --unset [OPTIONS] NAME...\n"
           "       lxconfig --values NAME\n"
           "Views and changes LEXIMOR.CFG, the settings file of the Leximor(tm) resident\n"
           "dictionary, in the current directory: full-screen in this terminal, or from\n"
           "the command line.\n"
           "\n"
           "  /L                 show every window in its monochrome attributes\n"
           "  -C DIR, --directory=DIR\n"
           "                     work on LEXIMOR.CFG in DIR (the last one given counts)\n"
           "  --show             print the settings as NAME = VALUE lines; '#' lines say\n"
           "                     what the names cannot\n"
           "  --json             with --show: print JSON instead (see lxconfig(1))\n"
           "  --check            exit 0 for a sound LEXIMOR.CFG, else say why (see below)\n"
           "  --get NAME...      print the values of these settings, one a line\n"
           "  --values NAME      list the values --set takes for NAME, one a line ('#'\n"
           "                     and a rule where there is no list)\n"
           "  --set NAME=VALUE...\n"
           "                     type the settings into the pages, then save; a line\n"
           "                     --show printed is taken as it stands; - reads such\n"
           "                     lines from standard input\n"
           "  --unset NAME...    set these settings back to their built-in values\n"
           "  --create           with --set or --unset: start from the built-in settings\n"
           "                     when LEXIMOR.CFG is missing or invalid\n"
           "  --dry-run          with --set or --unset: check the settings and print those\n"
           "                     that would change, as --show does; nothing is written\n"
           "  --wait=SECONDS     with --set or --unset: how long to wait while another\n"
           "                     program saves LEXIMOR.CFG (5 unless given; 0: not at all)\n"
           "  -h, --help         show this help and exit\n"
           "  --version          show the version and the licence and exit\n"
           "\n"
           "Settings (case does not matter):\n" +
           names +
           "\n"
           "Examples:\n"
           "  lxconfig -C ~/dos/leximor --set color-style=B primary.word-definition=Alt-X\n"
           "  lxconfig --get directory word-processor\n"
           "  lxconfig --show > saved; lxconfig --set - < saved\n"
           "  lxconfig --values word-processor\n"
           "\n"
           "Exit status:\n"
           "  0       done\n"
           "  1       the save failed (LEXIMOR.CFG is as it was, or the new settings are\n"
           "          kept beside it), LEXIMOR.CFG could not be made, --get: a value no\n"
           "          name says, or standard output could not be written\n"
           "  2       wrong options, an unknown setting, a setting refused (nothing is\n"
           "          written), or no terminal the full-screen program can use\n"
           "  65      LEXIMOR.CFG is invalid: too short, or its checksum is wrong\n"
           "  66      LEXIMOR.CFG is missing\n"
           "  70      an internal error\n"
           "  74      LEXIMOR.CFG or standard input cannot be read\n"
           "  77      LEXIMOR.CFG may not be opened: access denied\n"
           "  128+N   ended by signal N (nothing is saved)\n"
           "\n"
           "Keys, colours, terminals and the JSON form are described in lxconfig(1).\n";
}

std::string version_text() {
    return "lxconfig " LX_VERSION
           "\n"
           "Copyright (c) 2026 the LXCONFIG authors\n"
           "MIT License: free to use, copy, change and pass on; there is NO WARRANTY.\n";
}

// Looks for the DOS program relative to the given folder, the installed place before the build
// place, and reports the first that exists. Finding neither gives an ordinary sentence, not a
// failure.
std::string dos_program_text(const std::filesystem::path& program_folder) {
    for (const char* relative : {LX_DOS_PROGRAM_INSTALLED, LX_DOS_PROGRAM_BUILT}) {
        // Folds ".." by text alone, without looking at the disk, so that the path shown to the
        // user is short.
        std::filesystem::path candidate = (program_folder / relative).lexically_normal();
        std::error_code error;
        // With the error argument the test does not throw when a path cannot be examined; it gives
        // false and the next place is tried.
        if (std::filesystem::is_regular_file(candidate, error))
            return "LXCONFIG.COM, the same program for DOS:\n  " + candidate.string() + "\n";
    }
    return "LXCONFIG.COM, the same program for DOS, is not installed beside this lxconfig.\n";
}

}  // namespace settings
