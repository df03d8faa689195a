// The line editor on the emulated PC: keys typed on its keyboard, the field
// read back from video memory, the cursor from the BIOS, tones from the
// speaker.
#include "keyboard/line_editor.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "harness/harness.h"
#include "keyboard/key_input.h"
#include "screen/screen.h"
#include "screen/tones.h"
#include "screen/video.h"

namespace {

using harness::FLAG_CTRL;
using harness::Keystroke;
using harness::TestPc;
namespace keys = harness::keys;

constexpr int ROW = 12;
constexpr int COLUMN = 20;
constexpr uint16_t TONE_1_DIVISOR = pc::PIT_CLOCK_HZ / 200;

// 40 characters, each seen once, so that a picture of the field tells which
// part of the text it shows.
const std::string FORTY = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";

// 79 characters for a buffer of 80 bytes; the last one is not a blank.
std::string seventy_nine() {
    std::string text;
    for (int i = 0; i < 79; ++i)
        text += static_cast<char>('!' + (i * 7) % 90);
    return text;
}

LineEditField field_of(uint8_t view_width, uint8_t max_length) {
    LineEditField field{};
    field.row = ROW;
    field.column = COLUMN;
    field.view_width = view_width;
    field.max_length = max_length;
    field.text_mode = TEXT_GIVEN_ATTRIBUTE;
    field.attribute = 0x1F;
    field.other_key_action = {OTHER_KEY_IGNORE, nullptr};
    return field;
}

// One run of the editor over a buffer that holds `text` and NULs after it.
struct Editor {
    TestPc pc;
    LineEditField field;
    std::array<char, 300> buffer{};
    EditResult result = EditResult::cancelled;

    explicit Editor(LineEditField editor_field, std::string_view text = "",
                    emulated::Settings settings = {})
        : pc(std::move(settings)), field(editor_field) {
        std::memcpy(buffer.data(), text.data(), text.size());
        field.initial_length = static_cast<uint8_t>(text.size());
    }

    harness::RunResult run(void (*prepare_screen)() = nullptr) {
        const harness::RunResult ran = pc.run([this, prepare_screen] {
            ScreenSetup setup{};
            ASSERT_EQ(start_screen(START_NEW, setup), SCREEN_STARTED);
            detect_enhanced_keyboard();
            clear_screen(0x07);
            if (prepare_screen != nullptr) prepare_screen();
            result = edit_line(field, buffer.data());
        });
        EXPECT_EQ(pc.steps_left(), 0u) << "the run ended before the script did";
        return ran;
    }

    // The buffer's first `count` bytes, a NUL shown as '.'.
    std::string bytes(size_t count) const {
        std::string shown(buffer.data(), count);
        for (char& c : shown) {
            if (c == '\0') c = '.';
        }
        return shown;
    }
};

// The field's cells on the screen, a NUL cell shown as '.'.
std::string field_cells(TestPc& pc, int width) {
    std::string shown;
    for (int i = 0; i < width; ++i) {
        const uint8_t c = pc.character_at(ROW, COLUMN + i);
        shown += c == 0 ? '.' : static_cast<char>(c);
    }
    return shown;
}

// The cursor's cell within the field; the cursor must be on the field's row.
int cursor_cell(TestPc& pc) {
    const uint16_t position = pc.cursor_position();
    EXPECT_EQ(position >> 8, ROW);
    return (position & 0xFF) - COLUMN;
}

size_t tone_1_count(TestPc& pc) {
    size_t count = 0;
    for (const emulated::ToneRecord& tone : pc.machine().tones()) {
        EXPECT_EQ(tone.divisor, TONE_1_DIVISOR);
        ++count;
    }
    return count;
}

Keystroke keystroke_of(char c) {
    // The scan code does not matter to the editor for printable characters.
    return Keystroke{static_cast<uint16_t>(0x1E00 | static_cast<uint8_t>(c)), 0};
}

// ---- typing ------------------------------------------------------------------------

class TypingToTheLimit : public testing::TestWithParam<bool> {};

TEST_P(TypingToTheLimit, SeventyNineFitTheEightiethSoundsTone1) {
    const bool insert_mode = GetParam();
    const std::string text = seventy_nine();
    Editor editor(field_of(40, 80));
    if (insert_mode) editor.pc.key(keys::INSERT);
    editor.pc.text(text)
        .check([&](TestPc& pc) {
            EXPECT_EQ(tone_1_count(pc), 0u);
            EXPECT_EQ(field_cells(pc, 40), text.substr(40) + ".");
            EXPECT_EQ(cursor_cell(pc), 39);
        })
        .text("Z")
        .check([&](TestPc& pc) {
            EXPECT_EQ(tone_1_count(pc), 1u);
            EXPECT_EQ(editor.bytes(81), text + "..");
            EXPECT_EQ(field_cells(pc, 40), text.substr(40) + ".");
            EXPECT_EQ(cursor_cell(pc), 39);
        })
        .key(keys::ENTER);
    ASSERT_EQ(editor.run().ending, harness::Ending::returned);
    EXPECT_EQ(editor.result, EditResult::accepted);
    EXPECT_EQ(std::string(editor.buffer.data()), text);
}

INSTANTIATE_TEST_SUITE_P(BothModes, TypingToTheLimit, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& param_info) {
                             return param_info.param ? "Insert" : "Overwrite";
                         });

