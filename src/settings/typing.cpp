#include "settings/typing.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <functional>
#include <optional>

#include "app/host_interface.h"
#include "pc/emulated/keys.h"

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

// What --set says of a page the program was not on.
const char* name_of(Page page) {
    switch (page) {
        case Page::new_file:
            return "the first-run dialog";
        case Page::main_menu:
            return "the main menu";
        case Page::color_style:
            return "the color style page";
        case Page::word_processor:
            return "the word processor page";
        case Page::primary_hot_keys:
            return "the primary hot-key page";
        case Page::alternate_hot_keys:
            return "the alternate hot-key page";
        case Page::dictionary_directory:
            return "the dictionary directory page";
        default:
            return "another page";
    }
}

// The setting of hot key `index` (0 to 5, the record's order).
const Setting& hot_key_setting(size_t index) {
    for (const Setting& setting : SETTINGS) {
        if (setting.kind == Kind::hot_key && setting.hot_key == index) return setting;
    }
    throw OffScript{"no setting for hot key " + std::to_string(index)};
}

// The hot-key page of set `page`: 0 primary, 1 alternate.
Page hot_key_page(size_t page) {
    return page == 0 ? Page::primary_hot_keys : Page::alternate_hot_keys;
}

std::string names_of_page(size_t page) {
    std::string names;
    for (size_t slot = 0; slot < HOT_KEYS_PER_PAGE; ++slot) {
        if (!names.empty()) names += ", ";
        names += hot_key_setting(page * HOT_KEYS_PER_PAGE + slot).name;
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
                std::string(hot_key_setting(page * HOT_KEYS_PER_PAGE + a).name) + " and " +
                    hot_key_setting(page * HOT_KEYS_PER_PAGE + b).name,
                "both would be " + (name ? name->name : std::string("the same key")) +
                    "; the three hot keys of a page must all differ (the page beeps at Escape)"};
        }
    }
    return Refusal{names_of_page(page), "the page refuses to close (it beeps)"};
}

// One step of the script, taken when the program waits for a key.
struct Action {
    enum class Step {
        looked,           // nothing typed: the next step follows at once
        typed,            // a keystroke queued
        typed_and_again,  // a keystroke queued; the step runs again at the next wait
    };
    std::function<Step(Machine&)> run;
    std::function<Refusal(Machine&)> refusal;  // what a tone during it means
};
using Step = Action::Step;

class Typist : public emulated::Host {
public:
    void then(Action action) { actions_.push_back(std::move(action)); }

    void press(KeyPress press, std::function<Refusal(Machine&)> refusal = {}) {
        then(Action{[press](Machine& machine) {
                        type(machine, press);
                        return Step::typed;
                    },
                    std::move(refusal)});
    }
    void press(emulated::PhysicalKey key) { press(KeyPress{key, 0}); }

    void expect(Page page) {
        then(Action{[page](Machine&) {
                        if (open_page() != page)
                            throw OffScript{std::string("expected ") + name_of(page)};
                        return Step::looked;
                    },
                    {}});
    }

    // Down until the open page stands on `item`, as far as once round its items.
    void move_to(uint8_t item) {
        then(Action{[item, moves = 0](Machine& machine) mutable {
                        const PageItem at = current_item();
                        if (!at.found) throw OffScript{"the page stands on no item"};
                        if (at.item == item) return Step::looked;
                        if (++moves > MAX_MOVES) throw OffScript{"the page never reached its item"};
                        type(machine, KeyPress{keys::DOWN, 0});
                        return Step::typed_and_again;
                    },
                    {}});
    }

    bool save_failed() const { return save_failed_; }

