#include "settings/settings.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <variant>

#include "settings/catalogue.h"
#include "settings/reading.h"
#include "settings/typing.h"

namespace settings {

namespace {

// Writes the bytes by count and not as a format, so a % in a directory prints as itself. Callers
// add their own line ends.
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
    // Has no prefix and no line end, because read_change puts it in a Refusal and named_setting
    // builds a whole message around it.
    return "no such setting; the settings are " + setting_names();
}

// NAME=VALUE, or NAME = VALUE as --show prints it: the one blank after " ="
// belongs to the separator, and the value is what follows it, exactly.
struct Assignment {
    std::string name;
    // Kept exactly as given, blanks included, since a directory is typed character by character;
    // read_change trims a copy for the other kinds.
    std::string value;
};

std::optional<Assignment> split(const std::string& assignment) {
    const size_t equals = assignment.find('=');
    if (equals == std::string::npos) return std::nullopt;
    const std::string_view before = std::string_view(assignment).substr(0, equals);
    std::string value = assignment.substr(equals + 1);
    // Both sides need the blank. "directory = " gives an empty value, which is how --show prints
    // an empty directory, while "directory= C:\X\" keeps its leading blank.
    if (before.ends_with(' ') && value.starts_with(' ')) value.erase(0, 1);
    return Assignment{std::string(trimmed(before)), std::move(value)};
}

// A NAME=VALUE checked against what its page offers; the pages themselves
// judge the rest when the value is typed.
std::variant<Change, Refusal> read_change(const std::string& assignment) {
    if (assignment.empty()) return Refusal{"", "an empty argument is no NAME=VALUE"};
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
            // The empty string equals no key's name, so a refused press is never dropped as
            // already held and does reach the page.
            return change.key != nullptr ? change.key->name : "";  // a refused one is typed
        case Kind::directory:
            return change.value;
    }
    return {};
}

// The pointer must point into SETTINGS, since the subtraction has no meaning for any other
// Setting.
size_t index_of(const Setting* setting) {
    return static_cast<size_t>(setting - SETTINGS.data());
}

int refuse(std::FILE* err, const Refusal& refusal) {
    const std::string setting = refusal.setting.empty() ? "" : refusal.setting + ": ";
    print(err, "lxconfig: " + setting + refusal.reason + "; nothing written\n");
    return EXIT_REFUSED;
}

// Leaves out the line end because set adds more to the sentence. A short file reads "is invalid:
// too short (100 of 252 bytes)", an absent one just ": missing".
std::string file_problem(const std::string& file_name, const FileState& file) {
    const bool invalid = file.verdict == FileState::Verdict::too_short ||
                         file.verdict == FileState::Verdict::checksum;
    return "lxconfig: " + file_name + (invalid ? " is invalid: " : ": ") + verdict_text(file);
}

// The exit code of a file that is not sound.
int file_exit_code(const FileState& file) {
    using Verdict = FileState::Verdict;
    switch (file.verdict) {
        case Verdict::sound:
            return 0;
        case Verdict::missing:
            return EXIT_MISSING;
        case Verdict::cannot_open:
            return file.dos_error == pc::DOS_ACCESS_DENIED ? EXIT_ACCESS_DENIED : EXIT_UNREADABLE;
        case Verdict::read_error:
            return EXIT_UNREADABLE;
        case Verdict::too_short:
        case Verdict::checksum:
            return EXIT_INVALID;
    }
    return EXIT_SOFTWARE;
}

int file_failure(std::FILE* err, const std::string& file_name, const FileState& file,
                 const std::string& after = "") {
    print(err, file_problem(file_name, file) + after + "\n");
    return file_exit_code(file);
}

// What an invalid file holds is printed too, as far as its bytes go; JSON
// says whether the file is valid, and why not, so it is printed for a missing
// file too.
int show(const Command& command, const emulated::FolderRef& folder, const std::string& file_name,
         std::FILE* out, std::FILE* err) {
    const FileState file = read_file(folder);
    const Description description = describe(file);
    if (command.json) {
        print(out, json_form(description,
                             file.sound() ? std::nullopt : std::optional(verdict_text(file))));
    } else if (file.byte_count > 0) {
        print(out, text_form(description));
    }
    if (file.sound()) return 0;
    return file_failure(err, file_name, file);
}

