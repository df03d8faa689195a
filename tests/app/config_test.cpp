// LEXIMOR.CFG: reading and checking, the new-file dialog, and the save that
// never leaves the file half written.
#include "app/config.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <condition_variable>
#include <mutex>
#include <thread>

#include "pc/emulated/host_files.h"
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app_fixture.h"
#include "app/program.h"
#include "screen/cursor.h"

namespace {

using namespace app_test;
using emulated::FileFault;
using emulated::FileService;
using emulated::Settings;

// The first name a save tries: attempt 0 of the series gives $$$, attempt 1 gives $01, and so on
// up to $99.
constexpr char TEMPORARY[] = "LEXIMOR.$$$";

// A file that grants nobody writing (on Windows: of the read-only attribute).
constexpr auto READ_ONLY = std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                           std::filesystem::perms::others_read;
// The permissions are replaced, not added to, so the owner loses the right to write as well. A
// file has to be written before it is passed here.
void make_read_only(const std::filesystem::path& path) {
    std::filesystem::permissions(path, READ_ONLY);
}

// The program's constant defaults, whose checksum field is still zero. This is what config_image
// holds while no file has been accepted, so tests of a refused file compare with it and not with
// built_in_image(), which is sealed.
Bytes built_in_data() {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&BUILT_IN_CONFIG);
    return Bytes(bytes, bytes + sizeof(BUILT_IN_CONFIG));
}

// Lines are joined by newlines with none after the last, so the result compares directly with a
// raw string literal that ends at its last cell.
std::string rectangle_text(const TestPc& pc, int top, int left, int height, int width) {
    std::string text;
    for (int row = top; row < top + height; ++row) {
        if (row > top) text += '\n';
        text += pc.cells_text(row, left, width);
    }
    return text;
}

// The dialog's place on the screen, with its shadow.
constexpr int DIALOG_TOP = 8, DIALOG_LEFT = 20, DIALOG_HEIGHT = 11, DIALOG_WIDTH = 42;

// The box is 10 rows by 40 columns. Its shadow adds one row below and two columns to the right,
// which makes the 11 by 42 cells read here.
std::string dialog_text(const TestPc& pc) {
    return rectangle_text(pc, DIALOG_TOP, DIALOG_LEFT, DIALOG_HEIGHT, DIALOG_WIDTH);
}
// The same rectangle as dialog_text, so a text picture and an attribute picture match cell for
// cell.
std::string dialog_attributes(const TestPc& pc) {
    return pc.attribute_picture(LEGEND, DIALOG_TOP, DIALOG_LEFT, DIALOG_HEIGHT, DIALOG_WIDTH);
}

// ---- the built-in image ---------------------------------------------------------

TEST(BuiltInImage, HoldsTheDefaultsWithAnEmptyChecksumField) {
    Bytes expected = built_in_image();
    // 7531 is 1D6Bh. The sum is written out as a number so that a slip in built_in_image() cannot
    // go unnoticed just because seal() sums whatever it is given.
    ASSERT_EQ(stored_checksum(expected), 7531);
    // The constant has no checksum of its own: a save fills the field in. It is cleared here,
    // after its value was compared, so that the other 250 bytes can be compared in one go.
    expected[250] = expected[251] = 0;
    EXPECT_EQ(built_in_data(), expected);
}

// Declining the first-run dialog leaves the defaults in force, and the save then writes them to a
// directory that had no such file.
TEST(BuiltInImage, ASaveOfTheUntouchedDefaultsWritesThemWithChecksum7531) {
    TestPc pc;
    pc.key(keys::ESC);  // the first-run dialog: no file yet
    choose_save(pc);
    RunResult result = pc.run(run_program);
    ASSERT_EQ(result.ending, Ending::terminated);
    EXPECT_EQ(result.return_code, 0);
    Bytes file = pc.read_file(NAME);
    // Stops the test here if the file is short, since the next lines index bytes 250 and 251.
    ASSERT_EQ(file.size(), IMAGE_SIZE);
    // The checksum is stored low byte first: 6Bh + 1Dh * 256 = 107 + 7424 = 7531.
    EXPECT_EQ(file[250], 0x6B);
    EXPECT_EQ(file[251], 0x1D);
    EXPECT_EQ(file, built_in_image());
}

// ---- reading ----------------------------------------------------------------------

TEST(ReadConfigFile, ChecksumCoversBytes0To247AndLeavesOut248And249) {
    TestPc pc;
    pc.run([&] {
        // config_image carries over from one offset to the next. The refused files come first,
        // offsets 0 to 247, so the defaults are still there to compare with until 248 and 249 are
        // accepted.
        for (size_t offset = 0; offset < 250; ++offset) {
            SCOPED_TRACE("byte " + std::to_string(offset) + " changed");
            Bytes file = built_in_image();
            // A flip by a value other than zero changes the byte by 1 to 255 up or down, which
            // cannot vanish in a 16-bit sum. The stored checksum is left as it was, so each summed
            // offset must be noticed.
            file[offset] ^= 0x5A;
            pc.write_file(NAME, file);
            ConfigRead read = read_config_file(CONFIG_FILE_NAME);
            if (offset < 248) {
                EXPECT_EQ(read.failure, ReadFailure::invalid);
                // A refused file leaves the defaults alone.
                EXPECT_EQ(live_image(), built_in_data());
            } else {
                EXPECT_TRUE(read.ok());
                // The changed byte itself has to arrive too: what the checksum leaves out is still
                // loaded as it stands in the file.
                EXPECT_EQ(live_image(), file);
            }
        }
    });
}

TEST(ReadConfigFile, JudgesTheLengthByTheFirst252Bytes) {
    struct Case {
        size_t length;
        bool accepted;
    };
    // The lengths lie on both sides of the limit: 251 lacks the last checksum byte, 252 is exact,
    // and 253 and 300 carry extra bytes that must not matter.
    for (Case c : {Case{0, false}, Case{1, false}, Case{251, false}, Case{252, true},
                   Case{253, true}, Case{300, true}}) {
        SCOPED_TRACE("a file of " + std::to_string(c.length) + " bytes");
        TestPc pc;
        Bytes file = foreign_image();
        // Cuts the sound image short or pads it with EEh, a value that would show if the tail got
        // into the image.
        file.resize(c.length, 0xEE);
        pc.write_file(NAME, file);
        ConfigRead read{};
        pc.run([&] { read = read_config_file(CONFIG_FILE_NAME); });
        EXPECT_EQ(read.failure, c.accepted ? ReadFailure::none : ReadFailure::invalid);
        // For the longer files the image is that of the first 252 bytes; for the shorter ones no
        // part of what was read may be left in it.
        EXPECT_EQ(live_image(), c.accepted ? foreign_image() : built_in_data());
    }
}

TEST(ReadConfigFile, PassesOnTheDosErrorOfTheOpen) {
    // Nothing is written to this machine's directory, so the error is that of a name that does not
    // exist.
    TestPc missing;
    ConfigRead read{};
    missing.run([&] { read = read_config_file(CONFIG_FILE_NAME); });
    EXPECT_EQ(read.failure, ReadFailure::cannot_open);
    EXPECT_EQ(read.dos_error, pc::DOS_FILE_NOT_FOUND);

    Settings settings;
    // The file written below is sound, so the failure can only come from this fault, and its DOS
    // number has to reach the caller unchanged.
    settings.faults.push_back(
        FileFault{.service = FileService::open, .error = pc::DOS_TOO_MANY_OPEN_FILES});
    TestPc no_handle(settings);
    no_handle.write_file(NAME, built_in_image());
    // The run assigns `read` anew, so the values checked next are those of the second machine.
    no_handle.run([&] { read = read_config_file(CONFIG_FILE_NAME); });
    EXPECT_EQ(read.failure, ReadFailure::cannot_open);
    EXPECT_EQ(read.dos_error, pc::DOS_TOO_MANY_OPEN_FILES);
}

// ---- loading: which dialog, and what each key does ------------------------------------

constexpr int FIRST_TEXT_ROW = 12;