    void wait_for_key(Machine& machine) override {
        while (!actions_.empty()) {
            Action action = std::move(actions_.front());
            actions_.pop_front();
            current_refusal_ = action.refusal;
            const Step step = action.run(machine);
            if (step == Step::typed_and_again) actions_.push_front(std::move(action));
            if (step != Step::looked) return;
        }
        // The last key chose "Save, then exit": only the notice of a failed
        // save waits for a key after it.
        if (!save_failed_ && open_page() == Page::changed_file) throw ChangedElsewhere{};
        if (!save_failed_ && open_page() == Page::save_failed) {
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
    // More than any page has items.
    static constexpr int MAX_MOVES = 16;

    static void type(Machine& machine, KeyPress press) {
        if (!machine.press(press.key, press.shift_flags))
            throw OffScript{"a key gave no keystroke"};
    }

    std::deque<Action> actions_;
    std::function<Refusal(Machine&)> current_refusal_;
    bool save_failed_ = false;
};

void choose_item(Typist& typist, Page page, uint8_t item) {
    typist.expect(page);
    typist.move_to(item);
    // Enter on the marked item would take the mark off.
    typist.then(Action{[item](Machine& machine) {
                           const PageItem marked = marked_item();
                           if (marked.found && marked.item == item) return Step::looked;
                           machine.press(keys::ENTER, 0);
                           return Step::typed;
                       },
                       {}});
    typist.press(keys::ESC);
}

void type_hot_keys(Typist& typist, size_t page, const std::vector<const Change*>& changes) {
    typist.expect(hot_key_page(page));
    for (const Change* change : changes) {
        typist.move_to(static_cast<uint8_t>(change->setting->hot_key - page * HOT_KEYS_PER_PAGE));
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
            typist.then(Action{[otherwise](Machine&) -> Step { throw Refused{otherwise}; }, {}});
            return;
        }
        const std::string name = change->key->name;
        typist.press(change->key->press, [setting, name](Machine&) {
            return Refusal{
                setting, "the page refuses " + name + " as a hot key (it beeps); " + HOT_KEY_RULE};
        });
    }
    typist.press(KeyPress{keys::ESC, 0}, [page](Machine&) -> Refusal {
        KeysNotDifferent keys{page, {}};
        std::copy_n(&image_to_save().hot_keys[page * HOT_KEYS_PER_PAGE], HOT_KEYS_PER_PAGE,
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
    typist.expect(Page::dictionary_directory);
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
    typist.then(Action{[typed](Machine&) -> Step {
                           if (open_page() == Page::dictionary_directory) {
                               throw Refused{Refusal{
                                   "directory", "\"" + typed +
                                                    "\" is too short: the page takes no directory "
                                                    "(empty) or 3 to 78 characters"}};
                           }
                           if (std::string_view(image_to_save().dict_dir).substr(0, typed.size()) !=
                               typed) {
                               throw Refused{Refusal{
                                   "directory", "the page did not take the characters as typed"}};
                           }
                           return Step::looked;
                       },
                       {}});
}

}  // namespace

TypingResult type_changes(const emulated::FolderRef& folder, const std::vector<Change>& changes,
                          bool from_defaults, bool locked, Finish finish) {
    Typist typist;
    if (from_defaults) {
        typist.expect(Page::new_file);
        typist.press(keys::ESC);  // declined: the defaults, and no empty file made
    }
    const auto open = [&](Page page) {
        typist.expect(Page::main_menu);
        typist.move_to(main_menu_item(page));
        typist.press(keys::ENTER);
    };
    for (const Change& change : changes) {
        if (change.setting->kind == Kind::color_style) {
            open(Page::color_style);
            choose_item(typist, Page::color_style, change.choice);
        }
    }
    for (const Change& change : changes) {
        if (change.setting->kind == Kind::word_processor) {
            open(Page::word_processor);
            choose_item(typist, Page::word_processor, change.choice);
        }
    }
    for (size_t page = 0; page < HOT_KEY_COUNT / HOT_KEYS_PER_PAGE; ++page) {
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
        open(hot_key_page(page));
        type_hot_keys(typist, page, page_changes);
    }
    for (const Change& change : changes) {
        if (change.setting->kind == Kind::directory) {
            open(Page::dictionary_directory);
            type_directory(typist, change);
        }
    }
    typist.expect(Page::main_menu);
    if (finish == Finish::save) {
        typist.move_to(save_and_exit_item());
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
                const ConfigWrite& save = last_save_result();
                failed.save = save;
                if (save.copy_kept) failed.kept_copy = kept_copy_name();
                if (const int error = machine.host_error(save.dos_error); error != 0)
                    failed.system_error = std::strerror(error);
                return failed;
            }
            if (*code != EXIT_OK) {
                return TypingResult{
                    TypingResult::Ending::off_script, {}, "return code " + std::to_string(*code)};
            }
            if (finish == Finish::save) return TypingResult{TypingResult::Ending::saved, {}, {}};
            TypingResult typed{TypingResult::Ending::typed, {}, {}};
            std::memcpy(typed.image.data(), &image_to_save(), CONFIG_SIZE);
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