int check(const emulated::FolderRef& folder, const std::string& file_name, std::FILE* err) {
    const FileState file = read_file(folder);
    if (file.sound()) return 0;
    return file_failure(err, file_name, file);
}

// The settings by name, in the order given; none when a name is no
// setting's (said on standard error).
std::optional<std::vector<const Setting*>> named_settings(const std::vector<std::string>& names,
                                                          std::FILE* err) {
    std::vector<const Setting*> settings;
    for (const std::string& name : names) {
        const Setting* setting = find_setting(name);
        if (setting == nullptr) {
            print(err, "lxconfig: " + name + ": " + unknown_setting() + "\n");
            return std::nullopt;
        }
        settings.push_back(setting);
    }
    return settings;
}

// The values alone, one a line in the order asked, as --set takes them back.
// All of them or none: where a name cannot say what is stored, nothing is
// printed, so that no line stands in another's place; what the name cannot
// say goes to standard error.
int get(const Command& command, const emulated::FolderRef& folder, const std::string& file_name,
        std::FILE* out, std::FILE* err) {
    const auto settings = named_settings(command.names, err);
    if (!settings) return EXIT_REFUSED;
    const FileState file = read_file(folder);
    if (!file.sound()) return file_failure(err, file_name, file);
    const Description description = describe(file, *settings);
    std::string values;
    bool all_named = true;
    for (const Setting* setting : *settings) {
        const std::optional<std::string>& value = description.values[index_of(setting)];
        all_named = all_named && value.has_value();
        if (value) values += *value + "\n";
    }
    for (const Note& note : description.notes) {
        if (!note.setting.empty())
            print(err, "lxconfig: " + note.setting + ": " + note.text + "\n");
    }
    if (!all_named) return EXIT_FAILED;
    print(out, values);
    return 0;
}

// What --set takes for a setting, one value a line; where a rule says it
// better than a list (the directory), the rule as a '#' line, as --show
// prints what is no value.
int values(const Command& command, std::FILE* out, std::FILE* err) {
    const auto settings = named_settings(command.names, err);
    if (!settings) return EXIT_REFUSED;
    std::string text;
    switch (settings->front()->kind) {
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
            text = "# " + std::string(DIRECTORY_RULE) + "\n";
            break;
    }
    print(out, text);
    return 0;
}

// The lines of standard input as --set arguments: each line as it stands,
// without its line end; empty lines are passed over.
bool read_lines(std::FILE* in, std::vector<std::string>& lines, std::FILE* err) {
    std::string text;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        text.append(buffer, got);
    if (std::ferror(in)) {
        print(err, std::string("lxconfig: cannot read standard input: ") + std::strerror(errno) +
                       "; nothing written\n");
        return false;
    }
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (line.ends_with('\r')) line.pop_back();
        if (!line.empty()) lines.push_back(std::move(line));
        start = end + 1;
    }
    return true;
}

// The built-in settings, as a file that holds them.
FileState built_in_file() {
    FileState file;
    file.verdict = FileState::Verdict::sound;
    std::memcpy(file.bytes.data(), &BUILT_IN_CONFIG, CONFIG_SIZE);
    file.byte_count = CONFIG_SIZE;
    return file;
}

// A dry run's report: each setting the save would change, as --show prints
// it; every setting where the file would be made anew.
void print_changes(std::FILE* out, const FileState& after, const std::vector<Change>& changes,
                   bool whole_file) {
    std::vector<const Setting*> changed;
    for (const Setting& setting : SETTINGS) {
        const bool typed = std::any_of(changes.begin(), changes.end(), [&](const Change& change) {
            return change.setting == &setting;
        });
        if (whole_file || typed) changed.push_back(&setting);
    }
    const Description description = describe(after, changed);
    std::string text;
    for (const Setting* setting : changed) {
        const std::optional<std::string>& value = description.values[index_of(setting)];
        if (value) text += std::string(setting->name) + " = " + *value + "\n";
    }
    print(out, text);
}

