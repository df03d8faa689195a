#include "settings/settings.h"

#include <algorithm>
#include <cstring>
#include <variant>

#include "settings/catalogue.h"
#include "settings/reading.h"
#include "settings/typing.h"

namespace settings {

namespace {

void print(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

std::string list(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) {
        if (!text.empty()) text += ", ";
        text += item;
    }
    return text;
}

// A NAME=VALUE checked against what its page offers; the pages themselves
// judge the rest when the value is typed.
std::variant<Change, Refusal> read_change(const std::string& assignment) {
    const size_t equals = assignment.find('=');
    if (equals == std::string::npos) return Refusal{assignment, "not NAME=VALUE"};
    const std::string name(trimmed(std::string_view(assignment).substr(0, equals)));
    const Setting* setting = find_setting(name);
    if (setting == nullptr)
        return Refusal{name, "no such setting; the settings are " + setting_names()};
    Change change{.setting = setting, .value = assignment.substr(equals + 1)};
    const std::string value(trimmed(change.value));
    switch (setting->kind) {
        case Kind::color_style: {
            const auto choice = parse_color_style(value);
            if (!choice) {
                return Refusal{setting->name,
                               "'" + value +
                                   "' is no colour style; the page offers A, B or C, "
                                   "by letter, number (0 to 2) or text: " +
                                   list(color_style_texts())};
            }
            change.choice = *choice;
            break;
        }
        case Kind::word_processor: {
            const auto choice = parse_word_processor(value);
            if (!choice) {
                return Refusal{setting->name,
                               "'" + value +
                                   "' is not on the page; it offers a number (0 to 12) "
                                   "or a name: " +
                                   list(word_processor_texts())};
            }
            change.choice = *choice;
            break;
        }
        case Kind::hot_key:
            change.key = hot_key_catalogue().find(value);
            if (change.key == nullptr) {
                change.refused_press = hot_key_catalogue().spelled_press(value);
                if (!change.refused_press) {
                    return Refusal{setting->name, "no key is named " + value + "; " + HOT_KEY_RULE};
                }
                change.refusal = hot_key_catalogue().refusal(value, *change.refused_press);
            }
            break;
        case Kind::directory:
            for (char c : change.value) {
                if (!typing_press(c)) {
                    return Refusal{
                        setting->name,
                        "only the characters a key types, blank to ~, can be typed into the page"};
                }
            }
            break;
    }
    return change;
}

// The value as --show says it, to see whether the file holds it already.
std::string shown_value(const Change& change) {
    switch (change.setting->kind) {
        case Kind::color_style:
            return color_style_texts()[change.choice];
        case Kind::word_processor:
            return word_processor_texts()[change.choice];
        case Kind::hot_key:
            return change.key != nullptr ? change.key->name : "";  // a refused one is typed
        case Kind::directory:
            return change.value;
    }
    return {};
}

size_t index_of(const Setting* setting) {
    return static_cast<size_t>(setting - SETTINGS.data());
}

int refuse(std::FILE* err, const Refusal& refusal) {
    print(err, "lxconfig: " + refusal.setting + ": " + refusal.reason + "; nothing written\n");
    return EXIT_REFUSED;
}

std::string file_problem(const std::string& file_name, const FileState& file) {
    const bool invalid = file.verdict == FileState::Verdict::too_short ||
                         file.verdict == FileState::Verdict::checksum;
    return "lxconfig: " + file_name + (invalid ? " is invalid: " : ": ") + verdict_text(file);
}

// What an invalid file holds is printed too, as far as its bytes go.
int show(const Command& command, const emulated::FolderRef& folder, const std::string& file_name,
         std::FILE* out, std::FILE* err) {
    const FileState file = read_file(folder);
    if (file.byte_count > 0) {
        const Description description = describe(file);
        print(out, command.json ? json_form(description) : text_form(description));
    }
    if (file.sound()) return 0;
    print(err, file_problem(file_name, file) + "\n");
    return EXIT_FILE;
}

int check(const emulated::FolderRef& folder, const std::string& file_name, std::FILE* err) {
    const FileState file = read_file(folder);
    if (file.sound()) return 0;
    print(err, file_problem(file_name, file) + "\n");
    return EXIT_FILE;
}

int set(const Command& command, const emulated::FolderRef& folder, const std::string& file_name,
        std::FILE* err) {
    std::vector<Change> changes;
    for (const std::string& assignment : command.assignments) {
        auto read = read_change(assignment);
        if (auto* refusal = std::get_if<Refusal>(&read)) return refuse(err, *refusal);
        Change& change = std::get<Change>(read);
        for (const Change& earlier : changes) {
            if (earlier.setting == change.setting)
                return refuse(err, Refusal{change.setting->name, "given twice"});
        }
        changes.push_back(std::move(change));
    }

    // Another --set, or a full-screen save, waits from here to the save.
    const auto lock = emulated::WriterLock::take(folder, CONFIG_FILE_NAME);
    const FileState file = read_file(folder);
    if (!file.sound() && !command.create) {
        print(err, file_problem(file_name, file) +
                       "; nothing written (--create starts from the built-in settings)\n");
        return EXIT_FILE;
    }
    FileState start = file;
    if (!file.sound()) {
        std::memcpy(start.bytes.data(), &BUILT_IN_CONFIG, CONFIG_SIZE);
        start.byte_count = CONFIG_SIZE;
        start.longer = false;
    }
    // A setting --show already shows with the value asked for is left as it
    // stands, whatever else its bytes hold: its page is not opened.
    const Description held = describe(start);
    std::erase_if(changes, [&](const Change& change) {
        return held.values[index_of(change.setting)] == shown_value(change);
    });
    if (file.sound() && changes.empty()) return 0;

    const TypingResult result = type_changes(folder, changes, !file.sound(), lock != nullptr);
    switch (result.ending) {
        case TypingResult::Ending::saved:
            return 0;
        case TypingResult::Ending::refused:
            return refuse(err, result.refusal);
        case TypingResult::Ending::save_failed:
            print(err,
                  "lxconfig: " + file_name +
                      ": the save failed (disk full or write protected); the file is as it was\n");
            return EXIT_FILE;
        case TypingResult::Ending::changed:
            print(err, "lxconfig: " + file_name +
                           ": changed by another program meanwhile; nothing written\n");
            return EXIT_FILE;
        case TypingResult::Ending::off_script:
            break;
    }
    print(err,
          "lxconfig: the pages did not go as expected (" + result.detail + "); nothing written\n");
    return EXIT_SOFTWARE;
}

}  // namespace

bool wanted(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (argument == "--") return false;
        if (argument == "--show" || argument == "--check" || argument == "--set") return true;
    }
    return false;
}

