// The dictionary directory page: one line editor over dict_dir.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/config.h"
#include "app/pages.h"
#include "page_fixture.h"
#include "screen/cursor.h"

namespace {

using namespace page_test;

// Runs the dictionary directory page on scripted keys and compares its answer, the bytes of
// dict_dir, the screen, the cursor, the open windows and the tones with what is expected. A test
// first queues keys and checks on a TestPc; they are played only when run starts the page, a check
// being made at the key wait it was queued for. Inside run, start_like_program comes first, then
// what the test stores or snapshots, then the page call. The page and the tests share the global
// config_image, so what the page stored can still be read after run has ended.
constexpr int FIELD_ROW = 9;
// Rows and columns count from 0: the typed text of the golden screen below begins at row 9, column
// 42.
constexpr int FIELD_COLUMN = 42;
// The visible cells only. The editor takes more characters than this and scrolls, so cells 42 to
// 69 show just part of a long entry.
constexpr int FIELD_WIDTH = 28;
constexpr uint32_t REFUSAL_HZ = 200;

// dict_dir as the 80 bytes it must be: the text, then NULs to the end.
std::string field_bytes(const std::string& text) {
    // Comparing whole fields instead of C strings catches bytes of an older, longer directory left
    // behind the new NUL.
    std::string bytes = text;
    // resize would also cut a text longer than the field, so an expected text should leave room
    // for its NUL: at most 79 characters.
    bytes.resize(DICT_DIR_SIZE, '\0');
    return bytes;
}

// The length is given explicitly so that the string runs on over the NULs; built from the pointer
// alone it would end at the first one.
std::string stored_bytes() {
    return std::string(config_image.dict_dir, DICT_DIR_SIZE);
}

// The text may have at most 79 characters, since strcpy checks no length. The field is cleared
// first because strcpy writes only the text and one NUL, which would leave the tail of a longer
// directory in place.
void store_directory(const char* text) {
    std::memset(config_image.dict_dir, 0, DICT_DIR_SIZE);
    std::strcpy(config_image.dict_dir, text);
}

// One entry typed into a fresh page: the characters, the key that ends it, and what must be stored
// and returned.
struct EntryCase {
    const char* typed;
    harness::PhysicalKey final_key;
    // Written as plain text; field_bytes pads it to the full field before the comparison.
    const char* stored_after;
    // The expected return value. It is false for Escape, and also for Enter on an empty field,
    // although that stores a valid blank directory.
    bool accepted;
};

// The directory stored before is gone whatever is entered.
const EntryCase ENTRY_CASES[] = {
    {"C:\\WORDS", keys::ENTER, "C:\\WORDS\\", true},
    {"C:\\WORDS\\", keys::ENTER, "C:\\WORDS\\", true},
    {"C:\\", keys::ENTER, "C:\\", true},
    {"d:\\words", keys::ENTER, "d:\\words\\", true},  // no case folding
    {"   ", keys::ENTER, "   \\", true},              // no check of the characters
    {" x y", keys::ENTER, " x y\\", true},
    {"", keys::ENTER, "", false},
    {"", keys::ESC, "", false},
    {"C:\\WORDS", keys::ESC, "C:\\WORDS", false},  // Escape keeps what was typed, as typed
    {"C", keys::ESC, "C", false},
};

// The backslash is added only on Enter, only to a text that is not empty and only when it does not
// already end in one.
TEST(DirectoryPage, StoresTheEntryWithAClosingBackslash) {
    for (const EntryCase& row : ENTRY_CASES) {
        SCOPED_TRACE(std::string("\"") + row.typed + "\" then " +
                     (row.final_key == keys::ENTER ? "Enter" : "Escape"));
        TestPc pc;
        pc.text(row.typed).key(row.final_key);
        // Starts as the opposite of the expected answer, so the comparison can pass only if the
        // page really returned a value.
        bool accepted = !row.accepted;
        Screen before{};
        EXPECT_EQ(pc.run([&] {
                        start_like_program(false);
                        // Twelve characters, longer than most entries: storing "C:\WORDS\" (9)
                        // over it without clearing would leave the last three bytes, which
                        // stored_bytes would show.
                        store_directory("C:\\OLD\\DICT\\");
                        before = screen_of(pc);
                        accepted = edit_dictionary_directory();
                        // The dialog must be closed by the time the page returns, whether Enter or
                        // Escape ended it.
                        EXPECT_EQ(open_window_count(), WINDOWS_UNDER_A_PAGE);
                    }).ending,
                  Ending::returned);
        EXPECT_EQ(accepted, row.accepted);
        EXPECT_EQ(stored_bytes(), field_bytes(row.stored_after));
        EXPECT_EQ(screen_of(pc), before);
        // The blank entry is turned down without a tone too: its false answer is no refusal of a
        // key.
        EXPECT_TRUE(pc.machine().tones().empty());
    }
}

// One or two characters are no directory: the dialog opens again over an
// empty field, and the refused characters are neither shown nor kept.
TEST(DirectoryPage, ShortEntryReopensTheDialogOverAnEmptyField) {
    TestPc pc;
    // Made before a key is read: the old directory is already gone, so the page clears dict_dir
    // when it opens and not when an entry is accepted.
    pc.check([](TestPc& p) {
        EXPECT_EQ(p.cells_text(FIELD_ROW, FIELD_COLUMN, FIELD_WIDTH),
                  std::string(FIELD_WIDTH, ' '));
        EXPECT_EQ(stored_bytes(), field_bytes(""));
    });
    // Two characters are one too few; "C:\" with three is accepted in the table above.
    pc.text("C:").key(keys::ENTER);
    pc.check([](TestPc& p) {
        // One window more than before the page: the refused dialog was closed before the new one
        // opened, not left beneath it.
        EXPECT_EQ(open_window_count(), WINDOWS_UNDER_A_PAGE + 1);
        EXPECT_EQ(p.cells_text(FIELD_ROW, FIELD_COLUMN, FIELD_WIDTH),
                  std::string(FIELD_WIDTH, ' '));
        EXPECT_EQ(p.cursor_position(), cursor_position(FIELD_ROW, FIELD_COLUMN));
        EXPECT_EQ(stored_bytes(), field_bytes(""));
    });
    // A single character after an earlier refusal, so the dialog has to reopen more than once in
    // one call.
    pc.text("A").key(keys::ENTER);
    pc.check([](TestPc& p) {
        EXPECT_EQ(open_window_count(), WINDOWS_UNDER_A_PAGE + 1);
        EXPECT_EQ(p.cells_text(FIELD_ROW, FIELD_COLUMN, FIELD_WIDTH),
                  std::string(FIELD_WIDTH, ' '));
        EXPECT_EQ(stored_bytes(), field_bytes(""));
    });
    // The length rule belongs to Enter. Escape leaves at once, and since the field was emptied by
    // the refusal, nothing is stored.
    pc.key(keys::ESC);
    bool accepted = true;
    EXPECT_EQ(pc.run([&] {
                    start_like_program(false);
                    store_directory("C:\\OLD\\");
                    accepted = edit_dictionary_directory();
                }).ending,
              Ending::returned);
    EXPECT_FALSE(accepted);
    // Giving up does not bring "C:\OLD\" back.
    EXPECT_EQ(stored_bytes(), field_bytes(""));
    EXPECT_TRUE(pc.machine().tones().empty());
}

TEST(DirectoryPage, ShortEntryThenAGoodOneStoresTheGoodOne) {
    TestPc pc;
    // The second entry is typed with no erasing before it. Had the refused "AB" stayed in the
    // field, "ABA:\X\" would be stored.
    pc.text("AB").key(keys::ENTER).text("A:\\X").key(keys::ENTER);
    bool accepted = false;
    pc.run([&] {
        start_like_program(false);
        accepted = edit_dictionary_directory();
    });
    EXPECT_TRUE(accepted);
    EXPECT_EQ(stored_bytes(), field_bytes("A:\\X\\"));
}

// The editor takes 78 characters, so the backslash and the NUL still fit the
// 80 bytes; the 79th character is refused like any that does not fit.
TEST(DirectoryPage, LongestEntryFitsWithItsBackslash) {
    // 78 characters, the closing backslash and the NUL make exactly 80 bytes.
    const std::string longest(78, 'x');
    TestPc pc;
    pc.text(longest);
    pc.check([](TestPc& p) {
        EXPECT_TRUE(p.machine().tones().empty());
        // The view has scrolled: the cursor stands in the field's last cell.
        EXPECT_EQ(p.cursor_position(), cursor_position(FIELD_ROW, FIELD_COLUMN + FIELD_WIDTH - 1));
    });
    // A letter other than x, so that if it were taken in place of another character the stored
    // bytes would show it.
    pc.text("y");
    pc.check([](TestPc& p) {
        // ASSERT stops this check when there is no tone, because the next line indexes the first
        // one.
        ASSERT_EQ(p.machine().tones().size(), 1u);
        EXPECT_EQ(p.machine().tones()[0].frequency_hz, REFUSAL_HZ);
    });
    pc.key(keys::ENTER);
    bool accepted = false;
    pc.run([&] {
        start_like_program(false);
        accepted = edit_dictionary_directory();
    });
    EXPECT_TRUE(accepted);
    EXPECT_EQ(stored_bytes(), field_bytes(longest + "\\"));
    // Still the one tone for the y: Enter on a full field is accepted silently.
    EXPECT_EQ(pc.machine().tones().size(), 1u);
}

// The cursor is given back even when a refusal has opened the dialog a second time.
TEST(DirectoryPage, CursorHiddenOutsideTheEditorAndGivenBackAtTheEnd) {
    TestPc pc;
    pc.check([](TestPc& p) {
        EXPECT_EQ(p.cursor_position(), cursor_position(FIELD_ROW, FIELD_COLUMN));
        // adapter_type counts from 1 and the shape table from 0, hence the minus 1.
        EXPECT_EQ(p.cursor_shape(),
                  video_state.underline_cursor_shapes[video_state.adapter_type - 1]);
    });
    pc.text("C:").key(keys::ENTER);
    pc.key(keys::ESC);
    Screen before{};
    pc.run([&] {
        start_like_program(false);
        // Row 20, column 7 lies outside the field, and the snapshot is taken only after the cursor
        // has been put there.
        set_cursor_position(cursor_position(20, 7));
        before = screen_of(pc);
        edit_dictionary_directory();
    });
    EXPECT_EQ(screen_of(pc), before);
}

// Without room for the dialog the page does nothing at all: the stored
// directory stays, since the user never saw it go.
TEST(DirectoryPage, WindowStackFullLeavesEverythingAsItWas) {
    // No key is queued: the page has to return without waiting for one.
    TestPc pc;
    Screen before{};
    bool accepted = true;
    EXPECT_EQ(pc.run([&] {
                    start_like_program(false);
                    store_directory("C:\\OLD\\");
                    fill_window_stack(0);
                    // Taken after the stack is filled, since the comparison is with the screen the
                    // page finds when it is called.
                    before = screen_of(pc);
                    accepted = edit_dictionary_directory();
                    EXPECT_EQ(open_window_count(), WINDOW_CAPACITY);
                }).ending,
              Ending::returned);
    EXPECT_FALSE(accepted);
    EXPECT_EQ(screen_of(pc), before);
    // In contrast to the tests above, the directory survives. The page may therefore clear
    // dict_dir only once its window has opened.
    EXPECT_EQ(stored_bytes(), field_bytes("C:\\OLD\\"));
}

TEST(DirectoryPage, GoldenScreenInColor) {
    TestPc pc;
    // No Enter follows, so the picture shows the text as typed, without the closing backslash.
    pc.text("C:\\WORDS");
    pc.check([](TestPc& p) {
        EXPECT_EQ(p.screen_text(), golden(R"(
┌──────────────────────────────────────────────────────────────────────────────┐
│                                Stand-in title                                │
├──────────────────────────────────────────────────────────────────────────────┤
│  ┌──────────────────┐                 ┌─────────────────────────────────┐    │
│  │ Stand-in menu    │                 │  Dictionary Disk & Directory    │    │
│  ├──────────────────┤                 ├─────────────────────────────────┤    │
│  │  item            │                 │     ( Example: C:\LEXIMOR )     │    │
│  └──────────────────┘                 │  Enter Dictionary Directory:    │    │
│                                       │                                 │    │
│                                       │ C:\WORDS                        │    │
│                                       │  Note: if left blank, then all  │    │
│                                       │  files are assumed to be in     │    │
│                                       │  the same directory as the      │    │
│                                       │  config file (LEXIMOR.CFG).     │    │
│                                       │   - Press Enter when done -     │    │
│                                       └─────────────────────────────────┘    │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
└──────────────────────────────────────────────────────────────────────────────┘)"));
        // One letter stands for the colours of one cell. The run of g in row 9 is the entry field,
        // 28 cells from column 42; the dots lie two cells right of and one row below each box.
        EXPECT_EQ(attribute_picture(p), golden(R"(
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWbbbbbbbbbbbbbbbbbbbbWWWWWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbWWWWW
WWWbbbbbbbbbbbbbbbbbbbb..WWWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb..WWW
WWWbbbbbbbbbbbbbbbbbbbb..WWWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb..WWW
WWWbbbbbbbbbbbbbbbbbbbb..WWWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb..WWW
WWWbbbbbbbbbbbbbbbbbbbb..WWWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb..WWW
WWWWW....................WWWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb..WWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWbbggggggggggggggggggggggggggggbbbbb..WWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb..WWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb..WWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb..WWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb..WWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb..WWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb..WWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW...................................WWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW)"));
    });
    pc.key(keys::ESC);
    pc.run([] {
        start_like_program(false);
        edit_dictionary_directory();
    });
    // Shows that the script was played to its end. The comparisons above sit in a queued check,
    // which would otherwise be skipped unnoticed.
    EXPECT_EQ(pc.steps_left(), 0u);
}

}  // namespace