TEST(LineEditorRefusal, EmptiesTheTypeAheadBufferBeforeAndAfterTheTone) {
    Editor editor(field_of(9, 6), "abcde");
    editor.pc
        .key(keys::END)
        // The refused key with one typed behind it, both already waiting.
        .type_ahead({keystroke_of('z'), keystroke_of('q')})
        .on_tone([](TestPc& pc) {
            EXPECT_EQ(pc.machine().queued_keys(), 0u) << "not emptied before the tone";
            pc.machine().queue(keystroke_of('w'));  // typed while the tone sounds
        })
        .key(keys::ENTER);
    ASSERT_EQ(editor.run().ending, harness::Ending::returned);
    // A key left over before or after the tone would have been typed at the
    // end of the full text and refused again.
    EXPECT_EQ(tone_1_count(editor.pc), 1u);
    EXPECT_EQ(editor.result, EditResult::accepted);
    EXPECT_EQ(editor.bytes(7), "abcde..");
}

TEST(LineEditorInsert, FullTextGivesUpItsTrailingBlank) {
    const std::string text = seventy_nine().substr(0, 78) + " ";
    Editor editor(field_of(40, 80), text);
    editor.pc.key(keys::RIGHT).key(keys::RIGHT).key(keys::RIGHT).key(keys::INSERT).text("X");
    editor.pc.check([&](TestPc& pc) {
        EXPECT_EQ(tone_1_count(pc), 0u);
        EXPECT_EQ(editor.bytes(80), text.substr(0, 3) + "X" + text.substr(3, 75) + ".");
        EXPECT_EQ(cursor_cell(pc), 4);
    });
    editor.pc.key(keys::ENTER);
    editor.run();
    EXPECT_EQ(editor.result, EditResult::accepted);
}

TEST(LineEditorInsert, FullTextWithoutTrailingBlankRefuses) {
    const std::string text = seventy_nine();
    Editor editor(field_of(40, 80), text);
    editor.pc.key(keys::RIGHT).key(keys::INSERT).text("X").check([&](TestPc& pc) {
        EXPECT_EQ(tone_1_count(pc), 1u);
        EXPECT_EQ(editor.bytes(80), text + ".");
        EXPECT_EQ(field_cells(pc, 40), text.substr(0, 40));
        EXPECT_EQ(cursor_cell(pc), 1);
    });
    editor.pc.key(keys::ENTER);
    editor.run();
}

