// What the two random-run tests share: a random source, keystrokes, the
// screens of the program told apart, and the invariants watched between keys
// and at the end of a run on top of those of run_checks.h.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/app_fixture.h"
#include "app/config.h"
#include "app/program.h"
#include "app/run_checks.h"
#include "keyboard/key_input.h"
#include "pc/pc.h"

namespace app_test {

using harness::PhysicalKey;

constexpr size_t HEADER_END = COLOR_STYLE;  // header_word and header_text
constexpr size_t RESERVED = 35;
constexpr size_t WP_NAME_SIZE_BYTES = 32;
constexpr size_t DICT_DIR_BYTES = 80;
constexpr size_t KEY_SIZE = 3;
constexpr size_t SLOTS = 3;  // hot keys on one page

inline std::string hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof(text), "%Xh", value);
    return text;
}

// The engine's own output taken modulo: the same runs on every standard
// library, where the distributions may differ.
class Random {
public:
    explicit Random(uint32_t seed) : engine_(seed) {}
    uint32_t below(uint32_t n) { return engine_() % n; }
    bool chance(uint32_t percent) { return below(100) < percent; }
    uint8_t byte() { return static_cast<uint8_t>(below(256)); }
    uint8_t nonzero_byte() { return static_cast<uint8_t>(1 + below(255)); }
    template <typename T, size_t N>
    const T& one_of(const T (&items)[N]) {
        return items[below(N)];
    }

private:
    std::mt19937 engine_;
};

// ---- keystrokes ------------------------------------------------------------------

// One step of a script: a physical key with shift flags, or a word put into
// the type-ahead buffer as it stands.
struct Stroke {
    bool raw = false;
    PhysicalKey key = 0;
    uint16_t word = 0;
    uint8_t flags = 0;

    void type_into(TestPc& pc) const {
        if (raw) {
            pc.code(word, flags);
        } else {
            pc.key(key, flags);
        }
    }
    // Any press of the Esc key counts, whatever the BIOS makes of it: used only
    // to excuse a directory kept as typed.
    bool is_escape() const { return raw ? word == KEY_ESCAPE : key == keys::ESC; }
    bool is_enter() const {
        return raw ? (word & 0xFF) == CHAR_ENTER : key == keys::ENTER || key == keys::PAD_ENTER;
    }
    std::string describe() const {
        if (raw) return "word " + hex(word);
        return "key " + hex(key) + " flags " + hex(flags);
    }
};

inline Stroke press(PhysicalKey key, uint8_t flags = 0) {
    return Stroke{.raw = false, .key = key, .word = 0, .flags = flags};
}
inline Stroke word(uint16_t code) {
    return Stroke{.raw = true, .key = 0, .word = code, .flags = 0};
}

// ---- what the screen shows -----------------------------------------------------------

enum class View {
    dialog,  // the new-file dialog at start-up
    main_menu,
    colors,
    word_processor,
    primary_keys,
    alternate_keys,
    directory,
    other,
};
constexpr int PAGE_VIEWS = 5;  // colors to directory, in the main menu's order

inline int page_number(View view) {
    switch (view) {
        case View::colors:
            return 0;
        case View::word_processor:
            return 1;
        case View::primary_keys:
            return 2;
        case View::alternate_keys:
            return 3;
        case View::directory:
            return 4;
        default:
            return -1;
    }
}

// Every page opens its window at row 3, so its heading stands on row 4 beside
// the main menu's.
inline View view_of(const TestPc& pc) {
    const std::string heading_row = pc.row_text(4);
    auto has = [&](const char* text) { return heading_row.find(text) != std::string::npos; };
    if (!has("Configuration options")) {
        return pc.row_text(9).find("Running LXCONFIG for first time.") != std::string::npos
                   ? View::dialog
                   : View::other;
    }
    if (has("Select a color style")) return View::colors;
    if (has("Select a word processor")) return View::word_processor;
    if (has("Primary (starting) Hot Keys")) return View::primary_keys;
    if (has("Alternate Hot Keys")) return View::alternate_keys;
    if (has("Dictionary Disk & Directory")) return View::directory;
    return at_main_menu(pc) ? View::main_menu : View::other;
}

