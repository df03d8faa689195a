// Random keys through the whole program, from start-up to exit, on no file, a
// sound one or an unsound one.  Whenever the program waits for a key, the
// window and cursor stacks are whole, nothing has touched video memory
// outside the text page, the title frame stands and the main menu comes back
// exactly as it was.  At the end the file on disk is the old one, an empty new
// one or a sound record that kept every byte the pages do not own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/random_run.h"

namespace {

using namespace app_test;
using emulated::Settings;
using harness::FLAG_ALT;
using harness::FLAG_CAPS_LOCK;
using harness::FLAG_CTRL;
using harness::FLAG_LEFT_SHIFT;
using harness::FLAG_NUM_LOCK;
using harness::FLAG_RIGHT_SHIFT;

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

// The file is as the run found it, empty from the new-file dialog, or a
// record that a save wrote.
std::string file_problem(TestPc& pc, const RunResult& result, Start start, const Bytes& original,
                         const PageHistory& pages) {
    std::optional<Bytes> saved;
    const std::optional<Bytes> found =
        start == Start::no_file ? std::nullopt : std::optional<Bytes>(original);
    if (std::string file = file_left_problem(pc, result, found, saved); !file.empty()) return file;
    if (!saved) return "";
    return saved_record_problem(*saved, start == Start::sound_file ? original : built_in_image(),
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
        settings.video_mode = random.chance(50) ? 3 : pc::MONO_TEXT_MODE;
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

}  // namespace