// At the end of a full text the dropped blank's place takes the new
// character: the text stays one run and the cursor stays in the field.
TEST(LineEditorInsert, AtTheEndOfAFullTextTheNewCharacterReplacesTheBlank) {
    const std::string text = seventy_nine().substr(0, 78) + " ";
    Editor editor(field_of(40, 80), text);
    editor.pc.key(keys::END).key(keys::INSERT).text("X").check([&](TestPc& pc) {
        EXPECT_EQ(tone_1_count(pc), 0u);
        EXPECT_EQ(editor.bytes(81), text.substr(0, 78) + "X..");
        EXPECT_EQ(field_cells(pc, 40), text.substr(40, 38) + "X.");
        EXPECT_EQ(cursor_cell(pc), 39);
    });
    // Now full and ending in a letter: refused.
    editor.pc.text("Y").check([&](TestPc& pc) {
        EXPECT_EQ(tone_1_count(pc), 1u);
        EXPECT_EQ(editor.bytes(81), text.substr(0, 78) + "X..");
    });
    editor.pc.key(keys::ENTER);
    editor.run();
    EXPECT_EQ(std::string(editor.buffer.data()), text.substr(0, 78) + "X");
}

constexpr uint16_t UNDERLINE = 0x0C0D;  // monochrome adapter, scan lines 12 to 13
constexpr uint16_t BLOCK = 0x000D;      // scan lines 0 to 13

TEST(LineEditorModes, InsAndTheCursorShapes) {
    // The monochrome adapter's shapes differ from the shape DOS left.
    emulated::Settings mono{};
    mono.video_mode = pc::MONO_TEXT_MODE;
    mono.ega_answer = std::nullopt;
    Editor editor(field_of(9, 10), "abc", mono);
    editor.pc.check([](TestPc& pc) { EXPECT_EQ(pc.cursor_shape(), UNDERLINE); })
        .key(keys::RIGHT)
        .key(keys::INSERT)
        .check([](TestPc& pc) { EXPECT_EQ(pc.cursor_shape(), BLOCK); })
        .text("X")
        .check([](TestPc& pc) {
            EXPECT_EQ(field_cells(pc, 9), "aXbc.....");
            EXPECT_EQ(cursor_cell(pc), 2);
        })
        .key(keys::INSERT)
        .check([](TestPc& pc) { EXPECT_EQ(pc.cursor_shape(), UNDERLINE); })
        .text("Y")
        .check([](TestPc& pc) {
            EXPECT_EQ(field_cells(pc, 9), "aXYc.....");
            EXPECT_EQ(cursor_cell(pc), 3);
        })
        .key(keys::ENTER);
    editor.run();
    EXPECT_EQ(editor.bytes(10), "aXYc......");
}

// ---- scrolling ---------------------------------------------------------------------

TEST(LineEditorScrolling, FortyCharactersInAFieldOf28) {
    Editor editor(field_of(28, 80));
    editor.pc.text(FORTY)
        .check([](TestPc& pc) {
            // Characters 14 to 40, the cursor after them in the last cell.
            EXPECT_EQ(field_cells(pc, 28), FORTY.substr(13) + ".");
            EXPECT_EQ(cursor_cell(pc), 27);
        })
        .key(keys::HOME)
        .check([](TestPc& pc) {
            EXPECT_EQ(field_cells(pc, 28), FORTY.substr(0, 28));
            EXPECT_EQ(cursor_cell(pc), 0);
        });
    // Right moves inside the field and then pushes the view.
    for (int i = 0; i < 27; ++i)
        editor.pc.key(keys::RIGHT);
    editor.pc.check([](TestPc& pc) {
        EXPECT_EQ(field_cells(pc, 28), FORTY.substr(0, 28));
        EXPECT_EQ(cursor_cell(pc), 27);
    });
    editor.pc.key(keys::RIGHT).check([](TestPc& pc) {
        EXPECT_EQ(field_cells(pc, 28), FORTY.substr(1, 28));
        EXPECT_EQ(cursor_cell(pc), 27);
    });
    editor.pc.key(keys::END).check([](TestPc& pc) {
        EXPECT_EQ(field_cells(pc, 28), FORTY.substr(13) + ".");
        EXPECT_EQ(cursor_cell(pc), 27);
    });
    editor.pc.key(keys::ENTER);
    editor.run();
    EXPECT_EQ(std::string(editor.buffer.data()), FORTY);
}