// Two causes lead to the first-run text: no file, and a file that cannot be opened. A file that
// opens but cannot be used, because it is short, unsound or unreadable, gets the text about an
// invalid file.
TEST(LoadConfig, ChoosesTheDialogByWhyTheFileCannotBeUsed) {
    struct Case {
        const char* situation;
        bool file_present;
        Bytes file;
        std::vector<FileFault> faults;
        const char* first_line;
    };
    const char* FIRST_RUN = "     Creating New CONFIG file.";
    const char* INVALID = "  Previous config file is invalid.";
    // Without its last byte the image lacks the high half of the checksum, although everything the
    // sum covers is there.
    Bytes short_file = built_in_image();
    short_file.resize(251);
    const std::vector<Case> cases = {
        {"no file", false, {}, {}, FIRST_RUN},
        {"open refused", true, built_in_image(), {{.service = FileService::open}}, FIRST_RUN},
        {"an empty file", true, {}, {}, INVALID},
        {"251 bytes", true, short_file, {}, INVALID},
        {"a checksum mismatch", true, unsound_image(), {}, INVALID},
        {"a read error",
         true,
         built_in_image(),
         {{.service = FileService::read, .error = pc::DOS_READ_FAULT}},
         INVALID},
    };
    // Each case gets a machine of its own, since the faults are part of the settings that a
    // machine is made from.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        Settings settings;
        settings.faults = c.faults;
        TestPc pc(settings);
        if (c.file_present) pc.write_file(NAME, c.file);
        std::string line;
        // The dialog's left border is column 20, so 36 cells from column 22 lie inside the frame.
        // That is why the expected lines begin with 5 and 2 blanks: one more blank stands in
        // column 21. The line is taken before Esc closes the dialog.
        pc.check([&](TestPc& p) { line = p.cells_text(FIRST_TEXT_ROW, 22, 36); }).key(keys::ESC);
        choose_quit(pc);
        pc.run(run_program);
        EXPECT_EQ(line.substr(0, std::strlen(c.first_line)), c.first_line);
        // Behind the expected text there may be only blanks; comparing the beginning alone would
        // accept a longer message.
        EXPECT_EQ(line.find_first_not_of(' ', std::strlen(c.first_line)), std::string::npos);
    }
}

// The whole screen of 25 rows. The dialog's box covers rows 8 to 17 and columns 20 to 59; its
// shadow blanks the two columns to the right from row 9 on and row 18 from column 22 on.
constexpr char FIRST_RUN_SCREEN_TEXT[] =
    R"(┌──────────────────────────────────────────────────────────────────────────────┐
│                 Leximor(tm) (View or change configurations)                  │
├──────────────────────────────────────────────────────────────────────────────┤
│▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒╔══════════════════════════════════════╗▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒║ Running LXCONFIG for first time.     ║  ▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒╠══════════════════════════════════════╣  ▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒║                                      ║  ▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒║      Creating New CONFIG file.       ║  ▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒║                                      ║  ▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒║      - Press Enter to continue -     ║  ▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒║        - Press ESC to cancel -       ║  ▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒║                                      ║  ▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒╚══════════════════════════════════════╝  ▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒                                        ▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
└──────────────────────────────────────────────────────────────────────────────┘)";
// The same screen by its attributes: R for the box, dots for the shadow, and W for the title and
// the background pattern, which share one attribute.
constexpr char FIRST_RUN_SCREEN_ATTRIBUTES[] =
    R"(WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR..WWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR..WWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR..WWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR..WWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR..WWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR..WWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR..WWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR..WWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR..WWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWW........................................WWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW)";

// The check is queued before Esc, so it sees the dialog while the program still waits for an
// answer.
TEST(LoadConfig, FirstRunDialogStandsOverTheTitleScreen) {
    TestPc pc;
    pc.check([](TestPc& p) {
          EXPECT_EQ(p.screen_text(), FIRST_RUN_SCREEN_TEXT);
          EXPECT_EQ(p.attribute_picture(LEGEND), FIRST_RUN_SCREEN_ATTRIBUTES);
          // Nothing is on the disk while the user decides.
          EXPECT_FALSE(p.file_exists(NAME));
      }).key(keys::ESC);
    choose_quit(pc);
    EXPECT_EQ(pc.run(run_program).ending, Ending::terminated);
}

// The same box as the first-run dialog. The cause takes row 12, and the line about the new file
// moves down to row 13.
constexpr char INVALID_FILE_DIALOG_TEXT[] = R"(╔══════════════════════════════════════╗▒▒
║ Running LXCONFIG for first time.     ║  
╠══════════════════════════════════════╣  
║                                      ║  
║   Previous config file is invalid.   ║  
║      Creating New CONFIG file.       ║  
║                                      ║  
║      - Press Enter to continue -     ║  
║        - Press ESC to cancel -       ║  
╚══════════════════════════════════════╝  
▒▒                                        )";
// Shared by all the dialogs compared through dialog_attributes, since they have the same box. The
// first row ends in WW because the shadow starts one row lower, and the last begins with WW
// because it starts two columns further right.
constexpr char DIALOG_ATTRIBUTES[] = R"(RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRWW
RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR..
RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR..
RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR..
RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR..
RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR..
RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR..
RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR..
RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR..
RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR..
WW........................................)";

// Declining must be free of side effects: the unsound bytes stay on the disk for the user, and the
// program goes on with its defaults.
TEST(LoadConfig, EscOnTheInvalidFileDialogLeavesTheFileAsItWas) {
    TestPc pc;
    pc.write_file(NAME, unsound_image());
    // The steps run in turn: the dialog is compared while it waits, Esc answers it, and the second
    // check sees what came after.
    pc.check([](TestPc& p) {
          EXPECT_EQ(dialog_text(p), INVALID_FILE_DIALOG_TEXT);
          EXPECT_EQ(dialog_attributes(p), DIALOG_ATTRIBUTES);
      })
        .key(keys::ESC)
        .check([](TestPc& p) { EXPECT_TRUE(main_menu_shown(p)); });
    choose_quit(pc);
    RunResult result = pc.run(run_program);
    EXPECT_EQ(result.ending, Ending::terminated);
    EXPECT_EQ(result.return_code, 0);
    // Quit saves nothing, so any difference here would come from the dialog or from the loading.
    EXPECT_EQ(pc.read_file(NAME), unsound_image());
    // The defaults were in force: the file's contents were not used at all.
    EXPECT_EQ(live_image(), built_in_data());
}

TEST(LoadConfig, EscOnTheFirstRunDialogMakesNoFile) {
    // Esc is told by its scan code: with Alt held it still declines.
    for (uint8_t shift_flags : {uint8_t{0}, harness::FLAG_ALT}) {
        // shift_flags is 0 for the plain key and not 0 with Alt held, which is what the label is
        // chosen by.
        SCOPED_TRACE(shift_flags ? "Alt-Esc" : "Esc");
        TestPc pc;
        // Starts as false and is set only by the queued check, so a run that ends before the menu
        // fails the test as well.
        bool menu_seen = false;
        pc.key(keys::ESC, shift_flags).check([&](TestPc& p) {
            menu_seen = main_menu_shown(p);
            EXPECT_FALSE(p.file_exists(NAME));
        });
        choose_quit(pc);
        EXPECT_EQ(pc.run(run_program).return_code, 0);
        EXPECT_TRUE(menu_seen);
        // Not only LEXIMOR.CFG must be missing: no temporary or other file may be left in the
        // directory either.
        EXPECT_TRUE(pc.file_names().empty());
    }
}

// Any key but Esc accepts. The file is made at once and empty; its 252 bytes come only with a
// save.
TEST(LoadConfig, AnyOtherKeyMakesAnEmptyFileAndTheMainMenuFollows) {
    struct Case {
        const char* key_name;
        harness::PhysicalKey key;
        uint8_t shift_flags;
        bool file_before;
    };
    for (Case c :
         {Case{"Enter", keys::ENTER, 0, false}, Case{"Space", keys::SPACE, 0, false},
          Case{"F1", keys::F1, 0, false}, Case{"Shift-X", keys::X, harness::FLAG_LEFT_SHIFT, false},
          Case{"Enter over an invalid file", keys::ENTER, 0, true}}) {
        SCOPED_TRACE(c.key_name);
        TestPc pc;
        // An unsound file that could be read is emptied when the user accepts. This is the
        // opposite of a file that could not be opened or read, which a later test finds untouched.
        if (c.file_before) pc.write_file(NAME, unsound_image());
        bool menu_seen = false;
        pc.key(c.key, c.shift_flags).check([&](TestPc& p) {
            menu_seen = main_menu_shown(p);
            EXPECT_TRUE(p.file_exists(NAME));
            // Seen from the main menu, before anything is saved: the dialog's answer has already
            // taken the name on the disk.
            EXPECT_TRUE(p.read_file(NAME).empty());
        });
        // Leaves without saving, so that the empty file is what remains at the end.
        choose_quit(pc);
        RunResult result = pc.run(run_program);
        EXPECT_TRUE(menu_seen);
        EXPECT_EQ(result.return_code, 0);
        EXPECT_EQ(pc.file_names(), std::vector<std::string>{NAME});
        EXPECT_TRUE(pc.read_file(NAME).empty());
    }
}