int set(const Command& command, const std::vector<std::string>& assignments,
        const emulated::FolderRef& folder, const std::string& file_name, std::FILE* out,
        std::FILE* err) {
    std::vector<Change> changes;
    for (const std::string& assignment : assignments) {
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
    // instead of ending the process before it can (Windows has no such signal).
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    // Another --set, or a full-screen save, waits from here to the save.  So
    // does this one, for a while, where another program holds the lock; a
    // reader of the file can take it too.  A dry run writes nothing and
    // takes no lock.
    emulated::LockAttempt lock;
    if (!command.dry_run) {
        lock = emulated::WriterLock::take(folder, CONFIG_FILE_NAME, command.wait_seconds * 1000);
        if (lock.busy) {
            print(err, "lxconfig: " + file_name + ": another program holds it (waited " +
                           std::to_string(command.wait_seconds) +
                           " s; --wait=SECONDS waits longer); nothing written\n");
            return EXIT_FAILED;
        }
    }
    const FileState file = read_file(folder);
    if (!file.sound() && !command.create) {
        return file_failure(err, file_name, file,
                            "; nothing written (--create starts from the built-in settings)");
    }
    const FileState start = file.sound() ? file : built_in_file();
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

    const TypingResult result = type_changes(folder, changes, !file.sound(), lock.lock != nullptr,
                                             command.dry_run ? Finish::quit : Finish::save);
    switch (result.ending) {
        case TypingResult::Ending::saved:
            return 0;
        case TypingResult::Ending::typed: {
            FileState after = built_in_file();
            after.bytes = result.image;
            print_changes(out, after, changes, !file.sound());
            return 0;
        }
        case TypingResult::Ending::refused:
            return refuse(err, result.refusal);
        case TypingResult::Ending::save_failed: {
            const std::string system =
                result.system_error.empty() ? "" : " (" + result.system_error + ")";
            print(err,
                  "lxconfig: " + file_name +
                      ": the save failed: " + save_failure_text(result.save.failure) + system +
                      (result.save.copy_kept ? "; the new settings are kept in " + result.kept_copy
                                             : std::string("; the file is as it was")) +
                      "\n");
            return EXIT_FAILED;
        }
        case TypingResult::Ending::changed:
            print(err, "lxconfig: " + file_name +
                           ": changed by another program meanwhile; nothing written\n");
            return EXIT_FAILED;
        case TypingResult::Ending::off_script:
            break;
    }
    print(err,
          "lxconfig: the pages did not go as expected (" + result.detail + "); nothing written\n");
    return EXIT_SOFTWARE;
}

// NAME=VALUE for each setting, the lines of standard input where "-" stands.
int set(const Command& command, const emulated::FolderRef& folder, const std::string& file_name,
        std::FILE* in, std::FILE* out, std::FILE* err) {
    std::vector<std::string> assignments;
    bool read_in = false;
    for (const std::string& assignment : command.assignments) {
        if (assignment != "-") {
            assignments.push_back(assignment);
            continue;
        }
        if (read_in) return refuse(err, Refusal{"", "'-' (standard input) given twice"});
        read_in = true;
        if (!read_lines(in, assignments, err)) return EXIT_UNREADABLE;
    }
    return set(command, assignments, folder, file_name, out, err);
}

// Each setting back to its built-in value, typed into its page as --set does.
int unset(const Command& command, const emulated::FolderRef& folder, const std::string& file_name,
          std::FILE* out, std::FILE* err) {
    const auto settings = named_settings(command.names, err);
    if (!settings) return EXIT_REFUSED;
    const Description built_in = describe(built_in_file(), *settings);
    std::vector<std::string> assignments;
    for (const Setting* setting : *settings) {
        const std::optional<std::string>& value = built_in.values[index_of(setting)];
        if (!value) throw std::logic_error(std::string("no built-in value of ") + setting->name);
        assignments.push_back(std::string(setting->name) + "=" + *value);
    }
    return set(command, assignments, folder, file_name, out, err);
}

}  // namespace

int run(const Command& command, const emulated::FolderRef& folder, const std::string& file_name,
        std::FILE* in, std::FILE* out, std::FILE* err) {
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
            return set(command, folder, file_name, in, out, err);
        case Command::Action::unset:
            return unset(command, folder, file_name, out, err);
    }
    return EXIT_SOFTWARE;
}

}  // namespace settings
