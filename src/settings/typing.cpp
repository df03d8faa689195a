#include "settings/typing.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <functional>
#include <optional>

#include "app/config.h"
#include "app/pages.h"
#include "app/program.h"
#include "pc/emulated/keys.h"
#include "toolkit/menu.h"

namespace settings {

namespace {

namespace keys = emulated::keys;
using emulated::Machine;

// The program was not where the script expected it: nothing is saved.
struct OffScript {
    std::string detail;
};

// A page refused what was typed into it (its tone, or its dialog opening
// again): nothing is saved.
struct Refused {
    Refusal refusal;
};

// The save asks whether to save over a file another program changed: the
// script does not; the run ends with nothing written.
struct ChangedElsewhere {};

// The window is on the screen: its heading stands on the row below its top frame line.
bool shows(const Machine& machine, const WindowDef& window) {
    if (window.heading == nullptr) return false;
    const std::string_view heading = trimmed(window.heading);
    std::string row;
    for (int column = window.left_column; column < window.left_column + window.width && column < 80;
         ++column) {
        row += static_cast<char>(machine.character_at(window.top_row + 1, column));
    }
    return !heading.empty() && row.find(heading) != std::string::npos;
}

// The menu's mark stands on `item`.
bool marked(const Machine& machine, const MenuDef& menu, uint8_t item) {
    const MenuState& state = menu.menu;
    return machine.character_at(state.first_item_row + item + state.mark_row,
                                state.items_column + state.mark_column) ==
           static_cast<uint8_t>(MARK_ON[1]);
}

std::string names_of_page(size_t page) {
    std::string names;
    for (size_t slot = 0; slot < HOT_KEYS_PER_PAGE; ++slot) {
        if (!names.empty()) names += ", ";
        names += SETTINGS[2 + page * HOT_KEYS_PER_PAGE + slot].name;
    }
    return names;
}

// A page that would not close: its three keys as they stood.  Named once
// the run is over, because naming a key runs the capture on a PC of its own.
struct KeysNotDifferent {
    size_t page;
    std::array<HotKey, HOT_KEYS_PER_PAGE> records;
};

// Which two keys of a page are the same, as the page's closing check finds them.
Refusal duplicate_keys(const KeysNotDifferent& keys) {
    const size_t page = keys.page;
    const auto& records = keys.records;
    for (size_t a = 0; a < HOT_KEYS_PER_PAGE; ++a) {
        for (size_t b = a + 1; b < HOT_KEYS_PER_PAGE; ++b) {
            if (records[a].shift_mask != records[b].shift_mask ||
                records[a].scan_code != records[b].scan_code)
                continue;
            const HotKeyCatalogue::Name* name = hot_key_catalogue().name_of(records[a]);
            return Refusal{
                std::string(SETTINGS[2 + page * HOT_KEYS_PER_PAGE + a].name) + " and " +
                    SETTINGS[2 + page * HOT_KEYS_PER_PAGE + b].name,
                "both would be " + (name ? name->name : std::string("the same key")) +
                    "; the three hot keys of a page must all differ (the page beeps at Escape)"};
        }
    }
    return Refusal{names_of_page(page), "the page refuses to close (it beeps)"};
}

// One step of the script, taken when the program waits for a key.
struct Action {
    std::function<bool(Machine&)> run;         // true: it queued a keystroke
    std::function<Refusal(Machine&)> refusal;  // what a tone during it means
};

class Typist : public emulated::Host {
public:
    void then(Action action) { actions_.push_back(std::move(action)); }

    void press(KeyPress press, std::function<Refusal(Machine&)> refusal = {}) {
        then(Action{[press](Machine& machine) {
                        if (!machine.press(press.key, press.shift_flags)) {
                            throw OffScript{"a key gave no keystroke"};
                        }
                        return true;
                    },
                    std::move(refusal)});
    }
    void press(emulated::PhysicalKey key, size_t times = 1) {
        for (size_t i = 0; i < times; ++i)
            press(KeyPress{key, 0});
    }

    void expect(const WindowDef& window) {
        then(Action{[&window](Machine& machine) {
                        if (!shows(machine, window)) {
                            throw OffScript{"expected \"" + std::string(trimmed(window.heading)) +
                                            "\" on the screen"};
                        }
                        return false;
                    },
                    {}});
    }

    bool save_failed() const { return save_failed_; }

