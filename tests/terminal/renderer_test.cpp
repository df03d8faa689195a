// The renderer: video memory in, bytes out, shown by a real terminal emulator
// and compared with video memory cell by cell.
#include "terminal/renderer.h"

#include <gtest/gtest.h>

#include <random>

#include "app/program.h"
#include "harness/harness.h"
#include "terminal/front_end.h"
#include "terminal/glyphs.h"
#include "vterm_screen.h"

namespace terminal {
namespace {

using testing::difference;
using testing::VtermScreen;
namespace keys = emulated::keys;

// The two bytes of a cell lie side by side, character first and attribute after it. Nothing checks
// row and column, so callers must keep them inside the PC's text screen.
void put(Screen& screen, int row, int column, uint8_t character, uint8_t attribute) {
    screen.cells[pc::text_cell_offset(row, column)] = character;
    screen.cells[pc::text_cell_offset(row, column) + 1] = attribute;
}

// Control bytes other than the cursor movers are never sent, whatever video memory holds.
std::string stray_control(const std::string& bytes) {
    // The byte must be unsigned: with a signed char the UTF-8 bytes from 0x80 up would be
    // negative, pass the test for less than 0x20 and be reported as stray. ESC is let through
    // because it begins every escape sequence.
    for (unsigned char b : bytes) {
        if ((b < 0x20 && b != 0x1B && b != '\r' && b != '\n' && b != '\b') || b == 0x7F) {
            return "byte " + std::to_string(b);
        }
    }
    return "";
}

// The terminal's cursor stands on the PC's, hidden or not.
std::string cursor_difference(const Screen& screen, const VtermScreen& vt) {
    CursorLook look = emulated::cursor_look(screen.cursor_shape, screen.cell_height);
    if (look == CursorLook::hidden && vt.cursor_visible()) return "cursor shown";
    if (look != CursorLook::hidden && !vt.cursor_visible()) return "cursor hidden";
    VTermPos at = vt.cursor();
    // The row is in the high byte and the column in the low one, both from 0: 0x0A05 is row 10,
    // column 5.
    if (at.row != screen.cursor_position >> 8 || at.col != (screen.cursor_position & 0xFF)) {
        return "cursor at " + std::to_string(at.row) + "," + std::to_string(at.col);
    }
    // A hidden cursor has no shape to compare; its position was checked above all the same.
    if (look == CursorLook::hidden) return "";
    int shape =
        look == CursorLook::block ? VTERM_PROP_CURSORSHAPE_BLOCK : VTERM_PROP_CURSORSHAPE_UNDERLINE;
    return vt.cursor_shape() == shape ? "" : "cursor shape " + std::to_string(vt.cursor_shape());
}

// Random screens, then random changes to them: rectangles, single cells,
// runs of text, the cursor.  Every frame must leave the terminal showing
// exactly the screen.
void random_frames(ColorMode mode, int terminal_rows, int terminal_columns, bool synchronized) {
    // One renderer and one emulator serve all 120 frames. Each frame after the first is therefore
    // sent as changes to what the earlier ones left, and a wrong belief of the renderer about the
    // terminal shows up in a later comparison.
    Renderer renderer(mode, utf8_glyphs());
    renderer.set_terminal_columns(terminal_columns);
    renderer.set_synchronized_output(synchronized);
    VtermScreen vt(terminal_rows, terminal_columns);
    // The seed is fixed, so a frame number in a failure message leads to the same screen on the
    // next run. The mode is added to it, which gives each colour mode its own series; the two
    // sixteen-colour tests share one.
    std::mt19937 random(20240611 + static_cast<int>(mode));
    auto below = [&](int n) { return static_cast<int>(random() % n); };
    Screen screen;
    for (size_t i = 0; i < screen.cells.size(); ++i)
        screen.cells[i] = static_cast<uint8_t>(below(256));
    constexpr uint16_t SHAPES[] = {0x0607, 0x0007, 0x2000, 0x1000, 0x0506};
    for (int frame = 0; frame < 120; ++frame) {
        if (frame > 0) {
            // The count runs down to and including 0, so a frame gets one to six changes: a draw
            // of 0 makes one, a draw of 5 makes six.
            for (int change = below(6); change >= 0; --change) {
                int row = below(pc::TEXT_ROWS), column = below(pc::TEXT_COLUMNS);
                uint8_t attribute = static_cast<uint8_t>(below(256));
                switch (below(4)) {
                    case 0: {  // a rectangle of one character
                        // The size is drawn from what is left below and to the right, so the
                        // rectangle cannot leave the screen: from row 24 below(1) can only give 0,
                        // and the height is 1.
                        int height = 1 + below(pc::TEXT_ROWS - row),
                            width = 1 + below(pc::TEXT_COLUMNS - column);
                        uint8_t character = static_cast<uint8_t>(below(256));
                        for (int r = row; r < row + height; ++r)
                            for (int c = column; c < column + width; ++c)
                                put(screen, r, c, character, attribute);
                        break;
                    }
                    case 1:
                        put(screen, row, column, static_cast<uint8_t>(below(256)), attribute);
                        break;
                    // The characters are 0x20 plus 0 to 94, that is, space to tilde.
                    case 2:  // text in one attribute, to the end of the row at most
                        for (int c = column; c < std::min(pc::TEXT_COLUMNS, column + below(30));
                             ++c)
                            put(screen, row, c, static_cast<uint8_t>(0x20 + below(95)), attribute);
                        break;
                    // Only the odd byte of each cell is written. The renderer has to notice a
                    // change of colour even where the character is the one already shown.
                    default:  // the attribute of a run changes, the characters stay
                        for (int c = column; c < std::min(pc::TEXT_COLUMNS, column + below(30));
                             ++c)
                            screen.cells[pc::text_cell_offset(row, c) + 1] = attribute;
                        break;
                }
            }
            // The position stays within 25 rows and 80 columns, so cursor_difference can always
            // expect the terminal's cursor there. In the other frames position and shape carry
            // over, and the cursor must return to its place after cells were drawn elsewhere.
            if (below(3) == 0)
                screen.cursor_position = static_cast<uint16_t>(below(25) << 8 | below(80));
            if (below(4) == 0) screen.cursor_shape = SHAPES[below(5)];
        }
        // Every result of frame() must reach the emulator, once and in order, since the next one
        // builds on it. The bytes are searched for stray controls first, so that such a byte is
        // named itself and not only its effect on the screen.
        std::string bytes = renderer.frame(screen);
        ASSERT_EQ(stray_control(bytes), "") << "frame " << frame;
        vt.write(bytes);
        ASSERT_EQ(difference(screen, vt, mode), "") << "frame " << frame;
        ASSERT_EQ(cursor_difference(screen, vt), "") << "frame " << frame;
        // Beyond the PC's screen the terminal stays blank.
        for (int r = 0; r < terminal_rows; ++r) {
            // Rows of the PC's screen are checked from column 80 on, rows below it from column 0.
            // In a terminal of 25 by 80 this loop has nothing to look at.
            for (int c = r < pc::TEXT_ROWS ? pc::TEXT_COLUMNS : 0; c < terminal_columns; ++c) {
                uint32_t shown = vt.cell(r, c).chars[0];
                ASSERT_TRUE(shown == 0 || shown == ' ') << "outside at " << r << "," << c;
            }
        }
    }
}

TEST(Renderer, RandomScreensShowExactlyInSixteenColors) {
    random_frames(ColorMode::ansi16, 25, 80, false);
}
TEST(Renderer, RandomScreensShowExactlyInTruecolor) {
    random_frames(ColorMode::truecolor, 25, 80, true);
}
TEST(Renderer, RandomScreensShowExactlyInMonochrome) {
    random_frames(ColorMode::monochrome, 25, 80, false);
}
TEST(Renderer, RandomScreensShowAtTheTopLeftOfALargerTerminal) {
    random_frames(ColorMode::ansi16, 40, 120, false);
}

TEST(Renderer, AnUnchangedScreenSendsNothingAndALostOneIsDrawnWhole) {
    Renderer renderer(ColorMode::ansi16, utf8_glyphs());
    Screen screen;
    for (int r = 0; r < pc::TEXT_ROWS; ++r)
        for (int c = 0; c < pc::TEXT_COLUMNS; ++c)
            put(screen, r, c, 'x', 0x17);
    std::string first = renderer.frame(screen);
    EXPECT_EQ(renderer.frame(screen), "");
    // After this the renderer may assume nothing about the terminal, neither cells nor colours nor
    // cursor, so the next frame must equal the very first one byte for byte.
    renderer.invalidate();
    EXPECT_EQ(renderer.frame(screen), first);
    // Searching backwards from position 0 can match only at the start, so this tests a prefix. The
    // colours are reset before the clear because many terminals erase with the current background.
    EXPECT_EQ(first.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
}

TEST(Renderer, ColorsAreSetOnlyWhenTheyChange) {
    Renderer renderer(ColorMode::ansi16, utf8_glyphs());
    Screen screen;
    renderer.frame(screen);
    // PC blue (1) is the terminal's colour 4; bright white on bright red (bit 7).
    put(screen, 0, 0, 'a', 0x17);
    // Same attribute and the next column: neither a colour sequence nor a move may come between
    // the two letters.
    put(screen, 0, 1, 'b', 0x17);
    put(screen, 0, 2, 'c', 0xCF);
    screen.cursor_shape = 0x2000;
    screen.cursor_position = 0x1900;  // below the last row: nowhere to stand
    // 0x17 is foreground 7 and background 1, sent as 37 and 44; 0xCF is bright white on bright
    // red, sent as 97 and 101. The letters need no move, as the terminal's cursor already stands
    // at the top left.
    EXPECT_EQ(renderer.frame(screen), "\x1b[?25l\x1b[37;44mab\x1b[97;101mc");
    // Only the background of a blank matters.
    put(screen, 0, 3, ' ', 0xC4);
    // 0xC4 has the background of 0xCF, which is still set, and differs only in the foreground, so
    // the space goes out alone.
    EXPECT_EQ(renderer.frame(screen), " ");
}

TEST(Renderer, CursorMovesAreTheShortestAtHand) {
    Renderer renderer(ColorMode::ansi16, utf8_glyphs());
    Screen screen;
    // With the cursor hidden and its row set to 25, one past the last, no cursor sequence follows
    // the cells and the expected strings stay bare.
    screen.cursor_shape = 0x2000;
    screen.cursor_position = 0x1900;
    for (int r = 0; r < pc::TEXT_ROWS; ++r)
        for (int c = 0; c < pc::TEXT_COLUMNS; ++c)
            put(screen, r, c, 'x', 0x07);
    renderer.frame(screen);
    struct Move {
        int row, column;
        const char* expected;
    };
    // Each change is one cell in the pen's colours, so a frame is its move and the cell.
    const Move moves[] = {
        {10, 10, "\x1b[11;11Hy"},  // from the last cell of the screen: absolute
        {10, 12, "xy"},            // the cell in between written again is shorter
        {11, 13, "\ny"},           // down one, same column
        {11, 30, "\x1b[31Gy"},     // ahead on the row
        {11, 29, "\b\by"},         // two back
        {11, 0, "\ry"},            // to the start of the row
        {24, 79, "\x1b[25;80Hy"},  // the last cell
        {24, 0, "\ry"},            // after the last column only a return is sure
    };
    // The order of the table matters: each move starts one column right of the cell written
    // before. After row 11, column 30 the cursor is at column 31, so column 29 takes two
    // backspaces. The numbers in the escape sequences count from 1.
    for (const Move& move : moves) {
        put(screen, move.row, move.column, 'y', 0x07);
        EXPECT_EQ(renderer.frame(screen), move.expected) << move.row << "," << move.column;
    }
}

TEST(Renderer, FramesOfMoreThanOneRowAreSynchronizedWhereTheTerminalOffersIt) {
    Renderer renderer(ColorMode::ansi16, utf8_glyphs());
    renderer.set_synchronized_output(true);
    Screen screen;
    std::string first = renderer.frame(screen);
    EXPECT_EQ(first.rfind("\x1b[?2026h", 0), 0u);
    EXPECT_TRUE(first.ends_with("\x1b[?2026l"));
    put(screen, 3, 4, 'a', 0x07);
    put(screen, 3, 70, 'b', 0x07);
    // Two changed cells, but both in row 3: the frame goes out without the synchronizing pair. The
    // next one touches rows 3 and 4 and must be wrapped in it.
    EXPECT_EQ(renderer.frame(screen).find("2026"), std::string::npos);
    put(screen, 3, 5, 'c', 0x07);
    put(screen, 4, 5, 'd', 0x07);
    std::string two_rows = renderer.frame(screen);
    EXPECT_EQ(two_rows.rfind("\x1b[?2026h", 0), 0u);
    EXPECT_TRUE(two_rows.ends_with("\x1b[?2026l"));
}

TEST(Renderer, TheBiosCursorShapeBecomesTheTerminalCursor) {
    struct Case {
        uint16_t shape;
        uint8_t cell_height;
        CursorLook look;
    };
    const Case cases[] = {
        {0x0607, 8, CursorLook::underline}, {0x0007, 8, CursorLook::block},
        {0x1000, 8, CursorLook::hidden},    {0x2607, 8, CursorLook::hidden},
        {0x0706, 8, CursorLook::hidden},    {0x0C0D, 14, CursorLook::underline},
        {0x000D, 14, CursorLook::block},    {0x0B0D, 14, CursorLook::underline},
        {0x040D, 14, CursorLook::block},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(emulated::cursor_look(c.shape, c.cell_height), c.look) << std::hex << c.shape;
    }
}

TEST(Renderer, MonochromeShowsAttributesAsTheMonochromeAdapterDoes) {
    struct Case {
        uint8_t attribute;
        bool blank, bold, underline, reverse;
    };
    const Case cases[] = {
        {0x07, false, false, false, false},  // normal
        {0x0F, false, true, false, false},   // intensity
        {0x01, false, false, true, false},   // underline
        {0x09, false, true, true, false},    // bright underline
        {0x70, false, false, false, true},   // reverse
        {0xF0, false, false, false, true},   // reverse, blinking
        {0x00, true, false, false, false},   // nothing shows
        {0x88, true, false, false, false},
        {0x17, false, false, false, false},  // colour attributes read as normal
        {0x1F, false, true, false, false},
    };
    for (const Case& c : cases) {
        // Set anew for each case, so that a result of true cannot carry over into the next.
        bool blank = false;
        Style style = style_of(c.attribute, ColorMode::monochrome, &blank);
        // The attribute is widened to int because a uint8_t would be printed as a character, not
        // as a number.
        EXPECT_EQ(blank, c.blank) << std::hex << int{c.attribute};
        EXPECT_EQ(style.bold, c.bold) << std::hex << int{c.attribute};
        EXPECT_EQ(style.underline, c.underline) << std::hex << int{c.attribute};
        EXPECT_EQ(style.reverse, c.reverse) << std::hex << int{c.attribute};
    }
}

// ---- on the program's own screens --------------------------------------------------

struct ProgramFrames {
    explicit ProgramFrames(ColorMode colors) : renderer(colors, utf8_glyphs()), mode(colors) {}
    // The function returned holds a pointer to this object, which must stay in place until
    // pc.run() has returned. Each call draws the PC's current screen, compares it with the
    // emulator and keeps the bytes for the test to measure.
    std::function<void(harness::TestPc&)> frame() {
        return [this](harness::TestPc& pc) {
            Screen screen = emulated::read_screen(pc.machine());
            std::string bytes = renderer.frame(screen);
            vt.write(bytes);
            EXPECT_EQ(difference(screen, vt, mode), "") << "frame " << frames.size();
            frames.push_back(bytes);
        };
    }
    Renderer renderer;
    ColorMode mode;
    VtermScreen vt;
    std::vector<std::string> frames;
};

TEST(RendererOnTheProgram, MovingTheMainMenuBarOneRowCostsAtMost84Bytes) {
    for (ColorMode mode : {ColorMode::ansi16, ColorMode::truecolor, ColorMode::monochrome}) {
        harness::TestPc pc;
        ProgramFrames shown(mode);
        pc.check(shown.frame()).key(keys::ENTER).check(shown.frame());
        for (emulated::PhysicalKey key : {keys::DOWN, keys::DOWN, keys::UP, keys::UP, keys::UP}) {
            pc.key(key).check(shown.frame());
        }
        pc.key(keys::ESC);
        pc.run(run_program);
        // Frame 0 is the opening dialog, frame 1 the menu, and frames 2 to 6 the five bar moves.
        ASSERT_EQ(shown.frames.size(), 7u);
        // The other modes are here for the comparison made in every frame; the byte limit holds
        // for sixteen colours only.
        if (mode != ColorMode::ansi16) continue;
        for (size_t i = 2; i < shown.frames.size(); ++i) {
            EXPECT_LE(shown.frames[i].size(), 84u) << "bar move " << i - 1;
        }
    }
}

TEST(RendererOnTheProgram, TypingACharacterInTheDirectoryFieldSendsThatCharacter) {
    harness::TestPc pc;
    ProgramFrames shown(ColorMode::ansi16);
    pc.key(keys::ENTER);
    for (int i = 0; i < 4; ++i)
        pc.key(keys::DOWN);
    pc.key(keys::ENTER).check(shown.frame());
    // Checks before and after each letter make three frames, the first being the whole page. The
    // later two must be the bare letter, so the cursor has to be in the field already and the
    // colours set.
    pc.text("C").check(shown.frame()).text("D").check(shown.frame());
    pc.key(keys::ESC).key(keys::ESC);
    pc.run(run_program);
    // This has to stop the test on a mismatch, as the next lines index the vector.
    ASSERT_EQ(shown.frames.size(), 3u);
    EXPECT_EQ(shown.frames[1], "C");
    EXPECT_EQ(shown.frames[2], "D");
}

}  // namespace
}  // namespace terminal