TEST(LineEditorScrolling, WalkingLeftKeepsOneCharacterLeftOfTheCursor) {
    struct Stop {
        int lefts;       // Left presses from the end of the text
        int view_start;  // the text's index in the field's first cell
        int cell;        // the cursor's cell
    };
    const std::vector<Stop> stops = {
        {13, 13, 14},              // walking inside the field
        {26, 13, 1},               // reached the second cell
        {27, 12, 1},               // from here the view moves instead
        {30, 9, 1},   {39, 0, 1},  // the view is at the buffer's start
        {40, 0, 0},                // and the cursor reaches the first cell
        {41, 0, 0},                // Left at position 0 does nothing
    };
    Editor editor(field_of(28, 80), FORTY);
    editor.pc.key(keys::END);
    int lefts = 0;
    for (const Stop& stop : stops) {
        for (; lefts < stop.lefts; ++lefts)
            editor.pc.key(keys::LEFT);
        editor.pc.check([stop](TestPc& pc) {
            SCOPED_TRACE(testing::Message() << stop.lefts << " Left presses");
            EXPECT_EQ(field_cells(pc, 28), (FORTY + ".").substr(stop.view_start, 28));
            EXPECT_EQ(cursor_cell(pc), stop.cell);
        });
    }
    editor.pc.key(keys::ESC);
    editor.run();
    EXPECT_EQ(tone_1_count(editor.pc), 0u);
}

TEST(LineEditorScrolling, BackspaceScrollsLeftLikeLeft) {
    Editor editor(field_of(28, 80), FORTY);
    editor.pc.key(keys::END);
    for (int i = 0; i < 26; ++i)
        editor.pc.key(keys::LEFT);
    // Cursor on index 14 in the second cell; Backspace removes index 13.
    editor.pc.key(keys::BACKSPACE).check([](TestPc& pc) {
        const std::string after = FORTY.substr(0, 13) + FORTY.substr(14) + "..";
        EXPECT_EQ(field_cells(pc, 28), after.substr(12, 28));
        EXPECT_EQ(cursor_cell(pc), 1);
    });
    editor.pc.key(keys::ENTER);
    editor.run();
    EXPECT_EQ(std::string(editor.buffer.data()), FORTY.substr(0, 13) + FORTY.substr(14));
}

// A field as wide as the longest text never moves its view, even when the
// cursor stands after the last character.
TEST(LineEditorScrolling, FieldAsWideAsTheTextDoesNotScroll) {
    Editor editor(field_of(9, 10));
    editor.pc.text("123456789").check([](TestPc& pc) {
        EXPECT_EQ(field_cells(pc, 9), "123456789");
        EXPECT_EQ(cursor_cell(pc), 9);
    });
    editor.pc.key(keys::ENTER);
    editor.run();
    EXPECT_EQ(editor.bytes(10), "123456789.");
}

// ---- editing keys at the edges ------------------------------------------------------