// ---- the invariants --------------------------------------------------------------------

// What the main menu looks like when no page is open: the same every time,
// but for where the bar stands.
struct MainMenuPicture {
    std::string text;
    std::string attributes;  // the item rows' bar columns left out
    uint16_t cursor_shape;
};

inline MainMenuPicture main_menu_picture(TestPc& pc) {
    MainMenuPicture picture;
    picture.text = pc.screen_text();
    for (int row = 0; row < pc::TEXT_ROWS; ++row) {
        for (int column = 0; column < pc::TEXT_COLUMNS; ++column) {
            const bool bar_cells = row >= FIRST_ITEM_ROW && row <= FIRST_ITEM_ROW + ITEM_QUIT &&
                                   column >= ITEMS_COLUMN && column < ITEMS_COLUMN + BAR_WIDTH;
            picture.attributes +=
                bar_cells ? '\0' : static_cast<char>(pc.attribute_at(row, column));
        }
    }
    picture.cursor_shape = pc.cursor_shape();
    return picture;
}

inline std::string title_frame() {
    std::string frame = "┌";
    for (int i = 0; i < 78; ++i)
        frame += "─";
    return frame + "┐";
}

// One run's watch over the program: built before the run, asked whenever the
// program waits for a key, and once more when the run is over.
class Watch {
public:
    Watch(TestPc& pc, bool slash_l)
        : title_attribute_(slash_l ? 0x07 : 0x70),
          page_start_(uint32_t{pc.machine().text_segment()} << 4),
          power_on_(pc.machine().memory() + VIDEO_START, pc.machine().memory() + VIDEO_END) {}

    // The first broken invariant, or "".
    std::string problem(TestPc& pc) {
        if (std::string stacks = stacks_problem(pc.machine()); !stacks.empty()) return stacks;
        if (std::string outside = outside_page_problem(pc); !outside.empty()) return outside;
        if (pc.row_text(0) != title_frame()) {
            return "row 0 is not the title frame: " + pc.row_text(0);
        }
        for (int column = 0; column < pc::TEXT_COLUMNS; ++column) {
            if (pc.attribute_at(0, column) != title_attribute_) {
                return "title frame attribute " + hex(pc.attribute_at(0, column)) + " at column " +
                       std::to_string(column);
            }
        }
        view_ = view_of(pc);
        if (view_ == View::other) {
            return "neither the dialog, the main menu nor a page:\n" + pc.screen_text();
        }
        // The main menu's bar is lit only while the main menu has the keys
        // (before the main menu opens, the title's shade has the bar's colour).
        const int bar = highlighted_item(pc);
        if (view_ == View::main_menu && bar < 0) return "the main menu shows no single bar";
        if (page_number(view_) >= 0 && bar != -1) {
            return "the main menu's bar is lit on item " + std::to_string(bar) + " under a page";
        }
        // A screen always stands on the same windows and saved cursors.
        const Depth depth = depth_of(pc.machine());
        const Depth& first = depths_.emplace(view_, depth).first->second;
        if (!(depth == first)) {
            return depth_text(depth) + " saved, the first time on this screen " + depth_text(first);
        }
        if (view_ == View::main_menu) {
            const MainMenuPicture now = main_menu_picture(pc);
            if (!main_menu_) {
                main_menu_ = now;
            } else if (now.text != main_menu_->text) {
                return "the main menu came back changed:\n" + now.text;
            } else if (now.attributes != main_menu_->attributes) {
                return "the main menu came back with other attributes";
            } else if (now.cursor_shape != main_menu_->cursor_shape) {
                return "the main menu came back with cursor shape " + hex(now.cursor_shape);
            }
        }
        return "";
    }