// A run that accepted the dialog and then quit leaves such a file. The next run must find it
// invalid, not missing: an empty file does open.
TEST(LoadConfig, AnEmptyFileLeftByAnEarlierRunIsInvalid) {
    TestPc pc;
    pc.write_file(NAME, {});
    std::string line;
    // The row is read while the dialog waits. Esc then declines it, and the program goes on to the
    // menu that choose_quit works on.
    pc.check([&](TestPc& p) { line = p.row_text(FIRST_TEXT_ROW); }).key(keys::ESC);
    choose_quit(pc);
    pc.run(run_program);
    EXPECT_NE(line.find("Previous config file is invalid."), std::string::npos) << line;
}

constexpr char CREATION_ERROR_DIALOG_TEXT[] = R"(╔══════════════════════════════════════╗▒▒
║ Running LXCONFIG for first time.     ║  
╠══════════════════════════════════════╣  
║                                      ║  
║  Error creating new config file      ║  
║  (Disk full or write protected)      ║  
║                                      ║  
║   Press any key to exit, then correct║  
║     error and re-run this program    ║  
╚══════════════════════════════════════╝  
▒▒                                        )";

// Enter accepts the new file, the creation is refused, and the program ends from its notice
// without ever reaching the main menu.
TEST(LoadConfig, WhenTheFileCannotBeMadeTheProgramSaysSoAndEnds) {
    // Esc too only ends the notice: there is nothing left to decline.
    for (harness::PhysicalKey last_key : {keys::ESC, keys::ENTER}) {
        SCOPED_TRACE(last_key == keys::ESC ? "Esc" : "Enter");
        Settings settings;
        // The directory has no file, so the first-run dialog comes up in the usual way and only
        // the creation that Enter asks for fails.
        settings.faults.push_back(
            FileFault{.service = FileService::create, .error = pc::DOS_WRITE_PROTECTED});
        TestPc pc(settings);
        pc.key(keys::ENTER)
            .check([](TestPc& p) {
                EXPECT_EQ(dialog_text(p), CREATION_ERROR_DIALOG_TEXT);
                EXPECT_EQ(dialog_attributes(p), DIALOG_ATTRIBUTES);
                // Here the notice lies over the title screen; a menu would mean that the program
                // went on without a file.
                EXPECT_FALSE(main_menu_shown(p));
            })
            .key(last_key);
        RunResult result = pc.run(run_program);
        EXPECT_EQ(result.ending, Ending::terminated);
        EXPECT_EQ(result.return_code, 1) << "nothing was made: the run failed";
        // The last key has to be read by the notice. If the program ended without waiting for it,
        // one step would be left over.
        EXPECT_EQ(pc.steps_left(), 0u);
        // The program clears the screen on its way out after a failure too, so that no part of the
        // notice stays behind.
        EXPECT_TRUE(screen_blank(pc));
        EXPECT_TRUE(pc.file_names().empty());
    }
}

TEST(LoadConfig, AFileThatExistsButCannotBeOpenedOrReadIsNeverTruncated) {
    // Whatever the open or the read says, Enter takes only a free name: here
    // the name is taken, so the creation error follows and the file stays.
    const FileFault faults[] = {
        {.service = FileService::open, .error = pc::DOS_ACCESS_DENIED},
        {.service = FileService::open, .error = pc::DOS_TOO_MANY_OPEN_FILES},
        {.service = FileService::open, .error = pc::DOS_READ_FAULT},
        {.service = FileService::read, .error = pc::DOS_READ_FAULT},
        {.service = FileService::read, .error = pc::DOS_ACCESS_DENIED},
    };
    // The open faults lead to the first-run dialog and the read faults to the one about an invalid
    // file; Enter is given to either, and the outcome must be the same.
    for (const FileFault& fault : faults) {
        SCOPED_TRACE(std::string(fault.service == FileService::open ? "open " : "read ") +
                     std::to_string(fault.error));
        Settings settings;
        settings.faults.push_back(fault);
        TestPc pc(settings);
        // A sound file with settings of its own: were it truncated or replaced by defaults, the
        // comparison at the end would show it.
        pc.write_file(NAME, foreign_image());
        std::string dialog;
        // The first Enter answers the new-file dialog. The check then keeps the dialog that
        // follows, and the second Enter ends the notice.
        pc.key(keys::ENTER).check([&](TestPc& p) { dialog = dialog_text(p); }).key(keys::ENTER);
        RunResult result = pc.run(run_program);
        EXPECT_EQ(dialog, CREATION_ERROR_DIALOG_TEXT);
        EXPECT_EQ(result.return_code, 1);
        // The creation did fail, yet the name is still there with its old bytes, so the refusal
        // came before the file was touched.
        EXPECT_EQ(pc.read_file(NAME), foreign_image());
    }
}

TEST(LoadConfig, ADirectoryNamedLikeTheFileIsNoFile) {
    // Esc: the main menu follows; Enter: the name cannot be made, and the
    // program ends without ever waiting on the directory.
    for (bool create : {false, true}) {
        SCOPED_TRACE(create ? "Enter" : "Esc");
        TestPc pc;
        // Made before the run, so that the directory is what the program meets at its first open.
        std::filesystem::create_directory(pc.directory() / NAME);
        std::string first_line;
        bool menu_seen = false;
        pc.check([&](TestPc& p) {
              first_line = p.row_text(FIRST_TEXT_ROW);
          }).key(create ? keys::ENTER : keys::ESC);
        // On Enter a second dialog follows. Its text row is appended behind a '|', so first_line
        // holds both rows, and the assertions below can look for the first message and the error
        // message in one string.
        if (create) {
            pc.check([&](TestPc& p) {
                  first_line += '|';
                  first_line += p.row_text(FIRST_TEXT_ROW);
              }).key(keys::ENTER);
        } else {
            // On Esc there is no second dialog: the menu is up, and the run ends through "Quit"
            // with return code 0.
            pc.check([&](TestPc& p) { menu_seen = main_menu_shown(p); });
            choose_quit(pc);
        }
        RunResult result = pc.run(run_program);
        EXPECT_EQ(result.ending, Ending::terminated);
        EXPECT_EQ(result.return_code, create ? 1 : 0);
        EXPECT_NE(first_line.find("Creating New CONFIG file."), std::string::npos);
        if (create) {
            EXPECT_NE(first_line.find("Error creating new config file"), std::string::npos);
        } else {
            EXPECT_TRUE(menu_seen);
        }
        // Neither answer may remove the directory or put a file in its place.
        EXPECT_TRUE(std::filesystem::is_directory(pc.directory() / NAME));
    }
}

// ---- saving ----------------------------------------------------------------------------

// Loads `file` under `stored_name`, saves at once and hands back the run.
RunResult load_and_save(TestPc& pc, const std::string& stored_name, const Bytes& file) {
    // The file has to be one that the program accepts. With an unsound one a dialog would take the
    // first key of choose_save as its answer, and the menu would get the wrong keys.
    pc.write_file(stored_name, file);
    choose_save(pc);
    return pc.run(run_program);
}

TEST(SaveConfig, WritesBackEveryByteItDoesNotOwnAsItWasRead) {
    // A foreign header, a style and word processor out of range, a reserved
    // byte, and names and a directory without a NUL anywhere.
    TestPc pc;
    RunResult result = load_and_save(pc, NAME, foreign_image());
    EXPECT_EQ(result.return_code, 0);
    // foreign_image() is sealed, so the checksum that the save works out anew is the one already
    // in the file, and the whole file can be compared byte for byte.
    EXPECT_EQ(pc.read_file(NAME), foreign_image());
    // The temporary file that the save goes through must be gone once it has taken the old one's
    // place.
    EXPECT_EQ(pc.file_names(), std::vector<std::string>{NAME});
}