TEST(LineEditorEditing, DelAndBackspaceAtAndAwayFromTheEdges) {
    Editor editor(field_of(9, 10), "hello");
    editor.pc.key(keys::BACKSPACE)
        .check([&](TestPc& pc) {
            EXPECT_EQ(field_cells(pc, 9), "hello....");
            EXPECT_EQ(cursor_cell(pc), 0);
        })
        .key(keys::DELETE)
        .check([&](TestPc& pc) {
            EXPECT_EQ(field_cells(pc, 9), "ello.....");
            EXPECT_EQ(cursor_cell(pc), 0);
        })
        .key(keys::END)
        .key(keys::DELETE)
        .check([&](TestPc& pc) {
            EXPECT_EQ(field_cells(pc, 9), "ello.....");
            EXPECT_EQ(cursor_cell(pc), 4);
        })
        .key(keys::BACKSPACE)
        .check([&](TestPc& pc) {
            // The removed character's cell must not keep its old glyph.
            EXPECT_EQ(field_cells(pc, 9), "ell......");
            EXPECT_EQ(cursor_cell(pc), 3);
            EXPECT_EQ(editor.bytes(10), "ell.......");
        })
        .key(keys::LEFT)
        .key(keys::LEFT)
        .key(keys::BACKSPACE)
        .check([&](TestPc& pc) {
            EXPECT_EQ(field_cells(pc, 9), "ll.......");
            EXPECT_EQ(cursor_cell(pc), 0);
        })
        .key(keys::RIGHT)
        .key(keys::RIGHT)
        .key(keys::RIGHT)  // past the end: nothing
        .check([&](TestPc& pc) { EXPECT_EQ(cursor_cell(pc), 2); })
        .text("ab")
        .key(keys::HOME)
        .check([&](TestPc& pc) {
            EXPECT_EQ(field_cells(pc, 9), "llab.....");
            EXPECT_EQ(cursor_cell(pc), 0);
        })
        .key(keys::ENTER);
    editor.run();
    EXPECT_EQ(editor.result, EditResult::accepted);
    EXPECT_EQ(editor.bytes(10), "llab......");
    EXPECT_EQ(tone_1_count(editor.pc), 0u);
}

TEST(LineEditorEditing, GreyAndKeypadCursorKeysAreTheSame) {
    Editor editor(field_of(9, 10), "abc");
    editor.pc
        .key(keys::PAD_1)       // End, Num Lock off
        .key(keys::PAD_4)       // Left
        .key(keys::PAD_PERIOD)  // Del
        .check([](TestPc& pc) {
            EXPECT_EQ(field_cells(pc, 9), "ab.......");
            EXPECT_EQ(cursor_cell(pc), 2);
        })
        .key(keys::ENTER);
    editor.run();
    EXPECT_EQ(editor.bytes(4), "ab..");
}

// ---- how a run ends ----------------------------------------------------------------

struct EndingCase {
    const char* what;
    harness::PhysicalKey key;
    uint8_t flags;
    EditResult result;
    const char* bytes;  // the buffer's first 4 bytes afterwards, NUL as '.'
};

std::ostream& operator<<(std::ostream& out, const EndingCase& c) {
    return out << c.what;
}

class LineEditorEnding : public testing::TestWithParam<EndingCase> {};

// The buffer holds "abQ" with a text of two characters: accepting writes the
// NUL at the text's length, cancelling writes nothing.
TEST_P(LineEditorEnding, WritesTheNulOnlyWhenAccepted) {
    const EndingCase& c = GetParam();
    Editor editor(field_of(9, 10), "abQ");
    editor.field.initial_length = 2;
    editor.pc.key(c.key, c.flags);
    ASSERT_EQ(editor.run().ending, harness::Ending::returned);
    EXPECT_EQ(editor.result, c.result);
    EXPECT_EQ(editor.bytes(4), c.bytes);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Keys, LineEditorEnding, testing::Values(
    EndingCase{"Enter",        keys::ENTER,     0,         EditResult::accepted,  "ab.."},
    EndingCase{"keypad Enter", keys::PAD_ENTER, 0,         EditResult::accepted,  "ab.."},
    EndingCase{"Ctrl M",       keys::M,         FLAG_CTRL, EditResult::accepted,  "ab.."},
    EndingCase{"Escape",       keys::ESC,       0,         EditResult::cancelled, "abQ."}));
// clang-format on

TEST(LineEditorEnding, EnterOnAnEmptyText) {
    Editor editor(field_of(9, 10), "Q");
    editor.field.initial_length = 0;
    editor.pc.key(keys::ENTER);
    editor.run();
    EXPECT_EQ(editor.result, EditResult::accepted);
    EXPECT_EQ(editor.buffer[0], '\0');
}