    void wait_for_key(Machine& machine) override {
        while (!actions_.empty()) {
            Action action = std::move(actions_.front());
            actions_.pop_front();
            current_refusal_ = action.refusal;
            if (action.run(machine)) return;
        }
        // The last key chose "Save, then exit": only the notice of a failed
        // save waits for a key after it.
        if (!save_failed_ && shows_notice(machine, changed_file_dialog)) throw ChangedElsewhere{};
        if (!save_failed_ &&
            (shows_notice(machine, save_error_dialog) || shows_notice(machine, kept_copy_dialog))) {
            save_failed_ = true;
            current_refusal_ = {};
            machine.press(keys::ESC, 0);
            return;
        }
        throw OffScript{"the program still waits for a key after the save"};
    }

    void tone_started(Machine& machine, uint32_t) override {
        if (!current_refusal_) throw OffScript{"a tone sounded where none was expected"};
        throw Refused{current_refusal_(machine)};
    }

private:
    // A notice has no heading; its first line names it.
    static bool shows_notice(const Machine& machine, const WindowDef& dialog) {
        WindowDef notice = dialog;
        notice.heading = notice.texts;
        notice.top_row = static_cast<uint8_t>(notice.top_row + notice.top_margin);
        return shows(machine, notice);
    }

    std::deque<Action> actions_;
    std::function<Refusal(Machine&)> current_refusal_;
    bool save_failed_ = false;
};

constexpr uint8_t PAGE_COLOR = ITEM_COLORS;
constexpr uint8_t PAGE_WORD_PROCESSOR = ITEM_WORD_PROCESSOR;

void choose_item(Typist& typist, MenuDef& menu, uint8_t item) {
    typist.expect(menu.window);
    typist.press(keys::DOWN, item);  // the highlight starts on item 0
    // Enter on the marked item would take the mark off.
    typist.then(Action{[&menu, item](Machine& machine) {
                           return !marked(machine, menu, item) && machine.press(keys::ENTER, 0);
                       },
                       {}});
    typist.press(keys::ESC);
}

void type_hot_keys(Typist& typist, size_t page, const std::vector<const Change*>& changes) {
    typist.expect(hot_key_window);
    uint8_t line = 0;  // the page starts on Word Definition
    for (const Change* change : changes) {
        const uint8_t slot =
            static_cast<uint8_t>(change->setting->hot_key - page * HOT_KEYS_PER_PAGE);
        typist.press(keys::DOWN, slot - line);
        const std::string setting = change->setting->name;
        if (change->refused_press) {
            // The page beeps; or it takes the press as one of its own keys
            // (Escape, Enter, the arrows) or under another name (Ctrl-Alt-F1
            // is Alt-F1), which sets nothing either: the script ends there.
            const Refusal beeped{setting, "the page refuses " +
                                              std::string(trimmed(change->value)) +
                                              " as a hot key (it beeps); " + HOT_KEY_RULE};
            const Refusal otherwise{setting, change->refusal + "; " + HOT_KEY_RULE};
            typist.press(*change->refused_press, [beeped](Machine&) { return beeped; });
            typist.then(Action{[otherwise](Machine&) -> bool { throw Refused{otherwise}; }, {}});
            return;
        }
        const std::string name = change->key->name;
        typist.press(change->key->press, [setting, name](Machine&) {
            return Refusal{
                setting, "the page refuses " + name + " as a hot key (it beeps); " + HOT_KEY_RULE};
        });
        line = static_cast<uint8_t>((slot + 1) % HOT_KEYS_PER_PAGE);
    }
    typist.press(KeyPress{keys::ESC, 0}, [page](Machine&) -> Refusal {
        KeysNotDifferent keys{page, {}};
        std::copy_n(&config_image.hot_keys[page * HOT_KEYS_PER_PAGE], HOT_KEYS_PER_PAGE,
                    keys.records.begin());
        throw keys;
    });
}

// A directory of 79 characters closed by a backslash is what the page stores
// for the 78 characters before it: the page adds the backslash itself.
std::string typed_directory(const std::string& value) {
    constexpr size_t LONGEST_STORED = DICT_DIR_SIZE - 1;
    if (value.size() == LONGEST_STORED && value.back() == '\\' && value[value.size() - 2] != '\\') {
        return value.substr(0, value.size() - 1);
    }
    return value;
}

void type_directory(Typist& typist, const Change& change) {
    typist.expect(directory_dialog);
    const std::string typed = typed_directory(change.value);
    const auto too_long = [](Machine&) {
        return Refusal{"directory", "the page takes at most 78 characters (it beeps at the 79th)"};
    };
    for (char c : typed) {
        const std::optional<KeyPress> press = typing_press(c);
        if (!press) throw OffScript{"a character no key types"};
        typist.press(*press, too_long);
    }
    typist.press(keys::ENTER);
    typist.then(Action{[typed](Machine& machine) -> bool {
                           if (shows(machine, directory_dialog)) {
                               throw Refused{Refusal{
                                   "directory", "\"" + typed +
                                                    "\" is too short: the page takes no directory "
                                                    "(empty) or 3 to 78 characters"}};
                           }
                           if (std::string_view(config_image.dict_dir).substr(0, typed.size()) !=
                               typed) {
                               throw Refused{Refusal{
                                   "directory", "the page did not take the characters as typed"}};
                           }
                           return false;
                       },
                       {}});
}

}  // namespace

TypingResult type_changes(const emulated::FolderRef& folder, const std::vector<Change>& changes,
                          bool from_defaults, bool locked, Finish finish) {
    Typist typist;
    if (from_defaults) {
        typist.expect(new_config_dialog);
        typist.press(keys::ESC);  // declined: the defaults, and no empty file made
    }
    typist.expect(main_menu.window);

    uint8_t item = 0;  // where the main menu's highlight stands
    const auto open_page = [&](uint8_t page) {
        typist.press(keys::DOWN, page - item);
        typist.press(keys::ENTER);
        item = static_cast<uint8_t>(page + 1);  // after a page the bar moves on
    };
    for (const Change& change : changes) {
        if (change.setting->kind == Kind::color_style) {
            open_page(PAGE_COLOR);
            choose_item(typist, color_menu, change.choice);
        }
    }
    for (const Change& change : changes) {
        if (change.setting->kind == Kind::word_processor) {
            open_page(PAGE_WORD_PROCESSOR);
            choose_item(typist, wp_menu, change.choice);
        }
    }
    for (size_t page = 0; page < 2; ++page) {
        std::vector<const Change*> page_changes;
        for (size_t slot = 0; slot < HOT_KEYS_PER_PAGE; ++slot) {
            for (const Change& change : changes) {
                if (change.setting->kind == Kind::hot_key &&
                    change.setting->hot_key == page * HOT_KEYS_PER_PAGE + slot) {
                    page_changes.push_back(&change);
                }
            }
        }
        if (page_changes.empty()) continue;
        open_page(static_cast<uint8_t>(ITEM_PRIMARY_HOT_KEYS + page));
        type_hot_keys(typist, page, page_changes);
    }
    for (const Change& change : changes) {
        if (change.setting->kind == Kind::directory) {
            open_page(ITEM_DICTIONARY_DIRECTORY);
            type_directory(typist, change);
        }
    }
    if (finish == Finish::save) {
        typist.press(keys::DOWN, ITEM_SAVE_AND_EXIT - item);
        typist.press(keys::ENTER);
    } else {
        typist.press(keys::ESC);
    }

    std::optional<KeysNotDifferent> not_different;
    TypingResult result = [&] {
        emulated::Settings machine_settings;
        machine_settings.folder = folder;
        machine_settings.writers_locked = locked;
        emulated::PolledClock clock;
        Machine machine(machine_settings);
        machine.set_host(&typist);
        machine.set_clock(&clock);
        try {
            const std::optional<int> code = machine.run(run_program);
            if (!code)
                return TypingResult{TypingResult::Ending::off_script, {}, "the program returned"};
            if (typist.save_failed()) {
                TypingResult failed{TypingResult::Ending::save_failed, {}, {}};
                failed.save = last_save;
                if (last_save.copy_kept) failed.kept_copy = kept_copy;
                if (const int error = machine.host_error(last_save.dos_error); error != 0)
                    failed.system_error = std::strerror(error);
                return failed;
            }
            if (*code != EXIT_OK) {
                return TypingResult{
                    TypingResult::Ending::off_script, {}, "return code " + std::to_string(*code)};
            }
            if (finish == Finish::save) return TypingResult{TypingResult::Ending::saved, {}, {}};
            TypingResult typed{TypingResult::Ending::typed, {}, {}};
            std::memcpy(typed.image.data(), &config_image, CONFIG_SIZE);
            return typed;
        } catch (const Refused& refused) {
            return TypingResult{TypingResult::Ending::refused, refused.refusal, {}};
        } catch (const KeysNotDifferent& keys) {
            not_different = keys;
            return TypingResult{TypingResult::Ending::refused, {}, {}};
        } catch (const ChangedElsewhere&) {
            return TypingResult{TypingResult::Ending::changed, {}, {}};
        } catch (const OffScript& off) {
            return TypingResult{TypingResult::Ending::off_script, {}, off.detail};
        }
    }();
    if (not_different) result.refusal = duplicate_keys(*not_different);
    return result;
}

}  // namespace settings
