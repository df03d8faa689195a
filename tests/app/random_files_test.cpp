// Random LEXIMOR.CFG files, sound and unsound, through the reader and every
// page: a tour of the pages left with Esc, then a quit or a save.  The pages
// show the fields in bounds, the same invariants as for random keys hold
// between keys, and only a save rewrites the file, keeping every byte the
// pages do not own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/random_run.h"

namespace {

using namespace app_test;
using emulated::Settings;
using harness::FLAG_ALT;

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
        settings.video_mode = random.chance(50) ? 3 : pc::MONO_TEXT_MODE;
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
