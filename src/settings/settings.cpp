#include "settings/settings.h"

#include <algorithm>
#include <csignal>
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

std::string unknown_setting() {
    return "no such setting; the settings are " + setting_names();
}

// NAME=VALUE, or NAME = VALUE as --show prints it: the one blank after " ="
// belongs to the separator, and the value is what follows it, exactly.
struct Assignment {
    std::string name;
    std::string value;
};

std::optional<Assignment> split(const std::string& assignment) {
    const size_t equals = assignment.find('=');
    if (equals == std::string::npos) return std::nullopt;
    const std::string_view before = std::string_view(assignment).substr(0, equals);
    std::string value = assignment.substr(equals + 1);
    if (before.ends_with(' ') && value.starts_with(' ')) value.erase(0, 1);
    return Assignment{std::string(trimmed(before)), std::move(value)};
}

// A NAME=VALUE checked against what its page offers; the pages themselves
// judge the rest when the value is typed.
std::variant<Change, Refusal> read_change(const std::string& assignment) {
    const std::optional<Assignment> parts = split(assignment);
    if (!parts) return Refusal{assignment, "not NAME=VALUE"};
    const std::string& name = parts->name;
    const Setting* setting = find_setting(name);
    if (setting == nullptr) return Refusal{name, unknown_setting()};
    Change change{.setting = setting, .value = parts->value};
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
                // The page never sees such a press: there is nothing to type.
                if (!gives_keystroke(*change.refused_press)) {
                    return Refusal{setting->name, "the PC gives no keystroke for " + value +
                                                      ", so the page never sees it; " +
                                                      HOT_KEY_RULE};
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

// What an invalid file holds is printed too, as far as its bytes go; JSON
// says whether the file is valid, so it is printed for a missing file too.
int show(const Command& command, const emulated::FolderRef& folder, const std::string& file_name,
         std::FILE* out, std::FILE* err) {
    const FileState file = read_file(folder);
    const Description description = describe(file);
    if (command.json) {
        print(out, json_form(description, file.sound()));
    } else if (file.byte_count > 0) {
        print(out, text_form(description));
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

const Setting* named_setting(const std::string& name, std::FILE* err) {
    const Setting* setting = find_setting(name);
    if (setting == nullptr) print(err, "lxconfig: " + name + ": " + unknown_setting() + "\n");
    return setting;
}

// The value alone, as --set takes it back; what the name cannot say goes to
// standard error.
int get(const Command& command, const emulated::FolderRef& folder, const std::string& file_name,
        std::FILE* out, std::FILE* err) {
    const Setting* setting = named_setting(command.name, err);
    if (setting == nullptr) return EXIT_REFUSED;
    const FileState file = read_file(folder);
    if (!file.sound()) {
        print(err, file_problem(file_name, file) + "\n");
        return EXIT_FILE;
    }
    const Description description = describe(file, {setting});
    const std::optional<std::string>& value = description.values[index_of(setting)];
    if (value) print(out, *value + "\n");
    for (const Note& note : description.notes) {
        if (note.setting == setting->name)
            print(err, "lxconfig: " + note.setting + ": " + note.text + "\n");
    }
    return value ? 0 : EXIT_FILE;
}

// What --set takes for a setting, one value a line.
int values(const Command& command, std::FILE* out, std::FILE* err) {
    const Setting* setting = named_setting(command.name, err);
    if (setting == nullptr) return EXIT_REFUSED;
    std::string text;
    switch (setting->kind) {
        case Kind::color_style:
            for (const std::string& item : color_style_texts())
                text += item + "\n";
            break;
        case Kind::word_processor:
            for (const std::string& item : word_processor_texts())
                text += item + "\n";
            break;
        case Kind::hot_key:
            for (const HotKeyCatalogue::Name& name : hot_key_catalogue().names())
                text += name.name + "\n";
            break;
        case Kind::directory:
            text = std::string(DIRECTORY_RULE) + "\n";
            break;
    }
    print(out, text);
    return 0;
}

int set(const Command& command, const emulated::FolderRef& folder, const std::string& file_name,
        std::FILE* err) {
    std::vector<Change> changes;
    for (const std::string& assignment : command.assignments) {
        if (assignment.starts_with('#')) continue;  // a note --show printed
        auto read = read_change(assignment);
        if (auto* refusal = std::get_if<Refusal>(&read)) return refuse(err, *refusal);
        Change& change = std::get<Change>(read);
        for (const Change& earlier : changes) {
            if (earlier.setting == change.setting)
                return refuse(err, Refusal{change.setting->name, "given twice"});
        }
        changes.push_back(std::move(change));
    }

    // A file-size limit fails the write (EFBIG), and the save says so,
    // instead of ending the process before it can.
    std::signal(SIGXFSZ, SIG_IGN);
    // Another --set, or a full-screen save, waits from here to the save.  So
    // does this one, for a while, where another program holds the lock; a
    // reader of the file can take it too.
    const emulated::LockAttempt lock =
        emulated::WriterLock::take(folder, CONFIG_FILE_NAME, command.wait_seconds * 1000);
    if (lock.busy) {
        print(err, "lxconfig: " + file_name + ": another program holds it (waited " +
                       std::to_string(command.wait_seconds) +
                       " s; --wait=SECONDS waits longer); nothing written\n");
        return EXIT_FILE;
    }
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
    if (!changes.empty()) {
        std::vector<const Setting*> changed;
        for (const Change& change : changes)
            changed.push_back(change.setting);
        const Description held = describe(start, changed);
        std::erase_if(changes, [&](const Change& change) {
            return held.values[index_of(change.setting)] == shown_value(change);
        });
    }
    if (file.sound() && changes.empty()) return 0;

    const TypingResult result = type_changes(folder, changes, !file.sound(), lock.lock != nullptr);
    switch (result.ending) {
        case TypingResult::Ending::saved:
            return 0;
        case TypingResult::Ending::refused:
            return refuse(err, result.refusal);
        case TypingResult::Ending::save_failed:
            print(err,
                  "lxconfig: " + file_name +
                      ": the save failed: " + save_failure_text(result.save.failure) +
                      (result.save.copy_kept ? "; the new settings are kept in " + result.kept_copy
                                             : std::string("; the file is as it was")) +
                      "\n");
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

int run(const Command& command, const emulated::FolderRef& folder, const std::string& file_name,
        std::FILE* out, std::FILE* err) {
    switch (command.action) {
        case Command::Action::show:
            return show(command, folder, file_name, out, err);
        case Command::Action::check:
            return check(folder, file_name, err);
        case Command::Action::get:
            return get(command, folder, file_name, out, err);
        case Command::Action::values:
            return values(command, out, err);
        case Command::Action::set:
            return set(command, folder, file_name, err);
    }
    return EXIT_SOFTWARE;
}

}  // namespace settings