TEST(SaveConfig, ALongerFileIsRewrittenAs252Bytes) {
    TestPc pc;
    Bytes file = foreign_image();
    // Adds 48 bytes of EEh behind the image. The load takes the first 252 bytes, and the save must
    // not carry the tail over.
    file.resize(300, 0xEE);
    RunResult result = load_and_save(pc, NAME, file);
    EXPECT_EQ(result.return_code, 0);
    Bytes saved = pc.read_file(NAME);
    ASSERT_EQ(saved.size(), IMAGE_SIZE);
    EXPECT_EQ(saved, foreign_image());
}

TEST(SaveConfig, ALowerCaseFileIsReadAndReplaced) {
    TestPc pc;
    Bytes file = foreign_image();
    // Queued before the keys of load_and_save: the first thing shown must be the menu. A new-file
    // dialog here would mean that the lower-case name was not found.
    pc.check([](TestPc& p) { EXPECT_TRUE(main_menu_shown(p)); });
    RunResult result = load_and_save(pc, "leximor.cfg", file);
    EXPECT_EQ(result.return_code, 0);
    std::vector<std::string> names = pc.file_names();
    // One file under its old spelling: the save replaced it, instead of putting an upper-case
    // LEXIMOR.CFG beside it where names differ by case.
    ASSERT_EQ(names, std::vector<std::string>{"leximor.cfg"})
        << "the temporary file or a second copy is left";
    EXPECT_EQ(pc.read_file(names[0]), file);
    // The image really came from the file: its checksum was recomputed over
    // its bytes and still matches.
    EXPECT_EQ(stored_checksum(pc.read_file(names[0])), sum_of(file));
}

TEST(SaveConfig, FillsInTheChecksumOfWhatItWrites) {
    // The directory page changes the image; the checksum follows it.
    TestPc pc;
    pc.write_file(NAME, built_in_image());
    // The bar starts on item 0, so four Downs bring it to item 4, whose page takes the directory.
    for (int i = 0; i < 4; ++i)
        pc.key(keys::DOWN);
    // Enter opens the page, the text is typed and Enter takes it. No arrow key comes before the
    // last Enter, so the bar must already be on the item that saves.
    pc.key(keys::ENTER).text("C:\\WORDS").key(keys::ENTER).key(keys::ENTER);
    RunResult result = pc.run(run_program);
    EXPECT_EQ(result.return_code, 0);
    Bytes saved = pc.read_file(NAME);
    ASSERT_EQ(saved.size(), IMAGE_SIZE);
    // The string is read up to its NUL, which the built-in image supplies by its zero bytes. The
    // page has put a backslash behind the directory that was typed.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(saved.data()) + DICT_DIR), "C:\\WORDS\\");
    EXPECT_EQ(stored_checksum(saved), sum_of(saved));
    // Rules out a run that saved the untouched defaults, whose checksum would be right as well.
    EXPECT_NE(saved, built_in_image());
}

// Shown for a failed save that leaves no copy to name. Unlike the creation notice it has no title
// line over a rule.
constexpr char SAVE_ERROR_DIALOG_TEXT[] = R"(╔══════════════════════════════════════╗▒▒
║                                      ║  
║                                      ║  
║   Error saving config file           ║  
║   (Disk full or write protected)     ║  
║                                      ║  
║      Press any key to exit           ║  
║                                      ║  
║                                      ║  
╚══════════════════════════════════════╝  
▒▒                                        )";

// Whichever step of the save fails, the outcome is the same: the notice, return code 1, the old
// file untouched and no temporary file left.
TEST(SaveConfig, AFailedSaveLeavesTheOldFileAndSaysSo) {
    struct Case {
        const char* failure;
        FileFault fault;
    };
    // The load reads the old file with one open and one close first.
    const std::vector<Case> cases = {
        {"create refused", {.service = FileService::create, .error = pc::DOS_ACCESS_DENIED}},
        {"write error", {.service = FileService::write, .error = pc::DOS_WRITE_PROTECTED}},
        {"disk full", {.service = FileService::write, .error = 0, .short_count = 100}},
        {"nothing written", {.service = FileService::write, .error = 0, .short_count = 0}},
        {"commit error", {.service = FileService::commit, .error = pc::DOS_WRITE_PROTECTED}},
        {"close error",
         {.service = FileService::close, .error = pc::DOS_INVALID_HANDLE, .skip = 1}},
        {"replace refused", {.service = FileService::replace, .error = pc::DOS_ACCESS_DENIED}},
    };
    // Two of the cases carry no DOS error at all: the write merely reports 100 or 0 bytes taken.
    // Only comparing that count with the 252 asked for tells the save that it failed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure);
        Settings settings;
        settings.faults.push_back(c.fault);
        TestPc pc(settings);
        // An old file that the defaults would overwrite: declined, so the
        // save has something different to write.
        pc.write_file(NAME, unsound_image());
        // Declines the dialog for the unsound file, which puts the defaults in force and leads to
        // the main menu.
        pc.key(keys::ESC);
        choose_save(pc);
        // Set by the check below, which also proves that the notice was waiting for a key when it
        // was looked at.
        bool shown = false;
        pc.check([&](TestPc& p) {
              shown = true;
              EXPECT_EQ(dialog_text(p), SAVE_ERROR_DIALOG_TEXT);
              EXPECT_EQ(dialog_attributes(p), DIALOG_ATTRIBUTES);
          }).key(keys::SPACE);
        RunResult result = pc.run(run_program);
        EXPECT_TRUE(shown);
        EXPECT_EQ(result.ending, Ending::terminated);
        EXPECT_EQ(result.return_code, 1);
        EXPECT_EQ(pc.steps_left(), 0u);
        // The replacement is the last step, so until it succeeds the name still leads to the old
        // bytes.
        EXPECT_EQ(pc.read_file(NAME), unsound_image());
        EXPECT_EQ(pc.file_names(), std::vector<std::string>{NAME});
        EXPECT_TRUE(screen_blank(pc));
        // Position 0 is row 0, column 0: the cursor is back at the top left of a cleared screen.
        EXPECT_EQ(pc.cursor_position(), 0);
    }
}

// A run that declines the unsound old file and saves the defaults over it,
// with a key for the save-error dialog should one show.
struct FailedSave {
    RunResult result;
    // Stays false when the save succeeds: the program ends before the queued check is reached, and
    // its step and the key after it remain unused.
    bool dialog_shown = false;
    std::string dialog;
    uint16_t cursor_shape = 0;
};

// Used for saves that succeed as well as for those that fail. A caller tells them apart by
// dialog_shown and by the return code.
FailedSave save_over_unsound_file(TestPc& pc) {
    pc.write_file(NAME, unsound_image());
    pc.key(keys::ESC);
    choose_save(pc);
    FailedSave run;
    // The queued check refers to the local `run`, so the machine has to run before this function
    // returns. A pc passed in here is good for one run.
    pc.check([&](TestPc& p) {
          run.dialog_shown = true;
          run.dialog = dialog_text(p);
          run.cursor_shape = p.cursor_shape();
      }).key(keys::SPACE);
    run.result = pc.run(run_program);
    return run;
}

