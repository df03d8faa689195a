// Random keys and random LEXIMOR.CFG files through the whole program, from
// start-up to exit.  Whenever the program waits for a key, the window and
// cursor stacks are whole, nothing has touched video memory outside the text
// page, the title frame stands and the main menu comes back exactly as it
// was.  At the end the file on disk is the old one, an empty new one or a
// sound record that kept every byte the pages do not own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/app_fixture.h"
#include "app/config.h"
#include "app/program.h"
#include "app/stack_checks.h"
#include "keyboard/key_input.h"
#include "screen/cursor.h"
#include "screen/video.h"
#include "toolkit/window.h"

namespace {

using namespace app_test;
using emulated::Settings;
using harness::FLAG_ALT;
using harness::FLAG_CAPS_LOCK;
using harness::FLAG_CTRL;
using harness::FLAG_LEFT_SHIFT;
using harness::FLAG_NUM_LOCK;
using harness::FLAG_RIGHT_SHIFT;
using harness::PhysicalKey;

constexpr size_t HEADER_END = COLOR_STYLE;  // header_word and header_text
constexpr size_t RESERVED = 35;
constexpr size_t WP_NAME_SIZE_BYTES = 32;
constexpr size_t DICT_DIR_BYTES = 80;
constexpr size_t KEY_SIZE = 3;
constexpr size_t SLOTS = 3;  // hot keys on one page

std::string hex(unsigned value) {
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

Stroke press(PhysicalKey key, uint8_t flags = 0) {
    return Stroke{.raw = false, .key = key, .word = 0, .flags = flags};
}
Stroke word(uint16_t code) {
    return Stroke{.raw = true, .key = 0, .word = code, .flags = 0};
}

// clang-format off
constexpr PhysicalKey NAVIGATION_KEYS[] = {
    keys::UP, keys::DOWN, keys::LEFT, keys::RIGHT, keys::HOME, keys::END, keys::PAGE_UP,
    keys::PAGE_DOWN, keys::INSERT, keys::DELETE, keys::BACKSPACE, keys::TAB,
};
constexpr PhysicalKey TYPING_KEYS[] = {
    keys::A, keys::B, keys::C, keys::D, keys::E, keys::F, keys::G, keys::H, keys::I, keys::J,
    keys::K, keys::L, keys::M, keys::N, keys::O, keys::P, keys::Q, keys::R, keys::S, keys::T,
    keys::U, keys::V, keys::W, keys::X, keys::Y, keys::Z,
    keys::N1, keys::N2, keys::N3, keys::N4, keys::N5, keys::N6, keys::N7, keys::N8, keys::N9,
    keys::N0, keys::MINUS, keys::EQUALS, keys::LEFT_BRACKET, keys::RIGHT_BRACKET,
    keys::SEMICOLON, keys::APOSTROPHE, keys::GRAVE, keys::BACKSLASH, keys::COMMA, keys::PERIOD,
    keys::SLASH, keys::SPACE, keys::ISO_BACKSLASH,
};
constexpr PhysicalKey FUNCTION_KEYS[] = {
    keys::F1, keys::F2, keys::F3, keys::F4, keys::F5, keys::F6,
    keys::F7, keys::F8, keys::F9, keys::F10, keys::F11, keys::F12,
};
constexpr PhysicalKey KEYPAD_KEYS[] = {
    keys::PAD_0, keys::PAD_1, keys::PAD_2, keys::PAD_3, keys::PAD_4, keys::PAD_5, keys::PAD_6,
    keys::PAD_7, keys::PAD_8, keys::PAD_9, keys::PAD_PERIOD, keys::PAD_STAR, keys::PAD_MINUS,
    keys::PAD_PLUS, keys::PAD_SLASH, keys::PAD_ENTER,
};
// Pressed alone they give no keystroke, only flags.
constexpr PhysicalKey MODIFIER_KEYS[] = {
    keys::LEFT_SHIFT, keys::RIGHT_SHIFT, keys::LEFT_CTRL, keys::RIGHT_CTRL, keys::LEFT_ALT,
    keys::RIGHT_ALT, keys::CAPS_LOCK, keys::NUM_LOCK, keys::SCROLL_LOCK, keys::PRINT_SCREEN,
};
constexpr uint8_t BOTH_SHIFTS = FLAG_LEFT_SHIFT | FLAG_RIGHT_SHIFT;
constexpr uint8_t COMBINATIONS[] = {
    FLAG_CTRL, FLAG_ALT, FLAG_LEFT_SHIFT, FLAG_RIGHT_SHIFT, BOTH_SHIFTS,
    FLAG_CTRL | FLAG_ALT, FLAG_CTRL | FLAG_LEFT_SHIFT, FLAG_ALT | FLAG_RIGHT_SHIFT,
    FLAG_CTRL | BOTH_SHIFTS, FLAG_CTRL | FLAG_ALT | BOTH_SHIFTS,
};
// clang-format on

uint8_t one_shift(Random& random) {
    return random.chance(50) ? FLAG_LEFT_SHIFT : FLAG_RIGHT_SHIFT;
}

// Weighted so that a run goes deep: Esc and Enter, which leave pages and the
// program, are rarer than keys that move about or are typed.
Stroke random_stroke(Random& random) {
    const uint32_t roll = random.below(100);
    if (roll < 26) {
        const uint8_t flags = random.chance(20) ? random.one_of(COMBINATIONS) : 0;
        return press(random.one_of(NAVIGATION_KEYS), flags);
    }
    if (roll < 34) {
        const uint8_t flags = random.chance(15) ? random.one_of(COMBINATIONS) : 0;
        return press(random.chance(75) ? keys::ENTER : keys::PAD_ENTER, flags);
    }
    if (roll < 38) return press(keys::ESC, random.chance(20) ? random.one_of(COMBINATIONS) : 0);
    if (roll < 61) {
        return press(random.one_of(TYPING_KEYS), random.chance(30) ? one_shift(random) : 0);
    }
    if (roll < 75) {
        const bool function_key = random.chance(30);
        return press(function_key ? random.one_of(FUNCTION_KEYS) : random.one_of(TYPING_KEYS),
                     random.one_of(COMBINATIONS));
    }
    if (roll < 83) {
        return press(random.one_of(FUNCTION_KEYS), random.chance(40) ? one_shift(random) : 0);
    }
    if (roll < 90) {
        uint8_t flags = random.chance(50) ? FLAG_NUM_LOCK : 0;
        if (random.chance(25)) flags |= random.one_of(COMBINATIONS);
        return press(random.one_of(KEYPAD_KEYS), flags);
    }
    if (roll < 93) return press(random.one_of(MODIFIER_KEYS), random.chance(50) ? FLAG_CTRL : 0);
    // Words no key of this keyboard gives: Ctrl-Break's 0000h, characters of
    // the upper half typed on the keypad with Alt, and anything at all.
    const uint32_t kind = random.below(3);
    if (kind == 0) return word(0x0000);
    if (kind == 1) return word(static_cast<uint16_t>(0x80 + random.below(0x80)));
    return word(static_cast<uint16_t>(random.below(0x10000)));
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

int page_number(View view) {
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
View view_of(const TestPc& pc) {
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
    // Beside the main menu and its shadow the title's shade shows through.
    for (int column = ITEMS_COLUMN + BAR_WIDTH + 3; column < 79; ++column) {
        if (pc.character_at(4, column) != 0xB1) return View::other;
    }
    return View::main_menu;
}

// ---- the invariants --------------------------------------------------------------------

// What the main menu looks like when no page is open: the same every time,
// but for where the bar stands.
struct MainMenuPicture {
    std::string text;
    std::string attributes;  // the item rows' bar columns left out
    uint16_t cursor_shape;
};

MainMenuPicture main_menu_picture(TestPc& pc) {
    MainMenuPicture picture;
    picture.text = pc.screen_text();
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            const bool bar_cells = row >= FIRST_ITEM_ROW && row <= FIRST_ITEM_ROW + ITEM_QUIT &&
                                   column >= ITEMS_COLUMN && column < ITEMS_COLUMN + BAR_WIDTH;
            picture.attributes +=
                bar_cells ? '\0' : static_cast<char>(pc.attribute_at(row, column));
        }
    }
    picture.cursor_shape = pc.cursor_shape();
    return picture;
}

std::string title_frame() {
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
        if (std::string stack = window_stack_problem(pc.machine()); !stack.empty()) return stack;
        if (cursor_stack_top > CURSOR_STACK_DEPTH) {
            return "cursor stack depth " + std::to_string(cursor_stack_top);
        }
        if (std::string outside = outside_page_problem(pc); !outside.empty()) return outside;
        if (pc.row_text(0) != title_frame()) {
            return "row 0 is not the title frame: " + pc.row_text(0);
        }
        for (int column = 0; column < 80; ++column) {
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
        const uint32_t block = uint32_t{video_state.window_stack_segment} << 4;
        const Depth depth = {word_at(pc.machine(), block + STACK_ENTRY_COUNT),
                             word_at(pc.machine(), block + STACK_NEXT_DATA), cursor_stack_top};
        const Depth& first = depths_.emplace(view_, depth).first->second;
        if (!(depth == first)) {
            return std::to_string(depth.windows) + " windows (" + std::to_string(depth.next_data) +
                   " bytes) and " + std::to_string(depth.cursors) +
                   " cursors saved, the first time on this screen " +
                   std::to_string(first.windows) + " (" + std::to_string(first.next_data) +
                   ") and " + std::to_string(first.cursors);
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
        const std::vector<uint32_t>& writes = pc.machine().video_write_counts();
        if (writes.size() != VIDEO_END - VIDEO_START) return "video write counts of another size";
        const uint32_t page_end = page_start_ + PAGE_BYTES;
        for (const auto& [from, to] :
             {std::pair{VIDEO_START, page_start_}, {page_end, VIDEO_END}}) {
            const auto changed =
                std::mismatch(memory + from, memory + to, power_on_.begin() + (from - VIDEO_START));
            if (changed.first != memory + to) {
                return "video memory changed outside the page at " +
                       hex(static_cast<uint32_t>(changed.first - memory));
            }
            const auto written = std::find_if(writes.begin() + (from - VIDEO_START),
                                              writes.begin() + (to - VIDEO_START),
                                              [](uint32_t count) { return count != 0; });
            if (written != writes.begin() + (to - VIDEO_START)) {
                return "video memory written outside the page at " +
                       hex(static_cast<uint32_t>(VIDEO_START + (written - writes.begin())));
            }
        }
        return "";
    }

private:
    static constexpr uint32_t VIDEO_START = 0xB0000;
    static constexpr uint32_t VIDEO_END = 0xC0000;
    static constexpr uint32_t PAGE_BYTES = 80 * 25 * 2;

    uint8_t title_attribute_;
    uint32_t page_start_;
    std::vector<uint8_t> power_on_;
    struct Depth {
        uint16_t windows;
        uint16_t next_data;
        uint8_t cursors;
        bool operator==(const Depth&) const = default;
    };
    std::map<View, Depth> depths_;
    std::optional<MainMenuPicture> main_menu_;
    View view_ = View::other;
};

// ---- the configuration record -----------------------------------------------------------

bool same_range(const Bytes& a, const Bytes& b, size_t from, size_t count) {
    return std::equal(a.begin() + from, a.begin() + from + count, b.begin() + from);
}

size_t hot_key_offset(int slot) {
    return KEYS + KEY_SIZE * slot;
}
size_t name_offset(int slot) {
    return NAMES + NAME_SIZE * slot;
}

// The resident dictionary could not tell two keys of one set apart.
std::string duplicate_keys_problem(const Bytes& image, int set) {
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
std::string directory_problem(const Bytes& image, bool kept_as_typed) {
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
std::string saved_record_problem(const Bytes& saved, const Bytes& source,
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

// How a run started: which file lay in the directory.
enum class Start { no_file, sound_file, unsound_file };

const char* start_name(Start start) {
    switch (start) {
        case Start::no_file:
            return "no file";
        case Start::sound_file:
            return "a sound file";
        case Start::unsound_file:
            return "an unsound file";
    }
    return "";
}

// A run that ended through DOS left a blank screen and the cursor as DOS had
// it, but homed.
std::string exit_problem(TestPc& pc, const RunResult& result, const Watch& watch) {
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

// The file is as the run found it, empty from the new-file dialog, or a
// record that a save wrote.
std::string file_problem(TestPc& pc, const RunResult& result, Start start, const Bytes& original,
                         const PageHistory& pages) {
    const std::vector<std::string> names = pc.file_names();
    for (const std::string& name : names) {
        if (name != NAME) return "a file " + name + " was left behind";
    }
    if (!pc.file_exists(NAME)) return start == Start::no_file ? "" : "the file is gone";
    const Bytes now = pc.read_file(NAME);
    if (start != Start::no_file && now == original) return "";
    if (now.empty()) return start == Start::sound_file ? "a sound file was emptied" : "";
    if (result.ending != Ending::terminated) return "the file changed but the program runs on";
    return saved_record_problem(now, start == Start::sound_file ? original : built_in_image(),
                                pages);
}

// ---- random keys into the whole program ------------------------------------------------

// Draws the keys of one run.  In the directory dialog now and then a burst
// of typing, so that the line editor also fills up.  The main menu would end
// most runs within a few keys: there Esc, and Enter on its two ways out, are
// mostly drawn again, Enter on "Save" less often so that enough runs end in a
// save.
class KeySource {
public:
    explicit KeySource(Random& random) : random_(random) {}

    Stroke next(View view, const TestPc& pc) {
        if (burst_left_ > 0) {
            --burst_left_;
            return press(random_.one_of(TYPING_KEYS), random_.chance(30) ? one_shift(random_) : 0);
        }
        if (view == View::directory && random_.chance(15)) burst_left_ = 10 + random_.below(80);
        for (;;) {
            const Stroke stroke = random_stroke(random_);
            if (view != View::main_menu) return stroke;
            const int bar = highlighted_item(pc);
            uint32_t kept_percent = 100;
            if (stroke.is_escape()) kept_percent = 4;
            if (stroke.is_enter() && bar == ITEM_QUIT) kept_percent = 6;
            if (stroke.is_enter() && bar == ITEM_SAVE_AND_EXIT) kept_percent = 30;
            if (random_.chance(kept_percent)) return stroke;
        }
    }

private:
    Random& random_;
    uint32_t burst_left_ = 0;
};

TEST(RandomKeys, KeepTheStacksTheScreenAndTheFileWhole) {
    constexpr uint32_t SEEDS = 40;
    constexpr size_t KEYS_PER_RUN = 300;
    int runs_seeing[PAGE_VIEWS] = {};
    int saves = 0, other_exits = 0, scripts_ended = 0;
    size_t longest_directory = 0;

    for (uint32_t seed = 1; seed <= SEEDS; ++seed) {
        Random random(seed);
        Settings settings;
        settings.video_mode = random.chance(50) ? 3 : 7;
        const bool slash_l = random.chance(40);
        settings.command_tail = slash_l ? (random.chance(50) ? "/L" : " /l") : "";
        const uint8_t locks[] = {FLAG_NUM_LOCK, FLAG_CAPS_LOCK, FLAG_NUM_LOCK | FLAG_CAPS_LOCK};
        settings.lock_flags = random.chance(25) ? random.one_of(locks) : 0;
        settings.enhanced_keyboard = !random.chance(15);
        // Where DOS left the cursor, to be given back at the exit.
        const uint16_t shapes[] = {0x0607, 0x0B0C, 0x0007, 0x0D0E};
        settings.cursor_shape = random.one_of(shapes);
        settings.cursor_position = static_cast<uint16_t>(random.below(25) << 8 | random.below(80));

        Start start = Start::no_file;
        Bytes original;
        switch (random.below(5)) {
            case 0:
                break;
            case 1:
                start = Start::sound_file, original = built_in_image();
                break;
            case 2:
                start = Start::sound_file, original = foreign_image();
                break;
            case 3:
                start = Start::unsound_file, original = unsound_image();
                break;
            default:
                start = Start::unsound_file;
                original = foreign_image();
                original.resize(random.below(IMAGE_SIZE));
                break;
        }
        const std::string setup = "seed " + std::to_string(seed) + ": mode " +
                                  std::to_string(settings.video_mode) + ", tail \"" +
                                  settings.command_tail + "\", locks " + hex(settings.lock_flags) +
                                  (settings.enhanced_keyboard ? "" : ", 84 keys") + ", cursor " +
                                  hex(settings.cursor_shape) + ", " + start_name(start) + " of " +
                                  std::to_string(original.size()) + " bytes";
        TestPc pc(settings);
        if (start != Start::no_file) pc.write_file(NAME, original);
        Watch watch(pc, slash_l);
        PageWatch pages;
        KeySource source(random);
        std::string failure;
        std::vector<Stroke> strokes;  // the keys given so far
        View before = View::other;
        // Runs whenever the program waits for a key: checks what the last key
        // left, then gives the next.
        std::function<void(TestPc&)> between_keys = [&](TestPc& p) {
            const size_t k = strokes.size();
            const Stroke* last = k == 0 ? nullptr : &strokes.back();
            std::string problem = watch.problem(p);
            if (problem.empty()) problem = pages.problem(before, watch.view(), last);
            before = watch.view();
            if (!problem.empty()) {
                failure = "after key " + std::to_string(k) +
                          (last ? " (" + last->describe() + ")" : std::string(" (none)")) + ": " +
                          problem;
                throw harness::ScriptEnded{};
            }
            if (k == KEYS_PER_RUN) return;
            strokes.push_back(source.next(watch.view(), p));
            strokes.back().type_into(p);
            p.check(between_keys);
        };
        pc.check(between_keys);

        const RunResult result = pc.run(run_program);
        if (!failure.empty()) {
            ADD_FAILURE() << setup << ", " << failure;
            continue;
        }
        std::string problem = exit_problem(pc, result, watch);
        if (problem.empty()) problem = file_problem(pc, result, start, original, pages.history());
        if (!problem.empty()) {
            ADD_FAILURE() << setup << ", at the end, " << strokes.size()
                          << " keys read: " << problem;
            continue;
        }

        longest_directory = std::max(longest_directory, pages.history().longest_directory);
        for (int page = 0; page < PAGE_VIEWS; ++page)
            runs_seeing[page] += pages.history().seen[page] ? 1 : 0;
        const bool saved = pc.file_exists(NAME) && pc.read_file(NAME).size() == IMAGE_SIZE &&
                           (start != Start::sound_file || pc.read_file(NAME) != original);
        if (result.ending == Ending::script_ended) {
            ++scripts_ended;
        } else if (saved) {
            ++saves;
        } else {
            ++other_exits;
        }
    }

    // The mix of keys reaches every page and every way out, or the runs
    // above prove little.
    for (int page = 0; page < PAGE_VIEWS; ++page) {
        EXPECT_GE(runs_seeing[page], 3) << "page " << page;
    }
    EXPECT_GE(saves, 2);
    EXPECT_GE(other_exits, 2);
    EXPECT_GE(scripts_ended, 2);
    EXPECT_GE(longest_directory, 40u);
}

// ---- random files into the reader and the pages ---------------------------------------

struct RandomFile {
    Bytes bytes;
    bool sound;  // at least 252 bytes and the checksum fits
};

// Half are sound records whose fields are pushed to their limits; the others
// are of any length with a checksum that does not fit.
RandomFile random_file(Random& random) {
    RandomFile file;
    file.sound = random.chance(50);
    const size_t length = file.sound ? IMAGE_SIZE + random.below(49) : random.below(301);
    for (size_t i = 0; i < length; ++i)
        file.bytes.push_back(random.byte());
    if (!file.sound) {
        if (length >= IMAGE_SIZE && sum_of(file.bytes) == stored_checksum(file.bytes)) {
            file.bytes[CHECKSUM_OFFSET] ^= 0x01;
        }
        return file;
    }
    Bytes& b = file.bytes;
    // Names of twelve characters without a NUL, now and then one shorter with
    // bytes after its NUL that must not show.
    for (int slot = 0; slot < 6; ++slot) {
        for (size_t i = 0; i < 12; ++i)
            b[name_offset(slot) + 1 + i] = random.nonzero_byte();
        if (random.chance(25)) b[name_offset(slot) + 1 + random.below(12)] = 0;
    }
    for (size_t i = 0; i < DICT_DIR_BYTES; ++i)
        b[DICT_DIR + i] = random.nonzero_byte();
    // A set with two equal keys cannot be closed until the keys differ.
    for (int set = 0; set < 2; ++set) {
        if (!random.chance(25)) continue;
        const size_t from = hot_key_offset(3 * set + random.below(3));
        const size_t to = hot_key_offset(3 * set + random.below(3));
        b[to] = b[from];
        b[to + 1] = b[from + 1];
    }
    const uint16_t sum = sum_of(b);
    b[CHECKSUM_OFFSET] = static_cast<uint8_t>(sum);
    b[CHECKSUM_OFFSET + 1] = static_cast<uint8_t>(sum >> 8);
    return file;
}

// The name a hot-key page shows in its 16 cells: the text up to its NUL,
// never more than its 12 bytes.
std::string shown_name(const Bytes& image, int slot) {
    std::string shown;
    for (size_t i = 0; i < 12 && image[name_offset(slot) + 1 + i] != 0; ++i)
        shown += static_cast<char>(image[name_offset(slot) + 1 + i]);
    return shown + std::string(16 - shown.size(), ' ');
}

constexpr int NAME_COLUMN = 60;
constexpr int FIRST_NAME_ROW = 6;

// Goes through every page in the main menu's order, leaving each with Esc,
// then quits or saves.  A hot-key page that refuses Esc is given three new
// keys first.  Each step is chosen from the screen when the program waits.
class PageTour {
public:
    PageTour(TestPc& pc, Watch& watch, const RandomFile& file, bool save)
        : pc_(pc), watch_(watch), file_(file), save_(save) {}

    void start() {
        pc_.check([this](TestPc& p) { step(p); });
    }
    const std::string& failure() const { return failure_; }
    bool retyped(int set) const { return retyped_[set]; }
    const PageHistory& history() const { return pages_.history(); }

private:
    void give(const std::vector<Stroke>& strokes) {
        for (const Stroke& stroke : strokes)
            stroke.type_into(pc_);
        last_ = strokes.back();
        pc_.check([this](TestPc& p) { step(p); });
    }

    [[noreturn]] void fail(const std::string& problem) {
        failure_ = "step " + std::to_string(steps_) + ": " + problem;
        throw harness::ScriptEnded{};
    }

    void step(TestPc& p) {
        if (++steps_ > 40) fail("the tour does not end");
        std::string problem = watch_.problem(p);
        if (problem.empty()) {
            problem = pages_.problem(before_, watch_.view(), steps_ == 1 ? nullptr : &last_);
        }
        if (!problem.empty()) fail(problem);
        const View view = before_ = watch_.view();
        if (view == View::dialog) {
            if (file_.sound) fail("a sound file was refused");
            dialog_seen_ = true;
            // Enter has an empty file made: only a save may change the file.
            give({press(save_ ? keys::ENTER : keys::ESC)});
            return;
        }
        if (!file_.sound && !dialog_seen_) fail("an unsound file was taken");
        if (view == View::main_menu) {
            const int bar = highlighted_item(p);
            if (pages_done_ < PAGE_VIEWS) {
                if (bar != pages_done_) fail("the bar stands on item " + std::to_string(bar));
                give({press(keys::ENTER)});
            } else if (bar == ITEM_SAVE_AND_EXIT) {
                give({press(save_ ? keys::ENTER : keys::DOWN)});
            } else if (bar == ITEM_QUIT && !save_) {
                give({press(keys::ENTER)});
            } else {
                fail("the bar stands on item " + std::to_string(bar));
            }
            return;
        }
        const int page = page_number(view);
        if (page != pages_done_ && page != pages_done_ - 1) fail("page " + std::to_string(page));
        if (page == pages_done_) {
            ++pages_done_;
            if (file_.sound) check_page(p, view);
            give({press(keys::ESC)});
            return;
        }
        // Still open after Esc: only a hot-key page with two equal keys may stay.
        const int set = view == View::primary_keys ? 0 : view == View::alternate_keys ? 1 : -1;
        if (set < 0 || retyped_[set]) fail("page " + std::to_string(page) + " stays after Esc");
        if (duplicate_keys_problem(live_image(), set).empty()) fail("Esc refused, keys differ");
        retyped_[set] = true;
        give({press(keys::A, FLAG_ALT), press(keys::B, FLAG_ALT), press(keys::C, FLAG_ALT),
              press(keys::ESC)});
    }

    void check_page(TestPc& p, View view) {
        if (view != View::primary_keys && view != View::alternate_keys) return;
        const int set = view == View::primary_keys ? 0 : 1;
        for (int line = 0; line < 3; ++line) {
            std::string cells;
            for (int i = 0; i < 16; ++i)
                cells += static_cast<char>(p.character_at(FIRST_NAME_ROW + line, NAME_COLUMN + i));
            if (cells != shown_name(file_.bytes, 3 * set + line)) {
                fail("hot key name " + std::to_string(3 * set + line + 1) + " shown as \"" + cells +
                     "\"");
            }
        }
    }

    TestPc& pc_;
    Watch& watch_;
    const RandomFile& file_;
    bool save_;
    PageWatch pages_;
    View before_ = View::other;
    Stroke last_;
    int steps_ = 0;
    int pages_done_ = 0;
    bool dialog_seen_ = false;
    bool retyped_[2] = {};
    std::string failure_;
};

TEST(RandomFiles, AreReadAndShownInBoundsAndOnlyASaveRewritesThem) {
    constexpr uint32_t SEEDS = 60;
    int sound = 0, retyped = 0;
    for (uint32_t seed = 1; seed <= SEEDS; ++seed) {
        Random random(1000 + seed);
        const RandomFile file = random_file(random);
        Settings settings;
        settings.video_mode = random.chance(50) ? 3 : 7;
        const bool slash_l = random.chance(40);
        settings.command_tail = slash_l ? "/L" : "";
        sound += file.sound ? 1 : 0;

        for (bool save : {false, true}) {
            const std::string setup = "seed " + std::to_string(seed) + ", " +
                                      (file.sound ? "sound" : "unsound") + " file of " +
                                      std::to_string(file.bytes.size()) + " bytes, mode " +
                                      std::to_string(settings.video_mode) +
                                      (slash_l ? ", /L" : "") + (save ? ", saved" : ", quit");
            TestPc pc(settings);
            pc.write_file(NAME, file.bytes);
            Watch watch(pc, slash_l);
            PageTour tour(pc, watch, file, save);
            tour.start();
            const RunResult result = pc.run(run_program);
            if (!tour.failure().empty()) {
                ADD_FAILURE() << setup << ", " << tour.failure();
                continue;
            }
            ASSERT_EQ(result.ending, Ending::terminated) << setup;
            const std::string exit = exit_problem(pc, result, watch);
            EXPECT_EQ(exit, "") << setup;
            EXPECT_EQ(pc.file_names(), std::vector<std::string>{NAME}) << setup;
            const Bytes now = pc.read_file(NAME);
            if (!save) {
                EXPECT_EQ(now, file.bytes) << setup;
                continue;
            }
            // Each page, left with Esc at once, keeps its field but for the
            // choices stored back modulo 16 and the directory, discarded when
            // its page opens.
            Bytes expected = file.sound ? file.bytes : built_in_image();
            expected.resize(IMAGE_SIZE);
            if (file.sound) {
                expected[COLOR_STYLE] %= 16;
                expected[WP_INDEX] %= 16;
            }
            std::fill_n(expected.begin() + DICT_DIR, DICT_DIR_BYTES, 0);
            for (int set = 0; set < 2; ++set) {
                if (!tour.retyped(set)) continue;
                ++retyped;
                EXPECT_EQ(duplicate_keys_problem(now, set), "") << setup;
                // The names are the capture's; their capacity bytes stay.
                for (int slot = 3 * set; slot < 3 * set + 3; ++slot) {
                    std::copy_n(now.begin() + name_offset(slot) + 1, NAME_SIZE - 1,
                                expected.begin() + name_offset(slot) + 1);
                    std::copy_n(now.begin() + hot_key_offset(slot), KEY_SIZE,
                                expected.begin() + hot_key_offset(slot));
                }
            }
            EXPECT_EQ(now, seal(expected)) << setup;
            EXPECT_EQ(saved_record_problem(now, file.sound ? file.bytes : built_in_image(),
                                           tour.history()),
                      "")
                << setup;
        }
    }
    // Both kinds of file, and sets that had to be given new keys, came up.
    EXPECT_GE(sound, SEEDS / 4);
    EXPECT_LE(sound, SEEDS * 3 / 4);
    EXPECT_GE(retyped, 3);
}

}  // namespace
