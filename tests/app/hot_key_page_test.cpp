// The hot-key pages: capture into the three lines, navigation by refused
// keys, the refusal tones and the closing check.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/config.h"
#include "app/pages.h"
#include "page_fixture.h"
#include "screen/cursor.h"

namespace {

using namespace page_test;
using harness::FLAG_ALT;
using harness::FLAG_CTRL;
using harness::FLAG_LEFT_SHIFT;
using harness::FLAG_RIGHT_SHIFT;

// Plays scripted keys into the primary and alternate hot-key pages and checks the captured key
// bytes, the stored names, the name cells, the cursor line and the tones. Keys and checks are
// queued on a TestPc before run starts the page, and each check looks at the page as it waits for
// the next key. Steps build on each other within a test: an accepted key moves the cursor on, so
// the line a key lands on depends on the keys before it. Both pages work on the global
// config_image, which start_like_program has to precede and tests may then alter before the page
// is called.
constexpr int NAME_COLUMN = 60;
constexpr int FIRST_NAME_ROW = 6;
constexpr uint32_t REFUSAL_HZ = 200;
// A different pitch from the refusal tone, so a test can tell from the frequency alone whether a
// key was refused or Escape found two equal keys.
constexpr uint32_t DUPLICATE_HZ = 800;

std::string name_cells(const TestPc& pc, int line) {
    return pc.cells_text(FIRST_NAME_ROW + line - 1, NAME_COLUMN, 16);
}

// A name in its 16 cells, padded with blanks.
std::string shown(const std::string& name) {
    // The name may have at most 16 characters; beyond that the unsigned subtraction would wrap to
    // a huge count. "LShift-pad-5" has 12 and gets four blanks.
    return name + std::string(16 - name.size(), ' ');
}

// The line the cursor stands on, 0 when it is not at a name.
int cursor_line(const TestPc& pc) {
    const uint16_t position = pc.cursor_position();
    const int row = position >> 8;
    const int column = position & 0xFF;
    // Only the first cell of a name counts, so a cursor standing further along in a name also
    // gives 0.
    if (column != NAME_COLUMN || row < FIRST_NAME_ROW || row > FIRST_NAME_ROW + 2) return 0;
    return row - FIRST_NAME_ROW + 1;
}

// Runs one hot-key page as the program starts it, on the keys given to `pc`.
Ending run_page(TestPc& pc, void (*page)()) {
    // Serves tests that need nothing between the start and the page. Those that change the image,
    // move the cursor or take a snapshot in between call run themselves.
    return pc
        .run([page] {
            start_like_program(false);
            page();
        })
        .ending;
}

// The frequencies in the order the tones were sounded. Comparing the whole vector checks number,
// order and pitch at once, so an extra tone fails as surely as a wrong one.
std::vector<uint32_t> tone_frequencies(TestPc& pc) {
    std::vector<uint32_t> frequencies;
    for (const emulated::ToneRecord& tone : pc.machine().tones()) {
        frequencies.push_back(tone.frequency_hz);
    }
    return frequencies;
}

// Compares the three bytes that make up a stored key. Alt-X, for example, is 08 2D 00: the Alt
// bit, the scan code of X, and no character.
bool same_bytes(const HotKey& key, uint8_t shift_mask, uint8_t scan_code, uint8_t char_code) {
    return key.shift_mask == shift_mask && key.scan_code == scan_code && key.char_code == char_code;
}

// Opening a page and leaving it at once changes nothing on the screen and sounds nothing, for both
// sets of keys.
TEST(HotKeyPage, ShowsTheStoredNamesWithTheBlockCursorOnTheFirst) {
    struct Case {
        void (*page)();
        const char* names[3];
    };
    const Case cases[] = {
        {edit_primary_hot_keys, {"Alt-D", "Alt-W", "Alt-M"}},
        {edit_alternate_hot_keys, {"Ctrl-D", "Ctrl-B", "Ctrl-A"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.names[0]);
        TestPc pc;
        Screen before{};
        // The lambda captures row and before by reference. That holds because run plays the check
        // within the same pass of the loop.
        pc.check([&](TestPc& p) {
            for (int line = 1; line <= 3; ++line) {
                EXPECT_EQ(name_cells(p, line), shown(row.names[line - 1])) << "line " << line;
            }
            EXPECT_EQ(p.cursor_position(), 0x063C);  // row 6, column 60
            // A block here, where the directory page's editor has an underline: this page captures
            // whole keys and does not edit text. adapter_type counts from 1, hence the minus 1.
            EXPECT_EQ(p.cursor_shape(),
                      video_state.block_cursor_shapes[video_state.adapter_type - 1]);
            EXPECT_EQ(open_window_count(), WINDOWS_UNDER_A_PAGE + 1);
        });
        pc.key(keys::ESC);
        EXPECT_EQ(pc.run([&] {
                        start_like_program(false);
                        // Moved before the snapshot to row 12, column 5, away from the names where
                        // the page puts its own cursor.
                        set_cursor_position(cursor_position(12, 5));
                        before = screen_of(pc);
                        row.page();
                    }).ending,
                  Ending::returned);
        EXPECT_EQ(screen_of(pc), before);
        EXPECT_TRUE(tone_frequencies(pc).empty());
    }
}

// Follows one visit through captures on each line, then reads what is left in the image after
// Escape.
TEST(HotKeyPage, AcceptedKeyIsStoredShownAndMovesToTheNextLine) {
    TestPc pc;
    pc.key(keys::X, FLAG_ALT);
    pc.check([](TestPc& p) {
        EXPECT_EQ(name_cells(p, 1), shown("Alt-X"));
        // The key is in the image as soon as it is accepted; it does not wait for Escape.
        EXPECT_TRUE(same_bytes(config_image.hot_keys[0], 0x08, 0x2D, 0x00));
        EXPECT_EQ(cursor_line(p), 2);
    });
    // A 12-character name fills the name field; the four cells after it stay
    // blank, and a shorter name later leaves nothing of it behind.
    pc.key(keys::PAD_5, FLAG_LEFT_SHIFT);
    pc.check([](TestPc& p) {
        EXPECT_EQ(name_cells(p, 2), shown("LShift-pad-5"));
        // The left Shift has a bit of its own, and the name says LShift; the right one is named
        // RShift in the golden screen below.
        EXPECT_EQ(config_image.hot_keys[1].shift_mask, 0x02);
        EXPECT_EQ(config_image.hot_keys[1].scan_code, 0x4C);
        EXPECT_EQ(cursor_line(p), 3);
    });
    pc.key(keys::F10, FLAG_CTRL);  // accepted on line 3: back to line 1
    pc.check([](TestPc& p) {
        EXPECT_EQ(name_cells(p, 3), shown("Ctrl-F10"));
        EXPECT_EQ(cursor_line(p), 1);
    });
    pc.key(keys::DOWN).key(keys::Q, FLAG_CTRL);
    pc.check([](TestPc& p) {
        // shown asks for ten blanks after the six characters, so a rest of "LShift-pad-5" on the
        // screen would fail here.
        EXPECT_EQ(name_cells(p, 2), shown("Ctrl-Q"));
        // With Ctrl a letter brings its control code: Q is the 17th letter, so char_code is 0x11.
        EXPECT_TRUE(same_bytes(config_image.hot_keys[1], 0x04, 0x10, 0x11));
    });
    pc.key(keys::ESC);
    EXPECT_EQ(run_page(pc, edit_primary_hot_keys), Ending::returned);
    EXPECT_STREQ(config_image.hot_key_names[0].text, "Alt-X");
    EXPECT_STREQ(config_image.hot_key_names[1].text, "Ctrl-Q");
    // On the screen the old name is wiped, in the image it is not. "Ctrl-Q" and its NUL take bytes
    // 0 to 6 of the text, and bytes 7 to 11 still hold the end of "LShift-pad-5". Code that reads
    // a name must stop at the NUL.
    EXPECT_EQ(std::string(config_image.hot_key_names[1].text + 7, 5), "pad-5");
    EXPECT_STREQ(config_image.hot_key_names[2].text, "Ctrl-F10");
    // A function key has no character, so char_code is 0 even with Ctrl held.
    EXPECT_TRUE(same_bytes(config_image.hot_keys[2], 0x04, 0x67, 0x00));
    EXPECT_TRUE(tone_frequencies(pc).empty());
}

// Navigation keys count only when the capture refuses them, so their scan
// code navigates whatever is held with them; every other refusal sounds the
// refusal tone and stays on the line.
TEST(HotKeyPage, RefusedKeysNavigateOrSoundTheRefusalTone) {
    // One row of a continuous script, not a case of its own: each step starts on the line where
    // the one before it ended.
    struct Step {
        harness::PhysicalKey key;
        uint8_t shift_flags;
        int line_after;
        // The running total since the page opened, not the tones of this step alone.
        size_t tones_after;
        const char* what;
    };
    const Step steps[] = {
        {keys::UP, 0, 3, 0, "Up on line 1"},
        {keys::DOWN, 0, 1, 0, "Down on line 3"},
        {keys::ENTER, 0, 2, 0, "Enter"},
        {keys::ENTER, FLAG_CTRL, 3, 0, "Ctrl-Enter"},
        {keys::ENTER, 0, 1, 0, "Enter on line 3"},
        {keys::UP, FLAG_LEFT_SHIFT, 3, 0, "Shift-Up"},
        {keys::PAD_ENTER, 0, 1, 0, "keypad Enter"},
        {keys::D, 0, 1, 1, "D alone"},
        {keys::F1, 0, 1, 2, "F1 alone"},
        {keys::BACKSPACE, 0, 1, 3, "Backspace"},
        {keys::D, FLAG_LEFT_SHIFT, 1, 4, "Shift-D"},
        {keys::F1, FLAG_LEFT_SHIFT | FLAG_RIGHT_SHIFT, 1, 5, "both Shifts with F1"},
    };
    TestPc pc;
    for (const Step& step : steps) {
        pc.key(step.key, step.shift_flags);
        // step is copied into the lambda, because the check is played only when run starts, long
        // after this loop has ended.
        pc.check([step](TestPc& p) {
            SCOPED_TRACE(step.what);
            EXPECT_EQ(cursor_line(p), step.line_after);
            EXPECT_EQ(p.machine().tones().size(), step.tones_after);
            // The names are compared after each step, so a key that was refused but still captured
            // is caught at the step that did it.
            EXPECT_EQ(name_cells(p, 1), shown("Alt-D"));
            EXPECT_EQ(name_cells(p, 2), shown("Alt-W"));
            EXPECT_EQ(name_cells(p, 3), shown("Alt-M"));
        });
    }
    pc.key(keys::ESC);
    ConfigImage image_before{};
    EXPECT_EQ(pc.run([&] {
                    start_like_program(false);
                    // Copied after the start has set up the image and before the page can touch
                    // it.
                    image_before = config_image;
                    edit_primary_hot_keys();
                }).ending,
              Ending::returned);
    // Every byte counts, so neither moving about nor a refused key may leave a trace in the
    // configuration, not even in the unused tail of a name.
    EXPECT_EQ(std::memcmp(&config_image, &image_before, sizeof(ConfigImage)), 0);
    EXPECT_EQ(tone_frequencies(pc), std::vector<uint32_t>(5, REFUSAL_HZ));
}

// Equal keys are allowed while editing; the comparison comes only with Escape, which then keeps
// the page open until the pair is resolved.
TEST(HotKeyPage, EscapeWithTwoEqualKeysSoundsTheDuplicateToneAndStays) {
    TestPc pc;
    pc.key(keys::UP).key(keys::D, FLAG_ALT);  // line 3 becomes Alt-D, as line 1
    pc.key(keys::ESC);
    pc.check([](TestPc& p) {
        EXPECT_EQ(tone_frequencies(p), std::vector<uint32_t>{DUPLICATE_HZ});
        EXPECT_EQ(open_window_count(), WINDOWS_UNDER_A_PAGE + 1);
        // Escape itself moved nothing: the cursor is where the accepted key had left it, not on
        // one of the lines at fault by choice of the page.
        EXPECT_EQ(cursor_line(p), 1);
    });
    // Ctrl-D has the scan code of Alt-D but another shift_mask: different.
    pc.key(keys::UP).key(keys::D, FLAG_CTRL);
    pc.key(keys::ESC);
    EXPECT_EQ(run_page(pc, edit_primary_hot_keys), Ending::returned);
    // Still the one tone of the first Escape; the second found three different keys and closed the
    // page.
    EXPECT_EQ(tone_frequencies(pc), std::vector<uint32_t>{DUPLICATE_HZ});
    // Ctrl-D is 04 20 04 and Alt-D 08 20 00: the same scan code, but another shift mask and
    // character.
    EXPECT_TRUE(same_bytes(config_image.hot_keys[2], 0x04, 0x20, 0x04));
}

// Keys typed ahead of a refused key go with it (a paste costs one tone, not
// one a character); a key typed while the tone sounds is read afterwards.
TEST(HotKeyPage, KeysTypedAheadOfARefusedOneAreThrownAwayWithIt) {
    TestPc pc;
    // In each pair the high byte of the first value is the scan code and the low byte the
    // character: 0x2064 is the D key with 'd'. The plain d is refused. Were the rest not dropped
    // with it, Alt-D would be captured next and the x would sound a second tone.
    pc.type_ahead({{0x2064, 0}, {0x2000, FLAG_ALT}, {0x2d78, 0}, {0x1C0D, 0}});  // d Alt-D x Enter
    // Presses Ctrl-X during the first tone. The test for an empty list keeps it to one press,
    // since a later tone would find the first already recorded.
    pc.on_tone([](TestPc& p) {
        if (p.machine().tones().empty()) p.machine().press(keys::X, FLAG_CTRL);
    });
    pc.check([](TestPc& p) {
        EXPECT_EQ(tone_frequencies(p), std::vector<uint32_t>{REFUSAL_HZ});
        EXPECT_EQ(name_cells(p, 1), shown("Ctrl-X"));
        EXPECT_EQ(cursor_line(p), 2);
    });
    pc.key(keys::ESC);
    EXPECT_EQ(run_page(pc, edit_primary_hot_keys), Ending::returned);
}

// Three lines make three pairs, and each has its own row, because a check that compared only
// neighbouring lines would miss 1 with 3.
TEST(HotKeyPage, EverySameKeyPairIsCaught) {
    // line to change, and the key that makes it equal to another line
    struct Case {
        std::vector<harness::PhysicalKey> moves;
        harness::PhysicalKey key;
        const char* what;
    };
    const Case cases[] = {
        {{}, keys::W, "line 1 as line 2"},
        {{}, keys::M, "line 1 as line 3"},
        {{keys::DOWN}, keys::M, "line 2 as line 3"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        TestPc pc;
        for (harness::PhysicalKey move : row.moves)
            pc.key(move);
        pc.key(row.key, FLAG_ALT).key(keys::ESC);
        pc.check(
            [](TestPc& p) { EXPECT_EQ(tone_frequencies(p), std::vector<uint32_t>{DUPLICATE_HZ}); });
        // The refused Escape leaves the page waiting when the script runs out of keys. A pair that
        // went unnoticed would close the page and end as returned.
        EXPECT_EQ(run_page(pc, edit_primary_hot_keys), Ending::script_ended);
    }
}

// The sets are not compared with each other.
TEST(HotKeyPage, AltDMayBeInBothSets) {
    TestPc pc;
    // The first line of the alternate set becomes Alt-D, the key that the primary set already has
    // on its first line.
    pc.key(keys::D, FLAG_ALT).key(keys::ESC);
    EXPECT_EQ(run_page(pc, edit_alternate_hot_keys), Ending::returned);
    EXPECT_TRUE(tone_frequencies(pc).empty());
    EXPECT_TRUE(same_bytes(config_image.hot_keys[0], 0x08, 0x20, 0x00));
    // The image holds both sets in one array: entries 0 to 2 are the primary keys and the
    // alternate ones start at 3.
    EXPECT_TRUE(same_bytes(config_image.hot_keys[3], 0x08, 0x20, 0x00));
    EXPECT_STREQ(config_image.hot_key_names[3].text, "Alt-D");
}

// A damaged or foreign file may leave a name's 12 text bytes without a NUL:
// the page shows the 12 characters and reads nothing past them.
TEST(HotKeyPage, NameWithoutNulShowsItsTwelveCharacters) {
    TestPc pc;
    pc.check([](TestPc& p) {
        // Twelve letters and then blanks. Reading on would bring the X and Y planted below into
        // these cells.
        EXPECT_EQ(name_cells(p, 1), shown("ABCDEFGHIJKL"));
        EXPECT_EQ(name_cells(p, 2), shown(""));
    });
    pc.key(keys::ESC);
    pc.run([] {
        start_like_program(false);
        // Fills the text to its last byte, so no NUL is left inside it.
        std::memcpy(config_image.hot_key_names[0].text, "ABCDEFGHIJKL", 12);
        // The byte after the text is made non-zero as well; with a NUL there, a page that read too
        // far would stop by luck and the test would pass.
        config_image.hot_key_names[0].terminator = 'X';
        // What follows in the image would show if the name were read on.
        config_image.hot_key_names[1].capacity = 'Y';
        config_image.hot_key_names[1].text[0] = '\0';
        edit_primary_hot_keys();
    });
    EXPECT_EQ(pc.steps_left(), 0u);
}

// With no room for its window the page returns at once. No key is queued, so a page that waited
// for one would not end as returned.
TEST(HotKeyPage, WindowStackFullLeavesEverythingAsItWas) {
    TestPc pc;
    Screen before{};
    EXPECT_EQ(pc.run([&] {
                    start_like_program(false);
                    fill_window_stack(0);
                    // Taken after the stack is filled, so that only what the page itself does can
                    // make a difference.
                    before = screen_of(pc);
                    edit_primary_hot_keys();
                    // The count is still at its limit: the page neither opened a window nor closed
                    // one that was not its own.
                    EXPECT_EQ(open_window_count(), WINDOW_CAPACITY);
                }).ending,
              Ending::returned);
    EXPECT_EQ(screen_of(pc), before);
}

TEST(HotKeyPage, GoldenScreensInColor) {
    TestPc pc;
    pc.key(keys::UP).key(keys::PAD_5, FLAG_RIGHT_SHIFT);
    pc.check([](TestPc& p) {
        EXPECT_EQ(p.screen_text(), golden(R"(
┌──────────────────────────────────────────────────────────────────────────────┐
│                                Stand-in title                                │
├──────────────────────────────────────────────────────────────────────────────┤
│  ┌──────────────────┐                ┌────────────────────────────────────┐  │
│  │ Stand-in menu    │                │    Primary (starting) Hot Keys     │  │
│  ├──────────────────┤                ├────────────────────────────────────┤  │
│  │  item            │                │  Word Definition:  Alt-D           │  │
│  └──────────────────┘                │  Phrase Capture:   Alt-W           │  │
│                                      │  Options menu:     RShift-pad-5    │  │
│                                      │  ────────────────────────────────  │  │
│                                      │  Press hot key; name will appear.  │  │
│                                      │  (Illegal key combinations BEEP)   │  │
│                                      │  Valid Choices:                    │  │
│                                      │   ► CTRL  + letter or fn key       │  │
│                                      │   ► ALT   + letter or fn key       │  │
│                                      │   ► Shift + fn key                 │  │
│                                      │                                    │  │
│                                      │   letter = A - Z                   │  │
│                                      │   fn key = F1, F2 ... F12          │  │
│                                      │   Shift  = Left or Right Shift key │  │
│                                      │                                    │  │
│                                      │   - Press ESCAPE when finished -   │  │
│                                      └────────────────────────────────────┘  │
│                                                                              │
└──────────────────────────────────────────────────────────────────────────────┘)"));
        // The name cells have the same colour letter as the rest of the dialog, unlike the entry
        // field of the directory page, which stands out.
        EXPECT_EQ(attribute_picture(p), golden(R"(
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWbbbbbbbbbbbbbbbbbbbbWWWWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbWWW
WWWbbbbbbbbbbbbbbbbbbbb..WWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb..W
WWWbbbbbbbbbbbbbbbbbbbb..WWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb..W
WWWbbbbbbbbbbbbbbbbbbbb..WWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb..W
WWWbbbbbbbbbbbbbbbbbbbb..WWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb..W
WWWWW....................WWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb..W
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb..W
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb..W
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb..W
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb..W
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb..W
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb..W
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb..W
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb..W
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb..W
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb..W
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb..W
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb..W
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb..W
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb..W
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW......................................W
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW)"));
    });
    pc.key(keys::ESC);
    pc.run([] {
        start_like_program(false);
        edit_primary_hot_keys();
    });
    // The comparisons are made in a queued check, so a script that was not played to its end would
    // hide them.
    EXPECT_EQ(pc.steps_left(), 0u);

    // A second machine with its own script, so the key captured above cannot get into the picture
    // of the alternate page.
    TestPc alternate;
    // Queued before any key, this shows the stored names untouched. The layout is that of the
    // primary page with another title and other names.
    alternate.check([](TestPc& p) {
        EXPECT_EQ(p.screen_text(), golden(R"(
┌──────────────────────────────────────────────────────────────────────────────┐
│                                Stand-in title                                │
├──────────────────────────────────────────────────────────────────────────────┤
│  ┌──────────────────┐                ┌────────────────────────────────────┐  │
│  │ Stand-in menu    │                │      Alternate Hot Keys            │  │
│  ├──────────────────┤                ├────────────────────────────────────┤  │
│  │  item            │                │  Word Definition:  Ctrl-D          │  │
│  └──────────────────┘                │  Phrase Capture:   Ctrl-B          │  │
│                                      │  Options menu:     Ctrl-A          │  │
│                                      │  ────────────────────────────────  │  │
│                                      │  Press hot key; name will appear.  │  │
│                                      │  (Illegal key combinations BEEP)   │  │
│                                      │  Valid Choices:                    │  │
│                                      │   ► CTRL  + letter or fn key       │  │
│                                      │   ► ALT   + letter or fn key       │  │
│                                      │   ► Shift + fn key                 │  │
│                                      │                                    │  │
│                                      │   letter = A - Z                   │  │
│                                      │   fn key = F1, F2 ... F12          │  │
│                                      │   Shift  = Left or Right Shift key │  │
│                                      │                                    │  │
│                                      │   - Press ESCAPE when finished -   │  │
│                                      └────────────────────────────────────┘  │
│                                                                              │
└──────────────────────────────────────────────────────────────────────────────┘)"));
    });
    alternate.key(keys::ESC);
    alternate.run([] {
        start_like_program(false);
        edit_alternate_hot_keys();
    });
    // As above, an unplayed step would mean that the picture was never compared.
    EXPECT_EQ(alternate.steps_left(), 0u);
}

}  // namespace
