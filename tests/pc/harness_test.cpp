// The test harness itself: the script, the run endings, the pictures and the
// temporary directory that every other test relies on.
#include "harness/harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pc/pc.h"

namespace {

using namespace harness;

TEST(TestPcScript, KeysAndCheckpointsTakeTurnsAsTheProgramWaits) {
    TestPc pc;
    std::vector<std::string> log;
    pc.check([&](TestPc&) { log.push_back("check 1"); })
        .key(keys::ESC)
        .check([&](TestPc& p) {
            // The checkpoint runs when the program waits again, and by then it has taken the
            // Escape, so nothing is queued.
            log.push_back("check 2, queued " + std::to_string(p.machine().queued_keys()));
        })
        .check([&](TestPc&) { log.push_back("check 3"); })
        .key(keys::F1, FLAG_CTRL)
        .check([&](TestPc&) { log.push_back("check 4"); });
    EXPECT_EQ(pc.steps_left(), 6u);

    // The program loops for ever; the run ends when it waits for a key and no step is left. A
    // checkpoint is not an answer to the wait, so "check 2" and "check 3" run in the same one.
    const RunResult result = pc.run([&] {
        for (;;)
            log.push_back("key " + std::to_string(pc::bios_read_key()));
    });
    EXPECT_EQ(result.ending, Ending::script_ended);
    EXPECT_EQ(pc.steps_left(), 0u);
    // The words are logged in decimal: 283 is 011Bh, Escape, and 24064 is 5E00h, Ctrl-F1.
    EXPECT_EQ(log, (std::vector<std::string>{"check 1", "key 283", "check 2, queued 0", "check 3",
                                             "key 24064", "check 4"}));
}

TEST(TestPcScript, RunEndsAsTheProgramDoes) {
    TestPc pc;
    // One key for each of the two runs: the script carries on in the second run where the first
    // left it.
    pc.key(keys::A).key(keys::B);
    RunResult returned = pc.run([] { pc::bios_read_key(); });
    EXPECT_EQ(returned.ending, Ending::returned);
    EXPECT_EQ(pc.steps_left(), 1u);  // what the program did not ask for stays

    RunResult terminated = pc.run([] {
        pc::bios_read_key();
        pc::dos_terminate(0);
    });
    EXPECT_EQ(terminated.ending, Ending::terminated);
    EXPECT_EQ(terminated.return_code, 0);
    EXPECT_EQ(pc.machine().return_code(), std::optional<int>(0));

    // Both keys are used up, so the wait finds an empty script. Outside run() nothing turns the
    // exception into an ending, and it reaches the caller.
    EXPECT_THROW(pc::bios_read_key(), ScriptEnded);  // waiting outside run()
}

TEST(TestPcScript, TextTypesEachCharacterWithTheShiftItNeeds) {
    TestPc pc;
    pc.text("aZ!~ 9?");
    std::vector<std::pair<uint16_t, uint8_t>> read;
    pc.run([&] {
        for (;;) {
            const uint16_t word = pc::bios_read_enhanced_key();
            // The flags are read straight after the key, while they are still those held when that
            // key was pressed.
            read.emplace_back(word, pc::bios_shift_flags());
        }
    });
    // The low byte is the character and the high byte the key: 1E61h is "a" (61h) without Shift,
    // and 2C5Ah is "Z" (5Ah) with it.
    const std::vector<std::pair<uint16_t, uint8_t>> expected = {
        {0x1E61, 0},
        {0x2C5A, FLAG_LEFT_SHIFT},
        {0x0221, FLAG_LEFT_SHIFT},
        {0x297E, FLAG_LEFT_SHIFT},
        {0x3920, 0},
        {0x0A39, 0},
        {0x353F, FLAG_LEFT_SHIFT},
    };
    EXPECT_EQ(read, expected);
    // A character that text() does not type is refused with an exception, so a script cannot lose
    // it silently.
    EXPECT_THROW(pc.text("\t"), std::invalid_argument);

    // Caps Lock turns the meaning of Shift round for letters only: "a" now needs it, "B" does not,
    // and "1" is typed as before.
    TestPc caps(emulated::Settings{.lock_flags = FLAG_CAPS_LOCK});
    caps.text("aB1");
    std::string typed;
    caps.run([&] {
        for (;;)
            typed += static_cast<char>(pc::bios_read_key() & 0xFF);
    });
    EXPECT_EQ(typed, "aB1");
}

TEST(TestPcScript, TypeAheadQueuesEverythingBeforeTheNextCheckpoint) {
    TestPc pc(emulated::Settings{.lock_flags = FLAG_NUM_LOCK});
    // The buffer cannot hold 99 keys, so this value would show that the checkpoint did not run.
    size_t queued_at_check = 99;
    // One wait queues all three words. The checkpoint comes at the next wait, once the program has
    // read them, hence the count of 0.
    pc.type_ahead({{0x4700, 0}, {0x4800, 0}, {0x4900, 0}})
        .check([&](TestPc& p) { queued_at_check = p.machine().queued_keys(); })
        .key(keys::PAD_8)  // Num Lock is held from power on: the digit
        .code(0x8500);     // a raw word, thrown away by the standard service
    std::vector<uint16_t> read;
    pc.run([&] {
        for (;;)
            read.push_back(pc::bios_read_key());
    });
    EXPECT_EQ(read, (std::vector<uint16_t>{0x4700, 0x4800, 0x4900, 0x4838}));
    EXPECT_EQ(queued_at_check, 0u);
}

TEST(TestPcScript, ToneHooksRunAtEveryToneStart) {
    TestPc pc;
    int tones = 0;
    pc.on_tone([&](TestPc& p) {
        ++tones;
        // The program reads no key, so each press stays in the buffer: two tones leave two keys.
        p.machine().press(keys::X, 0);  // typed while the tone sounds
    });
    pc.run([] {
        // Each round ends by writing 0 to port 61h, so the second round is a new start and not a
        // continuation of the first tone.
        for (int tone = 0; tone < 2; ++tone) {
            pc::out_byte(0x61, 0x03);
            pc::out_byte(0x43, 0xB6);
            pc::out_byte(0x42, 0x97);
            pc::out_byte(0x42, 0x0A);
            pc::read_byte(pc::far_address(0, 0x46C));
            pc::out_byte(0x61, 0x00);
        }
    });
    EXPECT_EQ(tones, 2);
    EXPECT_EQ(pc.machine().queued_keys(), 2u);
    EXPECT_EQ(pc.machine().tones().size(), 2u);
}

TEST(TestPcScreen, TextAndAttributePictures) {
    TestPc pc;
    // Five cells of two bytes, character first and attribute second.
    const uint8_t cells[] = {0xC9, 0x1F, 'O', 0x1F, 'K', 0x70, 0, 0x07, ' ', 0x4E};
    // A row takes 160 bytes, 80 cells of two, so this offset is row 1, column 1; column 0 stays
    // blank and gives the leading space below.
    pc::copy_near_to_far(pc::far_address(0xB800, 160 + 2), cells, sizeof cells);
    EXPECT_EQ(pc.row_text(1), " \u2554OK");     // trailing NUL and blank dropped
    EXPECT_EQ(pc.cells_text(1, 2, 4), "OK  ");  // NUL shown blank, nothing dropped
    EXPECT_EQ(pc.row_text(0), "");
    EXPECT_EQ(pc.character_at(1, 1), 0xC9);
    EXPECT_EQ(pc.attribute_at(1, 3), 0x70);

    const std::string screen = pc.screen_text();
    // 25 rows are joined by 24 line breaks, with none after the last.
    EXPECT_EQ(std::count(screen.begin(), screen.end(), '\n'), 24);
    EXPECT_EQ(screen.substr(0, 7), "\n \u2554OK");

    // Two rows of seven columns. In the second, 4Eh has no letter in the map and shows as "?",
    // while the untouched cells are 07h.
    EXPECT_EQ(pc.attribute_picture({{0x07, '.'}, {0x1F, 'b'}, {0x70, 'r'}}, 0, 0, 2, 7),
              ".......\n.bbr.?.");
    const std::string whole = pc.attribute_picture({{0x07, '.'}});
    // Each row has 80 letters and a line break, except the last: 25 * 81 - 1.
    EXPECT_EQ(whole.size(), 25u * 81 - 1);
}

TEST(TestPcFiles, EachTestPcHasItsOwnDirectoryRemovedAfterwards) {
    // Declared outside the block, because the path is needed after the PC has gone.
    std::filesystem::path kept;
    {
        TestPc pc;
        TestPc other;
        kept = pc.directory();
        EXPECT_NE(pc.directory(), other.directory());
        EXPECT_EQ(pc.machine().settings().directory, pc.directory());
        EXPECT_TRUE(pc.file_names().empty());

        pc.write_file("B.CFG", {1, 2, 3});
        pc.write_file("A.CFG", {});
        EXPECT_EQ(pc.file_names(), (std::vector<std::string>{"A.CFG", "B.CFG"}));
        EXPECT_EQ(pc.read_file("B.CFG"), (std::vector<uint8_t>{1, 2, 3}));
        EXPECT_TRUE(pc.file_exists("A.CFG"));
        EXPECT_FALSE(pc.file_exists("C.CFG"));
        EXPECT_FALSE(other.file_exists("A.CFG"));
        // A missing file throws, so it cannot be mistaken for an empty one such as A.CFG.
        EXPECT_THROW(pc.read_file("C.CFG"), std::runtime_error);

        // "other" was made last, so it answers, and its own directory is empty.
        const pc::DosResult opened = pc::dos_open("B.CFG", 0);  // the newest TestPc's DOS
        EXPECT_EQ(opened.error, pc::DOS_FILE_NOT_FOUND);
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
}

}  // namespace