// These drives report a full and successful write, so neither the error nor the count gives them
// away; only reading the temporary file again does.
TEST(SaveConfig, ADriveThatKeepsLessThanItReportsIsCaughtByTheReadBack) {
    using emulated::Stored;
    struct Case {
        const char* drive;
        FileFault fault;
    };
    // The faults that hit the reading back have to let the earlier calls through. Four reads pass,
    // two at the start and two before the save, and the fifth fails; of the opens two pass and the
    // third fails.
    const std::vector<Case> cases = {
        {"nothing stored", {.service = FileService::write, .error = 0, .stored = Stored::fewer}},
        {"251 bytes stored",
         {.service = FileService::write, .error = 0, .short_count = 251, .stored = Stored::fewer}},
        {"first byte changed",
         {.service = FileService::write, .error = 0, .stored = Stored::different}},
        {"last byte changed",
         {.service = FileService::write,
          .error = 0,
          .short_count = 251,
          .stored = Stored::different}},
        // Reads: the file at start-up and again before the save, 252 bytes
        // and one more each time; then the read-back.
        {"read back fails", {.service = FileService::read, .error = pc::DOS_READ_FAULT, .skip = 4}},
        {"read back cannot open",
         {.service = FileService::open, .error = pc::DOS_ACCESS_DENIED, .skip = 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drive);
        Settings settings;
        settings.faults.push_back(c.fault);
        TestPc pc(settings);
        FailedSave run = save_over_unsound_file(pc);
        EXPECT_TRUE(run.dialog_shown);
        EXPECT_EQ(run.dialog, SAVE_ERROR_DIALOG_TEXT);
        EXPECT_EQ(run.result.return_code, 1);
        // The old file is whole, so the reading back comes before the replacement. Were it done
        // afterwards, the bad copy would already have taken the name.
        EXPECT_EQ(pc.read_file(NAME), unsound_image());
        EXPECT_EQ(pc.file_names(), std::vector<std::string>{NAME});
    }
}

TEST(SaveConfig, ADiskWithNoFreeClusterIsNotWrittenOn) {
    // Such a drive may take the bytes and put them where no file owns them:
    // the save fails before it makes anything.
    for (const uint16_t free_clusters : {0, 1}) {
        SCOPED_TRACE(free_clusters);
        // The free clusters belong to the machine's settings, so each value needs a machine of its
        // own.
        TestPc pc(Settings{.free_clusters = free_clusters});
        FailedSave run = save_over_unsound_file(pc);
        // One free cluster holds the 252 bytes, so the limit lies between 0 and 1: only at 0 does
        // the notice appear.
        EXPECT_EQ(run.dialog_shown, free_clusters == 0);
        EXPECT_EQ(run.result.return_code, free_clusters == 0 ? 1 : 0);
        EXPECT_EQ(pc.read_file(NAME), free_clusters == 0 ? unsound_image() : built_in_image());
        EXPECT_EQ(pc.file_names(), std::vector<std::string>{NAME});
    }
}

TEST(SaveConfig, TheSaveErrorNoticeHidesTheCursor) {
    Settings settings;
    settings.faults.push_back({.service = FileService::write, .error = pc::DOS_WRITE_PROTECTED});
    TestPc pc(settings);
    FailedSave run = save_over_unsound_file(pc);
    ASSERT_TRUE(run.dialog_shown);
    // The shape was recorded while the notice was up. After the run it would tell nothing about
    // the notice.
    EXPECT_EQ(run.cursor_shape, HIDDEN_CURSOR_SHAPE);
}

TEST(SaveConfig, AReadOnlyFileIsNeitherReplacedNorStrippedOfItsAttribute) {
    // Root may write any file; a file that grants nobody writing is
    // read-only to DOS all the same.
    TestPc pc;
    pc.write_file(NAME, unsound_image());
    const auto path = pc.directory() / NAME;
    // Done after the file is written, since a file without the right to write could not be filled.
    make_read_only(path);
    pc.key(keys::ESC);
    choose_save(pc);
    bool shown = false;
    // Comparing into a flag covers both points: the dialog must have come up, and it must have
    // been the one for a failed save.
    pc.check([&](TestPc& p) { shown = dialog_text(p) == SAVE_ERROR_DIALOG_TEXT; }).key(keys::SPACE);
    RunResult result = pc.run(run_program);
    EXPECT_TRUE(shown);
    EXPECT_EQ(result.return_code, 1);
    EXPECT_EQ(pc.read_file(NAME), unsound_image());
    // Replacing the file would give the name a new one with other permissions; clearing the
    // attribute and setting it again only in part would show here too.
    EXPECT_EQ(std::filesystem::status(path).permissions(), READ_ONLY);
    EXPECT_EQ(pc.file_names(), std::vector<std::string>{NAME}) << "a temporary file was made";
}

// Five names of the series are taken in five different ways, so the save has to go on to the
// sixth.
TEST(SaveConfig, TheTemporaryFileIsAlwaysANewFileUnderAFreeName) {
    // Whatever holds a name of the series and is not a leftover of a save (a
    // read-only file, a hard link to the file or to one outside, a link, a
    // folder) is left alone; the next free name is taken and no name of the
    // series is opened while it exists.
    const Bytes users_file = {'m', 'i', 'n', 'e'};
    TestPc pc;
    const auto dir = pc.directory();
    pc.write_file(NAME, foreign_image());
    pc.write_file("outside", users_file);
    pc.write_file(TEMPORARY, users_file);
    // The read-only attribute is what keeps this file: an ordinary file under the same name counts
    // as a leftover and is removed, as the next test shows.
    make_read_only(dir / TEMPORARY);
    // This name is the configuration file itself. Opening it for writing would destroy the old
    // settings before the new ones are complete.
    std::filesystem::create_hard_link(dir / NAME, dir / "LEXIMOR.$01");
    // Here writing through the name would change a file that has nothing to do with the program,
    // and the same goes for the symbolic link below.
    std::filesystem::create_hard_link(dir / "outside", dir / "LEXIMOR.$02");
    // The target is relative, so it is looked up in the link's own folder and means the file
    // "outside" next to it.
    std::filesystem::create_symlink("outside", dir / "LEXIMOR.$03");
    std::filesystem::create_directory(dir / "LEXIMOR.$04");
    choose_save(pc);
    RunResult result = pc.run(run_program);
    EXPECT_EQ(result.return_code, 0);
    EXPECT_EQ(pc.read_file(NAME), foreign_image());
    EXPECT_EQ(pc.read_file(TEMPORARY), users_file);
    // One comparison covers two names, since both the hard link $02 and the symbolic link $03 lead
    // to these bytes.
    EXPECT_EQ(pc.read_file("outside"), users_file);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "LEXIMOR.$03"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "LEXIMOR.$04"));
    // The first free name was $05. It has to be free again, because the temporary file was renamed
    // into place.
    EXPECT_FALSE(pc.file_exists("LEXIMOR.$05")) << "the temporary file is left";
}

TEST(SaveConfig, LeftoversOfStoppedSavesAreRemovedAndDoNotBlockTheSave) {
    // Every name of the series held by a file a killed save left: under the
    // writers' lock they are stale, and the save clears them.
    TestPc pc;
    // The names come from the program's own function, so every attempt that the save could make is
    // blocked, however long the series is.
    for (int attempt = 0; attempt < TEMPORARY_NAME_ATTEMPTS; ++attempt) {
        char name[TEMPORARY_NAME_SIZE];
        ASSERT_TRUE(temporary_file_name(NAME, static_cast<uint8_t>(attempt), name, sizeof name));
        // Even attempts have the full 252 bytes and odd ones only 17. Neither length may keep a
        // leftover from being removed, nor may its contents reach the configuration file.
        pc.write_file(name, Bytes(attempt % 2 == 0 ? 252 : 17, 'y'));
    }
    FailedSave run = save_over_unsound_file(pc);
    EXPECT_FALSE(run.dialog_shown) << run.dialog;
    EXPECT_EQ(run.result.return_code, 0);
    EXPECT_EQ(pc.read_file(NAME), built_in_image());
    // All the leftovers are gone, not just the one whose name the save needed.
    EXPECT_EQ(pc.file_names(), std::vector<std::string>{NAME});
}

TEST(SaveConfig, WhenEveryTemporaryNameIsTakenTheSaveFailsWithThatCause) {
    // Folders and read-only files are not leftovers: the names stay taken.
    // Where the machine gives a name nobody could take first, they take none.
    for (const bool machine_names : {false, true}) {
        SCOPED_TRACE(machine_names ? "the machine's names" : "the program's own series");
        emulated::Settings settings;
        // When set, the machine supplies the temporary name itself, and the blocked series does
        // not matter; when clear, the program has to work through its series and finds nothing
        // free.
        settings.unguessable_temporary_names = machine_names;
        TestPc pc(settings);
        for (int attempt = 0; attempt < TEMPORARY_NAME_ATTEMPTS; ++attempt) {
            char name[TEMPORARY_NAME_SIZE];
            ASSERT_TRUE(
                temporary_file_name(NAME, static_cast<uint8_t>(attempt), name, sizeof name));
            // Even attempts are held by a folder and odd ones by an empty read-only file, the two
            // kinds that the cleaning passes over.
            if (attempt % 2 == 0) {
                std::filesystem::create_directory(pc.directory() / name);
            } else {
                pc.write_file(name, {});
                make_read_only(pc.directory() / name);
            }
        }
        FailedSave run = save_over_unsound_file(pc);
        EXPECT_EQ(run.dialog_shown, !machine_names);
        EXPECT_EQ(run.result.return_code, machine_names ? 0 : 1);
        // last_save tells more than the notice does: the text on the screen is the same for the
        // failures without a kept copy, while the cause here is that the names were taken.
        EXPECT_EQ(last_save.failure, machine_names ? SaveFailure::none : SaveFailure::names_taken);
        EXPECT_EQ(pc.read_file(NAME) == unsound_image(), !machine_names);
        // All the blocking entries are still there, plus LEXIMOR.CFG itself. The count holds in
        // both passes, since neither leaves a temporary file.
        EXPECT_EQ(pc.file_names().size(), TEMPORARY_NAME_ATTEMPTS + 1u);
    }
}

