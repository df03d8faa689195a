// The text screen in a terminal: each frame sends only what changed since the
// last one, with the fewest bytes the renderer can find.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "pc/emulated/host.h"
#include "pc/pc.h"
#include "terminal/glyphs.h"

namespace terminal {

enum class ColorMode {
    monochrome,  // as the monochrome adapter shows attributes: intensity, underline, reverse
    ansi16,      // the 16 standard colours
    truecolor,   // the exact palette of the colour adapters
};

using emulated::CursorLook;
using emulated::PC_PALETTE;
using emulated::Screen;

// Nothing on the page shows but background: every character a blank code.
bool blank_screen(const Screen& screen);

// The terminal's number (0-15) for a PC colour: the PC numbers blue 1 and
// red 4, the terminal red 1 and blue 4.  The same swap turns it back.
constexpr int ansi_color_number(int pc_color) {
    return ((pc_color & 1) << 2) | (pc_color & 2) | ((pc_color & 4) >> 2) | (pc_color & 8);
}

// A cell's look in the terminal.  Colours are PC colour numbers 0 to 15,
// -1 the terminal's default.
struct Style {
    int8_t foreground = -1;
    int8_t background = -1;
    bool bold = false;
    bool underline = false;
    bool reverse = false;
    bool operator==(const Style&) const = default;
};

// How an attribute byte looks in a colour mode; `blank` is set for the
// attributes the monochrome adapter does not show at all.
Style style_of(uint8_t attribute, ColorMode mode, bool* blank = nullptr);

// The select-graphic-rendition sequence that takes the pen from `from` to `to`
// (`from_known` false: the pen is in an unknown state), "" when nothing changes.
std::string sgr_change(const Style& from, bool from_known, const Style& to, ColorMode mode);

class Renderer {
public:
    Renderer(ColorMode mode, GlyphTable glyphs);

    void set_synchronized_output(bool on) { synchronized_ = on; }
    // Columns of the terminal (80 or more): with exactly 80 the cursor stays
    // in the last column after writing there, waiting to wrap.
    void set_terminal_columns(int columns) { terminal_columns_ = columns; }
    // The terminal's screen is lost (start, resize, resume): the next frame
    // clears it and draws everything.
    void invalidate();

    // The bytes that take the terminal from the last frame to `screen`.
    std::string frame(const Screen& screen);

    ColorMode mode() const { return mode_; }
    // A frame has set the terminal's cursor style (block or underline).
    bool cursor_style_set() const { return cursor_style_set_; }

private:
    struct Cell {
        uint8_t glyph = 0x20;  // blank codes are all 20h
        Style style;
        bool known = false;  // false: the terminal's cell is not known to hold this
        // A blank's foreground and intensity were taken from the next cell
        // that shows them, so that one colour change serves both.
        bool hinted = false;
    };
    using Cells = std::array<Cell, pc::TEXT_COLUMNS * pc::TEXT_ROWS>;

    Cells cells_of(const Screen& screen) const;
    static bool same_look(const Cell& shown, const Cell& wanted);
    bool pen_fits(const Cell& cell) const;
    void write_cell(std::string& out, int row, int column, const Cell& cell);
    void move_to(std::string& out, int row, int column);
    std::string horizontal(int row, int from, int to) const;

    ColorMode mode_;
    GlyphTable glyphs_;
    bool synchronized_ = false;
    int terminal_columns_ = pc::TEXT_COLUMNS;
    Cells shown_;
    bool cleared_ = false;  // the next frame starts with a clear
    Style pen_;
    bool pen_known_ = false;
    int cursor_row_ = -1;  // -1: unknown
    int cursor_column_ = 0;
    bool pending_wrap_ = false;  // written into the last column of an 80-column terminal
    CursorLook look_ = CursorLook::block;
    bool look_known_ = false;
    bool cursor_style_set_ = false;
};

}  // namespace terminal