    View view() const { return view_; }

    // Neither the program nor the BIOS on its behalf changed a byte of video
    // memory beyond the 80 x 25 cells of the page in use.
    std::string outside_page_problem(TestPc& pc) const {
        const uint8_t* memory = pc.machine().memory();
        const uint32_t page_end = page_start_ + pc::TEXT_PAGE_BYTES;
        for (const auto& [from, to] :
             {std::pair{VIDEO_START, page_start_}, {page_end, VIDEO_END}}) {
            const auto changed =
                std::mismatch(memory + from, memory + to, power_on_.begin() + (from - VIDEO_START));
            if (changed.first != memory + to) {
                return "video memory changed outside the page at " +
                       hex(static_cast<uint32_t>(changed.first - memory));
            }
        }
        if (written_outside_page(pc.machine())) return "video memory written outside the page";
        return "";
    }

private:
    static constexpr uint32_t VIDEO_START = emulated::VIDEO_MEMORY;
    static constexpr uint32_t VIDEO_END = VIDEO_START + emulated::VIDEO_MEMORY_SIZE;

    uint8_t title_attribute_;
    uint32_t page_start_;
    std::vector<uint8_t> power_on_;
    std::map<View, Depth> depths_;
    std::optional<MainMenuPicture> main_menu_;
    View view_ = View::other;
};

// ---- the configuration record -----------------------------------------------------------

inline bool same_range(const Bytes& a, const Bytes& b, size_t from, size_t count) {
    return std::equal(a.begin() + from, a.begin() + from + count, b.begin() + from);
}

inline size_t hot_key_offset(int slot) {
    return KEYS + KEY_SIZE * slot;
}
inline size_t name_offset(int slot) {
    return NAMES + NAME_SIZE * slot;
}

// The resident dictionary could not tell two keys of one set apart.
inline std::string duplicate_keys_problem(const Bytes& image, int set) {
    for (int a = 0; a < 3; ++a) {
        for (int b = a + 1; b < 3; ++b) {
            const size_t x = hot_key_offset(set * 3 + a), y = hot_key_offset(set * 3 + b);
            if (image[x] == image[y] && image[x + 1] == image[y + 1]) {
                return "hot keys " + std::to_string(set * 3 + a + 1) + " and " +
                       std::to_string(set * 3 + b + 1) + " are the same: mask " + hex(image[x]) +
                       " scan " + hex(image[x + 1]);
            }
        }
    }
    return "";
}

// A directory the page left: a text of at most 79 characters with NULs after
// it, and a closing backslash on three or more characters unless Escape kept
// it as typed.
inline std::string directory_problem(const Bytes& image, bool kept_as_typed) {
    const auto begin = image.begin() + DICT_DIR;
    const auto end = begin + DICT_DIR_BYTES;
    const auto nul = std::find(begin, end, 0);
    if (nul == end) return "dict_dir has no NUL in its 80 bytes";
    if (std::any_of(nul, end, [](uint8_t b) { return b != 0; })) {
        return "dict_dir has bytes after its NUL: " + std::string(begin, end);
    }
    const size_t length = nul - begin;
    if (length >= 3 && !kept_as_typed && image[DICT_DIR + length - 1] != '\\') {
        return "dict_dir of " + std::to_string(length) +
               " characters has no closing backslash: " + std::string(begin, nul);
    }
    return "";
}

// What the pages did in one run, as seen from the screen between keys.
struct PageHistory {
    bool seen[PAGE_VIEWS] = {};
    bool directory_kept_as_typed = false;  // the last time the page was left, Escape left it
    size_t longest_directory = 0;          // of those the page left
};