Reading read_command(const std::vector<std::string>& arguments) {
    Command command;
    int actions = 0;
    bool options_end = false;
    for (const std::string& argument : arguments) {
        if (!options_end && argument == "--") {
            options_end = true;
        } else if (!options_end && argument == "--show") {
            command.action = Command::Action::show;
            ++actions;
        } else if (!options_end && argument == "--check") {
            command.action = Command::Action::check;
            ++actions;
        } else if (!options_end && argument == "--set") {
            command.action = Command::Action::set;
            ++actions;
        } else if (!options_end && argument == "--json") {
            command.json = true;
        } else if (!options_end && argument == "--create") {
            command.create = true;
        } else if (!options_end && argument.starts_with("-") &&
                   argument.find('=') == std::string::npos) {
            return Reading{{}, "unknown option '" + argument + "'"};
        } else {
            command.assignments.push_back(argument);
        }
    }
    if (actions != 1) return Reading{{}, "give one of --show, --check and --set"};
    if (command.json && command.action != Command::Action::show)
        return Reading{{}, "--json goes with --show"};
    if (command.create && command.action != Command::Action::set)
        return Reading{{}, "--create goes with --set"};
    if (command.action != Command::Action::set && !command.assignments.empty()) {
        return Reading{{}, "unexpected argument '" + command.assignments.front() + "'"};
    }
    if (command.action == Command::Action::set && command.assignments.empty() && !command.create) {
        return Reading{{}, "--set needs at least one NAME=VALUE"};
    }
    return Reading{command, {}};
}

int run(const Command& command, const emulated::FolderRef& folder, const std::string& file_name,
        std::FILE* out, std::FILE* err) {
    switch (command.action) {
        case Command::Action::show:
            return show(command, folder, file_name, out, err);
        case Command::Action::check:
            return check(folder, file_name, err);
        case Command::Action::set:
            return set(command, folder, file_name, err);
    }
    return EXIT_SOFTWARE;
}

std::string usage_text() {
    return "Without the screen:\n"
           "  --show [--json]   print the settings of LEXIMOR.CFG as NAME = VALUE lines\n"
           "                    (or JSON); '#' lines say what the names cannot\n"
           "  --check           exit 0 for a sound LEXIMOR.CFG, else 1 with the reason\n"
           "  --set [--create] NAME=VALUE...\n"
           "                    type the settings into the pages and save; --create starts\n"
           "                    from the built-in settings when the file is missing or invalid\n"
           "\n"
           "Settings and the values they take (case does not matter):\n"
           "  color-style                A, B or C; 0 to 2; or the text, 'black on white'\n"
           "  word-processor             0 to 12, or the name on the page, 'Microsoft Word'\n"
           "  primary.word-definition    a hot key as the page names it: Alt-X, Ctrl-F1,\n"
           "  primary.phrase-capture       RShift-F1, LShift-pad-5, Ctrl-Home, Alt-1 ...\n"
           "  primary.options-menu         (the three keys of a set must differ)\n"
           "  alternate.word-definition\n"
           "  alternate.phrase-capture\n"
           "  alternate.options-menu\n"
           "  directory                  empty, or 3 to 78 characters; the page adds the\n"
           "                             closing backslash: directory=C:\\LEXIMOR\n"
           "\n"
           "Examples:\n"
           "  $ lxconfig -C ~/dos/leximor --set color-style=B primary.word-definition=Alt-X\n"
           "  $ lxconfig -C ~/dos/leximor --show\n"
           "  color-style = B: black on white\n"
           "  word-processor = Other\n"
           "  primary.word-definition = Alt-X\n"
           "  ...\n"
           "  directory = \n"
           "  $ lxconfig --set directory=C:\n"
           "  lxconfig: directory: \"C:\" is too short: the page takes no directory (empty)\n"
           "  or 3 to 78 characters; nothing written\n"
           "\n"
           "Exit status: 0 done; 1 LEXIMOR.CFG missing or invalid, or the save failed;\n"
           "2 a setting refused (nothing is written).\n";
}

}  // namespace settings