TEST(LineEditorEnding, EscapeKeepsTheEditedCharacters) {
    Editor editor(field_of(9, 10), "abc");
    editor.pc.text("xy").key(keys::ESC);
    editor.run();
    EXPECT_EQ(editor.result, EditResult::cancelled);
    EXPECT_EQ(editor.bytes(4), "xyc.");
}

// ---- keys the editor has no use for -------------------------------------------------

struct OtherKey {
    const char* what;
    uint16_t code;  // the word as the BIOS queues it
    uint8_t flags;
};

// clang-format off
const std::vector<OtherKey> OTHER_KEYS = {
    {"Ctrl [ (not Escape)",              0x1A1B, FLAG_CTRL},
    {"Ctrl Break",                       0x0000, FLAG_CTRL},
    {"Ctrl H (not Backspace)",           0x2308, FLAG_CTRL},
    {"Tab",                              0x0F09, 0},
    {"F1",                               0x3B00, 0},
    {"Page Up",                          0x4900, 0},
    {"character 80h",                    0x0080, 0},
    {"character E0h, Alt and keypad",    0x00E0, 0},
    {"character FFh, Alt and keypad",    0x00FF, 0},
    {"character 7Fh, Ctrl Backspace",    0x0E7F, FLAG_CTRL},
    {"Alt A",                            0x1E00, 0x08},
};
// clang-format on

struct OtherKeyCase {
    OtherKey key;
    uint8_t action;
};

std::ostream& operator<<(std::ostream& out, const OtherKeyCase& c) {
    return out << c.key.what << (c.action == OTHER_KEY_IGNORE ? ", ignored" : ", refused");
}

class LineEditorOtherKey : public testing::TestWithParam<OtherKeyCase> {};

// The key changes nothing and the field is not drawn again; refusing it
// sounds tone 1.
TEST_P(LineEditorOtherKey, IsIgnoredOrRefusedWithoutRedraw) {
    const OtherKeyCase& c = GetParam();
    LineEditField field = field_of(9, 10);
    field.other_key_action = {c.action, nullptr};
    Editor editor(field, "ab");
    uint64_t writes_before = 0;
    editor.pc.key(keys::END)
        .check([&](TestPc& pc) { writes_before = pc.machine().video_writes(); })
        .code(c.key.code, c.key.flags)
        .check([&](TestPc& pc) {
            EXPECT_EQ(pc.machine().video_writes(), writes_before) << "the field was redrawn";
            EXPECT_EQ(tone_1_count(pc), c.action == OTHER_KEY_REFUSE ? 1u : 0u);
            EXPECT_EQ(field_cells(pc, 9), "ab.......");
            EXPECT_EQ(cursor_cell(pc), 2);
        })
        .text("c")
        .key(keys::ENTER);
    ASSERT_EQ(editor.run().ending, harness::Ending::returned);
    EXPECT_EQ(editor.result, EditResult::accepted);
    EXPECT_EQ(editor.bytes(5), "abc..");
}