// A saved record against the one the run started from: the bytes no page
// owns are kept, a page that never opened kept its fields, and each page left
// its fields as the resident dictionary can use them.
inline std::string saved_record_problem(const Bytes& saved, const Bytes& source,
                                        const PageHistory& pages) {
    if (saved.size() != IMAGE_SIZE) return "saved " + std::to_string(saved.size()) + " bytes";
    if (stored_checksum(saved) != sum_of(saved)) return "the saved checksum is wrong";
    if (!same_range(saved, source, 0, HEADER_END)) return "the header changed";
    if (saved[RESERVED] != source[RESERVED]) return "reserved_byte changed";
    if (!same_range(saved, source, WP_NAME, WP_NAME_SIZE_BYTES)) return "wp_name changed";
    for (int slot = 0; slot < 6; ++slot) {
        if (saved[name_offset(slot)] != source[name_offset(slot)]) {
            return "the capacity of name " + std::to_string(slot + 1) + " changed";
        }
    }
    const struct {
        size_t offset;
        const char* field;
    } choices[] = {{COLOR_STYLE, "color_style"}, {WP_INDEX, "wp_index"}};
    for (int page = 0; page < 2; ++page) {
        const size_t at = choices[page].offset;
        if (!pages.seen[page] && saved[at] != source[at]) {
            return std::string(choices[page].field) + " changed without its page";
        }
        // The page's marks are a 16-bit mask.
        if (pages.seen[page] && saved[at] >= 16) {
            return std::string(choices[page].field) + " " + std::to_string(saved[at]) +
                   " is beyond the marks";
        }
    }
    for (int set = 0; set < 2; ++set) {
        if (!pages.seen[2 + set]) {
            if (!same_range(saved, source, name_offset(3 * set), NAME_SIZE * SLOTS) ||
                !same_range(saved, source, hot_key_offset(3 * set), KEY_SIZE * SLOTS)) {
                return "hot key set " + std::to_string(set + 1) + " changed without its page";
            }
        } else if (std::string duplicates = duplicate_keys_problem(saved, set);
                   !duplicates.empty()) {
            return duplicates;
        }
    }
    if (!pages.seen[4]) {
        if (!same_range(saved, source, DICT_DIR, DICT_DIR_BYTES)) {
            return "dict_dir changed without its page";
        }
    } else if (std::string directory = directory_problem(saved, pages.directory_kept_as_typed);
               !directory.empty()) {
        return directory;
    }
    return "";
}

// Follows the pages from the screen: which opened, and what each left in
// config_image when it closed.
class PageWatch {
public:
    std::string problem(View before, View now, const Stroke* last) {
        const int page = page_number(now);
        if (page >= 0) history_.seen[page] = true;
        if (before == now || last == nullptr) return "";
        if (before == View::primary_keys || before == View::alternate_keys) {
            return duplicate_keys_problem(live_image(), before == View::primary_keys ? 0 : 1);
        }
        if (before == View::directory) {
            const Bytes image = live_image();
            const auto text = image.begin() + DICT_DIR;
            const size_t length = std::find(text, text + DICT_DIR_BYTES, 0) - text;
            history_.longest_directory = std::max(history_.longest_directory, length);
            history_.directory_kept_as_typed = last->is_escape();
            return directory_problem(image, history_.directory_kept_as_typed);
        }
        return "";
    }
    const PageHistory& history() const { return history_; }

private:
    PageHistory history_;
};

// A run that ended through DOS left a blank screen and the cursor as DOS had
// it, but homed.
inline std::string exit_problem(TestPc& pc, const RunResult& result, const Watch& watch) {
    if (result.ending == Ending::returned) return "run_program returned";
    if (result.ending != Ending::terminated) return "";
    if (result.return_code != 0) return "return code " + std::to_string(result.return_code);
    if (!screen_blank(pc)) return "the screen is not blank in 07h:\n" + pc.screen_text();
    if (pc.cursor_position() != 0) return "cursor left at " + hex(pc.cursor_position());
    if (pc.cursor_shape() != pc.machine().settings().cursor_shape) {
        return "cursor shape left " + hex(pc.cursor_shape());
    }
    return watch.outside_page_problem(pc);
}

}  // namespace app_test
