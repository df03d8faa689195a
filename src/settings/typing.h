// --set: the settings typed into the program's own pages on the emulated PC,
// as a user would type them, ending with "Save, then exit".
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/host_interface.h"
#include "settings/catalogue.h"
#include "settings/reading.h"

namespace settings {

// One NAME=VALUE, checked against what the page offers.
struct Change {
    const Setting* setting;
    std::string value;                           // as given
    uint8_t choice = 0;                          // color_style, word_processor: the item
    const HotKeyCatalogue::Name* key = nullptr;  // hot_key: a name the page shows
    // hot_key, a name the page does not show: the press it spells, typed
    // into the page for the page to refuse, and why it does.
    std::optional<KeyPress> refused_press = std::nullopt;
    std::string refusal = {};
};

struct Refusal {
    std::string setting;  // or the page's settings, "primary.word-definition and ..."
    std::string reason;
};

struct TypingResult {
    // typed: every change typed and the program left without saving (a dry
    // run).  changed: another program changed the file between the read and
    // the save (only where no writers' lock could be had); nothing written.
    enum class Ending { saved, typed, refused, save_failed, changed, off_script };
    Ending ending;
    Refusal refusal;     // refused
    std::string detail;  // off_script: where the program was not as expected
    ConfigWrite save = {SaveFailure::none, 0, false};  // save_failed: why
    std::string kept_copy = {};                        // save.copy_kept: where the new settings are
    std::string system_error = {};  // save_failed: what the system said, where it said anything
    std::array<uint8_t, CONFIG_SIZE> image = {};  // typed: what the pages hold
};

// How the run ends once the changes are typed: "Save, then exit", or Esc in
// the main menu, which leaves without saving.
enum class Finish { save, quit };

// Types `changes` (at most one per setting, none that the file already
// holds) into the program run in `folder`.  `from_defaults`: the file is
// missing or invalid and the first-run dialog is declined, so the pages start
// from the built-in image and nothing is written before the save.
// `locked`: the caller holds the writers' lock for the run.
TypingResult type_changes(const emulated::FolderRef& folder, const std::vector<Change>& changes,
                          bool from_defaults, bool locked, Finish finish = Finish::save);

}  // namespace settings