constexpr char KEPT_COPY_DIALOG_TEXT[] = R"(╔══════════════════════════════════════╗▒▒
║                                      ║  
║                                      ║  
║   Error saving config file           ║  
║   (Disk full or write protected)     ║  
║                                      ║  
║   Settings kept in LEXIMOR.NEW       ║  
║      Press any key to exit           ║  
║                                      ║  
╚══════════════════════════════════════╝  
▒▒                                        )";

TEST(SaveConfig, WhenTheOldFileIsGoneAndTheNewOneCannotTakeItsPlaceTheCopyStaysAndIsNamed) {
    // DOS deleted LEXIMOR.CFG, then the rename failed: the temporary file is
    // the one whole copy of the settings.
    Settings settings;
    // after_delete makes the replacement fail halfway: the old file is already gone when the error
    // comes back. In the plain case of a refused replacement it is still there.
    settings.faults.push_back(
        {.service = FileService::replace, .error = pc::DOS_ACCESS_DENIED, .after_delete = true});
    TestPc pc(settings);
    FailedSave run = save_over_unsound_file(pc);
    EXPECT_TRUE(run.dialog_shown);
    // The notice has one line more than the usual one, which names the file that the settings are
    // in.
    EXPECT_EQ(run.dialog, KEPT_COPY_DIALOG_TEXT);
    EXPECT_EQ(run.result.return_code, 1);
    // Under a name of its own, which no later save takes for a leftover.
    EXPECT_EQ(pc.file_names(), std::vector<std::string>{"LEXIMOR.NEW"});
    // The copy has to be complete, checksum included, so that it can be renamed to LEXIMOR.CFG by
    // hand.
    EXPECT_EQ(pc.read_file("LEXIMOR.NEW"), built_in_image());
}

TEST(SaveConfig, WithEveryKeptNameTakenNoCopyIsClaimed) {
    // The old file gone and the new one not in its place, and every name of
    // the kept copy's series held: the notice does not name a copy the next
    // save would remove as a leftover.
    Settings settings;
    settings.faults.push_back(
        {.service = FileService::replace, .error = pc::DOS_ACCESS_DENIED, .after_delete = true});
    TestPc pc(settings);
    for (int attempt = 0; attempt < TEMPORARY_NAME_ATTEMPTS; ++attempt) {
        char name[TEMPORARY_NAME_SIZE];
        ASSERT_TRUE(kept_copy_name(NAME, static_cast<uint8_t>(attempt), name, sizeof name));
        // A folder holds the name and is not cleaned away, so none of the names for a kept copy
        // can be taken.
        std::filesystem::create_directory(pc.directory() / name);
    }
    FailedSave run = save_over_unsound_file(pc);
    EXPECT_TRUE(run.dialog_shown);
    // The usual text, without the line that names a copy: what is left lies under a temporary
    // name, which a later save may clear.
    EXPECT_EQ(run.dialog, SAVE_ERROR_DIALOG_TEXT);
    EXPECT_EQ(run.result.return_code, 1);
    EXPECT_FALSE(last_save.copy_kept);
    // The cause reported is that of the replacement itself. That no name was free for the copy
    // does not cover it up.
    EXPECT_EQ(last_save.failure, SaveFailure::access_denied);
    for (const std::string& name : pc.file_names()) {
        // The folders made above are passed over, so what remains to be looked at is the file that
        // the save wrote.
        if (std::filesystem::is_directory(pc.directory() / name)) continue;
        // The one whole copy is not deleted either: only a later save's cleaning may.
        EXPECT_TRUE(name.starts_with("LEXIMOR.CFG.lx")) << name;
        EXPECT_EQ(pc.read_file(name), built_in_image());
    }
}

constexpr char CHANGED_FILE_DIALOG_TEXT[] = R"(╔══════════════════════════════════════╗▒▒
║                                      ║  
║                                      ║  
║   LEXIMOR.CFG was changed by         ║  
║   another program since it was read. ║  
║                                      ║  
║    - Press Enter to save over it -   ║  
║    - Press ESC for the main menu -   ║  
║                                      ║  
╚══════════════════════════════════════╝  
▒▒                                        )";

// The file is compared with what was read at the start. One case changes its bytes, one its
// length, and the other two whether it exists at all.
TEST(SaveConfig, AFileChangedSinceItWasReadIsSavedOverOnlyWhenTheUserSaysSo) {
    // Another program's file, made, changed or removed after the start: Esc
    // goes back to the menu with nothing written and the bar on "Save, then
    // exit"; other keys are not answers; Enter saves over it.
    Bytes others = foreign_image();
    others[COLOR_STYLE] = 1;
    // The style byte lies within the summed bytes, so the image is sealed again: the other
    // program's file is sound and differs only in its contents.
    others = seal(others);
    Bytes longer = foreign_image();
    // The first 252 bytes are those that were read at the start. The extra byte is the only sign
    // of a change, so looking at the image alone would miss it.
    longer.push_back(0);
    struct Case {
        const char* change;
        bool there_at_start;
        std::optional<Bytes> left;  // what the other program leaves; none: no file
    };
    const std::vector<Case> cases = {
        {"changed", true, others},
        {"made", false, others},
        {"grown by a byte", true, longer},
        {"removed", true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        TestPc pc;
        if (c.there_at_start) {
            pc.write_file(NAME, foreign_image());
        } else {
            // With no file at the start the first-run dialog comes first. Its Esc makes no file,
            // so the one that the other program makes is new.
            pc.key(keys::ESC);  // the first-run dialog, declined
        }
        std::optional<Bytes> after_esc;
        int bar_after_esc = -1;
        // This step changes the disk instead of looking at the screen. It runs once the main menu
        // is up, after the load and before the save, which is the moment another program would
        // have to hit.
        pc.check([&](TestPc& p) {
            if (c.left) {
                p.write_file(NAME, *c.left);
            } else {
                std::filesystem::remove(p.directory() / NAME);
            }
        });
        choose_save(pc).check([&](TestPc& p) {
            EXPECT_EQ(dialog_text(p), CHANGED_FILE_DIALOG_TEXT);
            EXPECT_EQ(dialog_attributes(p), DIALOG_ATTRIBUTES);
            EXPECT_EQ(p.cursor_shape(), HIDDEN_CURSOR_SHAPE);
        });
        // Space must leave the question standing: if it counted as an answer, Esc would go
        // elsewhere and the check would not find the menu.
        pc.key(keys::SPACE).key(keys::ESC).check([&](TestPc& p) {
            EXPECT_TRUE(main_menu_shown(p));
            bar_after_esc = highlighted_item(p);
            // Where the file was removed, after_esc stays empty, which is also what that case
            // expects in `left`.
            if (p.file_exists(NAME)) after_esc = p.read_file(NAME);
        });
        // The bar is still on the item that saves, so Enter alone asks again. The question has to
        // come back, since Esc did not accept the change, and the next Enter saves.
        pc.key(keys::ENTER)
            .check([&](TestPc& p) { EXPECT_EQ(dialog_text(p), CHANGED_FILE_DIALOG_TEXT); })
            .key(keys::ENTER);
        RunResult result = pc.run(run_program);
        EXPECT_EQ(result.ending, Ending::terminated);
        EXPECT_EQ(result.return_code, 0);
        EXPECT_EQ(pc.steps_left(), 0u);
        EXPECT_EQ(bar_after_esc, ITEM_SAVE_AND_EXIT);
        // Both sides are optional, so this covers "no file" and "these bytes" alike: the other
        // program's work is just as it left it.
        EXPECT_EQ(after_esc, c.left) << "Esc wrote the file";
        // What is saved are the settings in memory: those read at the start, or the defaults where
        // there was no file. Nothing of the other program's version is mixed in.
        EXPECT_EQ(pc.read_file(NAME), c.there_at_start ? foreign_image() : built_in_image());
        EXPECT_EQ(pc.file_names(), std::vector<std::string>{NAME});
    }
}

#ifndef _WIN32
// (On Windows a file's security is its folder's to hand on, or ReplaceFileW's to keep.)
TEST(SaveConfig, AFileRemovedBeforeSavingOverItComesBackWithTheAccessItHad) {
    // Read as 0640; removed by another program; "save over it": the new
    // file is 0640 too, not what a new file would get.
    TestPc pc;
    pc.write_file(NAME, foreign_image());
    const auto path = pc.directory() / NAME;
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    // Removes the file while the program is at its menu. After that its permissions exist only in
    // what the program noted when it read the file.
    pc.check([&](TestPc&) { std::filesystem::remove(path); });
    choose_save(pc)
        .check([](TestPc& p) { EXPECT_EQ(dialog_text(p), CHANGED_FILE_DIALOG_TEXT); })
        .key(keys::ENTER);
    // With this mask a file made in the usual way would get 0644, which tells the remembered 0640
    // apart from a default. The mask belongs to the whole process, so it is put back right after
    // the run.
    const mode_t mask = ::umask(022);
    RunResult result = pc.run(run_program);
    ::umask(mask);
    EXPECT_EQ(result.return_code, 0);
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // st_mode also holds the kind of file; the mask leaves only the permission bits.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(pc.read_file(NAME), foreign_image());
}
#endif

// ---- another program's lock ------------------------------------------------------

constexpr char LOCK_WAIT_NOTICE_TEXT[] = R"(╔══════════════════════════════════════╗▒▒
║                                      ║  
║                                      ║  
║                                      ║  
║   Waiting for another program        ║  
║   to finish with LEXIMOR.CFG.        ║  
║                                      ║  
║                                      ║  
║                                      ║  
╚══════════════════════════════════════╝  
▒▒                                        )";