std::vector<OtherKeyCase> other_key_cases() {
    std::vector<OtherKeyCase> cases;
    for (const OtherKey& key : OTHER_KEYS) {
        cases.push_back({key, OTHER_KEY_IGNORE});
        cases.push_back({key, OTHER_KEY_REFUSE});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Keys, LineEditorOtherKey, testing::ValuesIn(other_key_cases()));

// The routine's calls, kept by the test.
std::vector<KeyCode> routine_calls;

OtherKeyAnswer test_routine(KeyCode key) {
    routine_calls.push_back(key);
    switch (key) {
        case 0x3B00:  // F1: a character the keyboard cannot type plainly
            return {OTHER_KEY_CHARACTER, 0x82};
        case 0x3C00:  // F2
            return {OTHER_KEY_FINISH, 0};
        default:
            return {OTHER_KEY_NOTHING, 0};
    }
}

TEST(LineEditorRoutine, AnswersFinishACharacterOrNothing) {
    routine_calls.clear();
    LineEditField field = field_of(9, 10);
    field.other_key_action = {OTHER_KEY_ROUTINE, test_routine};
    Editor editor(field, "ab");
    uint64_t writes_before = 0;
    editor.pc.key(keys::END)
        .check([&](TestPc& pc) { writes_before = pc.machine().video_writes(); })
        .key(keys::F3)
        .check([&](TestPc& pc) {
            EXPECT_GT(pc.machine().video_writes(), writes_before) << "nothing: drawn again";
            EXPECT_EQ(field_cells(pc, 9), "ab.......");
        })
        .key(keys::F1)
        .check([&](TestPc& pc) {
            EXPECT_EQ(pc.character_at(ROW, COLUMN + 2), 0x82);
            EXPECT_EQ(cursor_cell(pc), 3);
        })
        .key(keys::LEFT)
        .text("c")
        .key(keys::F2);
    ASSERT_EQ(editor.run().ending, harness::Ending::returned);
    EXPECT_EQ(editor.result, EditResult::accepted);
    EXPECT_EQ(editor.bytes(4), "abc.");
    // Editing keys and printable characters never reach the routine.
    EXPECT_EQ(routine_calls, (std::vector<KeyCode>{0x3D00, 0x3B00, 0x3C00}));
}

TEST(LineEditorRoutine, CharacterIsRefusedWhenTheTextIsFull) {
    routine_calls.clear();
    LineEditField field = field_of(9, 4);
    field.other_key_action = {OTHER_KEY_ROUTINE, test_routine};
    Editor editor(field, "abc");
    editor.pc.key(keys::END).key(keys::F1).key(keys::ENTER);
    editor.run();
    EXPECT_EQ(tone_1_count(editor.pc), 1u);
    EXPECT_EQ(editor.bytes(4), "abc.");
}

// ---- how the field is written --------------------------------------------------------

struct ModeCase {
    uint8_t mode;
    uint8_t attribute;           // given to the editor
    uint8_t expected_attribute;  // of the field's cells afterwards
};

std::ostream& operator<<(std::ostream& out, const ModeCase& c) {
    return out << "mode " << int{c.mode};
}

class LineEditorTextMode : public testing::TestWithParam<ModeCase> {};

// The row is painted '#' on 4Fh first.  An FFh in the text is a character
// like any other: modes above 2, whose FFh would change the attribute, are
// taken as mode 0.
TEST_P(LineEditorTextMode, ExactlyTheFieldsCellsInTheCallersMode) {
    const ModeCase& c = GetParam();
    LineEditField field = field_of(6, 10);
    field.text_mode = c.mode;
    field.attribute = c.attribute;
    Editor editor(field,
                  "a\xFF\x1E"
                  "b");
    editor.pc.key(keys::ENTER);
    editor.run([] { fill_row(ROW, COLUMN - 1, 10, '#', TEXT_GIVEN_ATTRIBUTE, 0x4F); });
    const std::vector<uint8_t> expected_characters = {'#', 'a', 0xFF, 0x1E, 'b', 0, 0, '#', '#'};
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(testing::Message() << "cell " << i - 1 << " of the field");
        const bool in_field = i >= 1 && i <= 6;
        EXPECT_EQ(editor.pc.character_at(ROW, COLUMN - 1 + i), expected_characters[i]);
        EXPECT_EQ(editor.pc.attribute_at(ROW, COLUMN - 1 + i),
                  in_field ? c.expected_attribute : 0x4F);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Modes, LineEditorTextMode, testing::Values(
    ModeCase{TEXT_DEFAULT_ATTRIBUTE, 0x1E, 0x07},
    ModeCase{TEXT_GIVEN_ATTRIBUTE,   0x1E, 0x1E},
    ModeCase{TEXT_CHARACTERS_ONLY,   0x1E, 0x4F},
    ModeCase{TEXT_ESCAPE_ATTRIBUTE,  0x1E, 0x07},
    ModeCase{TEXT_ESCAPE_MAP,        0x1E, 0x07}));
// clang-format on

}  // namespace