// The question that follows the waiting notice when the lock was not let go in time. Enter starts
// another try, and Esc gives the save up for now.
constexpr char LOCK_HELD_DIALOG_TEXT[] = R"(╔══════════════════════════════════════╗▒▒
║                                      ║  
║                                      ║  
║   LEXIMOR.CFG is held by             ║  
║   another program.                   ║  
║                                      ║  
║    - Press Enter to try again -      ║  
║    - Press ESC for the main menu -   ║  
║                                      ║  
╚══════════════════════════════════════╝  
▒▒                                        )";

#ifdef _WIN32
// Another program's lock: on Windows a named mutex, held by a thread of its
// own as by another process (a mutex is its owner thread's).
class HeldLock {
public:
    // Takes the path of the file or of its folder and works out the folder either way. The lock is
    // taken in the new thread, since the thread that takes it is also the one that has to let it
    // go.
    explicit HeldLock(const std::filesystem::path& path)
        : thread_([this, folder = std::filesystem::is_directory(path) ? path : path.parent_path()] {
              int error = 0;
              emulated::LockAttempt attempt =
                  emulated::WriterLock::take(emulated::Folder::open(folder, error), NAME, 0);
              std::unique_lock<std::mutex> guard(mutex_);
              // Written under the mutex before taken_ is set, so the constructor sees the result
              // once it wakes.
              held_ = attempt.lock != nullptr;
              taken_ = true;
              changed_.notify_all();
              // The thread sleeps here with `attempt` still in scope. That keeps the lock held; it
              // is let go when the function ends, on the thread that took it.
              changed_.wait(guard, [this] { return released_; });
          }) {
        std::unique_lock<std::mutex> guard(mutex_);
        // The constructor returns only after the attempt was made, so a test can rely on the lock
        // being held as soon as the object exists.
        changed_.wait(guard, [this] { return taken_; });
        if (!held_) throw std::runtime_error("the writers' lock");
    }
    ~HeldLock() { release(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    void release() {
        // After the first call the thread has been joined, so a second one, such as the
        // destructor's, does nothing.
        if (!thread_.joinable()) return;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            // Set under the mutex, so that the change cannot fall between the thread's look at the
            // flag and its going to sleep, which would lose the wake-up.
            released_ = true;
        }
        changed_.notify_all();
        // Once the join returns the thread has ended and the lock is free, so a save that follows
        // does not race with the release.
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool taken_ = false, held_ = false, released_ = false;
    // Declared last because members are initialised in this order: the thread starts at once and
    // uses the mutex, the condition and the flags above it.
    std::thread thread_;
};
#else
// Another program's lock: the file's, or the folder's where there is no
// file.  Anyone who may read them can take it.
class HeldLock {
public:
    // Opening for reading is enough, and so is a shared lock: it keeps out a writer who asks for
    // an exclusive one. LOCK_NB makes a lock held elsewhere an error at once instead of a wait
    // that never ends.
    explicit HeldLock(const std::filesystem::path& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (fd_ < 0 || ::flock(fd_, LOCK_SH | LOCK_NB) != 0) throw std::runtime_error("flock");
    }
    ~HeldLock() { release(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    void release() {
        // The descriptor is the only one for this open file, so closing it drops the lock as well.
        if (fd_ >= 0) ::close(fd_);
        // Marks the lock as released, so the destructor does not close a number that may by then
        // belong to another file.
        fd_ = -1;
    }

private:
    int fd_;
};
#endif

// The harness's time, one tick every four polls, with a look at the screen
// as each tick begins.
class WatchingClock : public emulated::Clock {
public:
    // The callback gets the number of the tick that has just begun, and runs inside the program's
    // own poll of the clock.
    explicit WatchingClock(std::function<void(uint32_t)> at_tick) : at_tick_(std::move(at_tick)) {}
    uint32_t ticks() override {
        const uint32_t now = clock_.ticks();
        // Polls within one tick pass without a callback. last_ starts at 0, so tick 0 is not
        // reported.
        if (now != last_) at_tick_(now);
        // Updated only after the callback has returned. The callback must therefore not ask this
        // clock for the time, or it would be called again from within itself.
        last_ = now;
        return now;
    }

private:
    emulated::PolledClock clock_;
    std::function<void(uint32_t)> at_tick_;
    uint32_t last_ = 0;
};

// Whether one program's flock keeps another's out here (not in the browser's
// file system, which has no locks: there the program is the only one).
bool locks_exclude([[maybe_unused]] const std::filesystem::path& directory) {
#ifdef _WIN32
    return true;  // a named mutex
#else
    // The two opens matter: flock locks belong to an open file, so two separate opens of the same
    // directory compete with each other even within one process.
    const int first = ::open(directory.c_str(), O_RDONLY | O_CLOEXEC);
    const int second = ::open(directory.c_str(), O_RDONLY | O_CLOEXEC);
    // True only if the first lock was granted and the second refused. If the directory cannot be
    // opened or locks are not supported, the first call fails and the answer is false.
    const bool excluded =
        ::flock(first, LOCK_EX | LOCK_NB) == 0 && ::flock(second, LOCK_EX | LOCK_NB) != 0;
    ::close(first);
    ::close(second);
    return excluded;
#endif
}

TEST(SaveConfig, ASaveWaitsForAnotherProgramsLockSayingSoAndAsksAfterAWhile) {
    // A machine made just for this question lends its directory, which is of the same kind as
    // those used below.
    if (!locks_exclude(TestPc().directory())) {
        GTEST_SKIP() << "flock keeps nobody out on this system's files";
    }
    // Held all along: the notice for the whole wait, then the question; Esc
    // goes back to the main menu with nothing written; asked again, Enter
    // once the lock is let go saves.  Let go during the wait: saved at once.
    struct Case {
        const char* held;
        bool file_there;
        bool let_go_during_the_wait;
    };
    for (const Case c :
         {Case{"the file's lock", true, false}, Case{"the folder's lock", false, false},
          Case{"the file's lock, let go", true, true}}) {
        SCOPED_TRACE(c.held);
        TestPc pc;
        if (c.file_there) pc.write_file(NAME, unsound_image());
        // Optional, so that reset() can let the lock go in the middle of a run, from the clock's
        // callback or from a step of the script.
        std::optional<HeldLock> lock;
        // Where there is no file the folder is locked instead, which is what the save has to
        // respect when it is about to make the file.
        lock.emplace(c.file_there ? pc.directory() / NAME : pc.directory());
        uint32_t notice_ticks = 0;
        WatchingClock clock([&](uint32_t) {
            // Counts only the ticks that begin while the waiting notice is up, so those spent in
            // the menu or in other dialogs do not matter.
            if (dialog_text(pc) != LOCK_WAIT_NOTICE_TEXT) return;
            ++notice_ticks;
            // Lets go while the program is still polling, at the tenth tick of the notice.
            if (c.let_go_during_the_wait && notice_ticks == 10) lock.reset();
        });
        // The machine keeps a pointer to the clock, so the clock has to live until the run below
        // is over.
        pc.machine().set_clock(&clock);
        pc.key(keys::ESC);  // the dialog for the file that is unsound or missing
        choose_save(pc);
        if (!c.let_go_during_the_wait) {
            pc.check([&](TestPc& p) {
                  EXPECT_EQ(dialog_text(p), LOCK_HELD_DIALOG_TEXT);
                  EXPECT_EQ(dialog_attributes(p), DIALOG_ATTRIBUTES);
                  // The notice stood for the whole waiting time, tick for tick, before the
                  // question took its place.
                  EXPECT_EQ(notice_ticks, LOCK_WAIT_TICKS);
              })
                .key(keys::SPACE)  // no answer
                .key(keys::ESC)
                .check([&](TestPc& p) {
                    EXPECT_TRUE(main_menu_shown(p));
                    EXPECT_EQ(highlighted_item(p), ITEM_SAVE_AND_EXIT);
                    EXPECT_EQ(p.file_exists(NAME), c.file_there);
                    if (c.file_there) {
                        EXPECT_EQ(p.read_file(NAME), unsound_image());
                    }
                })
                .key(keys::ENTER)
                .check([&](TestPc& p) {
                    EXPECT_EQ(dialog_text(p), LOCK_HELD_DIALOG_TEXT);
                    // The lock goes while the question is up, after the second wait has also run
                    // out. The program does not notice by itself; the Enter that follows makes it
                    // try again.
                    lock.reset();
                })
                .key(keys::ENTER);
        }
        RunResult result = pc.run(run_program);
        EXPECT_EQ(result.ending, Ending::terminated);
        EXPECT_EQ(result.return_code, 0);
        EXPECT_EQ(pc.steps_left(), 0u);
        EXPECT_EQ(pc.read_file(NAME), built_in_image());
        EXPECT_EQ(pc.file_names(), std::vector<std::string>{NAME});
        if (c.let_go_during_the_wait) {
            // Ten ticks and not one more: the save went on at the very tick at which the lock was
            // let go.
            EXPECT_EQ(notice_ticks, 10u);
        }
    }
}

TEST(SaveConfig, AFileLeftAsItWasReadIsSavedWithoutAQuestion) {
    // The same bytes written again by another program, or a first run's
    // empty file still empty, are no change.
    TestPc pc;
    // Enter on the first-run dialog makes the empty file, which the program has to remember as its
    // own doing and not take for another program's.
    pc.check([](TestPc& p) { EXPECT_FALSE(p.file_exists(NAME)); }).key(keys::ENTER);
    pc.check([](TestPc& p) { EXPECT_TRUE(p.read_file(NAME).empty()); });
    choose_save(pc);
    RunResult result = pc.run(run_program);
    EXPECT_EQ(result.return_code, 0);
    // A question about a changed file would have needed a key that the script does not have, so
    // the save went straight through.
    EXPECT_EQ(pc.steps_left(), 0u);
    EXPECT_EQ(pc.read_file(NAME), built_in_image());
}

TEST(DosVersions, CommitIsUsedFrom330AndTheCloseCommitsBefore) {
    // A DOS without 68h fails it; a save there must not call it.  From 3.30 a
    // failed commit is a failed save.
    struct Case {
        uint8_t major, minor;
        bool commit_fault;
        int return_code;
    };
    // The pair to look at is 3.20 and 3.30 with the same commit fault: the first still saves,
    // which shows that the call is not made there, and the second fails because of it.
    for (const Case c : {Case{3, 0, false, 0}, Case{3, 20, false, 0}, Case{3, 20, true, 0},
                         Case{3, 30, false, 0}, Case{3, 30, true, 1}, Case{5, 0, true, 1}}) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor) +
                     (c.commit_fault ? " commit fails" : ""));
        Settings settings;
        settings.dos_version = pc::dos_version_number(c.major, c.minor);
        // The fault is added only where asked for. The other rows run the same save on a machine
        // where the commit works.
        if (c.commit_fault) {
            settings.faults.push_back(
                {.service = FileService::commit, .error = pc::DOS_WRITE_PROTECTED});
        }
        TestPc pc(settings);
        FailedSave run = save_over_unsound_file(pc);
        EXPECT_EQ(run.result.return_code, c.return_code);
        // The notice and the return code must go together: no failure without the notice, and no
        // notice after a save that worked.
        EXPECT_EQ(run.dialog_shown, c.return_code != 0);
        EXPECT_EQ(pc.read_file(NAME), c.return_code == 0 ? built_in_image() : unsound_image());
        EXPECT_EQ(pc.file_names(), std::vector<std::string>{NAME});
    }
}

TEST(DosVersions, BelowDos3TheProgramSaysSoAndDrawsNothing) {
    // Version 0.0 stands for a machine that reports nothing useful, and 2.11 lies just under the
    // limit; both have to be turned away.
    for (const uint16_t version : {pc::dos_version_number(0, 0), pc::dos_version_number(2, 11)}) {
        SCOPED_TRACE(version);
        Settings settings;
        settings.dos_version = version;
        TestPc pc(settings);
        pc.write_file(NAME, foreign_image());
        RunResult result = pc.run(run_program);
        EXPECT_EQ(result.ending, Ending::terminated);
        EXPECT_EQ(result.return_code, 1);
        // The message goes to standard output with the line end of DOS, so it can be read without
        // any drawing.
        EXPECT_EQ(pc.machine().standard_output(), "LXCONFIG needs DOS 3.0 or later.\r\n");
        // No write at all to video memory: the version is judged before the title screen, whose
        // first cell would already count here.
        EXPECT_EQ(pc.machine().video_writes(), 0u);
        // A sound file lies ready, and the program must leave before it touches it.
        EXPECT_EQ(pc.read_file(NAME), foreign_image());
    }
}

TEST(TemporaryFileName, TakesTheExtensionOfTheLastComponentOnly) {
    struct Case {
        const char* name;
        uint8_t attempt;
        const char* temporary;
    };
    // In "A.B.C" only the part behind the last dot is replaced, which gives A.B.$42. In
    // "C:\DIR.X\NAME" the dot belongs to a folder, so the name has no extension and one is added.
    for (Case c : {Case{"LEXIMOR.CFG", 0, "LEXIMOR.$$$"}, Case{"LEXIMOR.CFG", 1, "LEXIMOR.$01"},
                   Case{"LEXIMOR.CFG", 99, "LEXIMOR.$99"}, Case{"CONFIG", 0, "CONFIG.$$$"},
                   Case{"A.B.C", 42, "A.B.$42"}, Case{"C:\\DIR.X\\NAME", 0, "C:\\DIR.X\\NAME.$$$"},
                   Case{"D:NAME.CFG", 0, "D:NAME.$$$"}, Case{"..\\X", 0, "..\\X.$$$"}}) {
        SCOPED_TRACE(c.name);
        char temporary[TEMPORARY_NAME_SIZE];
        ASSERT_TRUE(temporary_file_name(c.name, c.attempt, temporary, sizeof(temporary)));
        EXPECT_STREQ(temporary, c.temporary);
    }
    // "LEXIMOR.$$$" has 11 characters and needs 12 bytes with its NUL, one too many for this
    // buffer; "LEXIMO.$$$" needs exactly 11 and fits. A name that does not fit is refused instead
    // of being cut.
    char small[11];
    EXPECT_FALSE(temporary_file_name("LEXIMOR", 0, small, sizeof(small)));  // needs 12 bytes
    EXPECT_TRUE(temporary_file_name("LEXIMO", 0, small, sizeof(small)));
    EXPECT_STREQ(small, "LEXIMO.$$$");
}

}  // namespace
