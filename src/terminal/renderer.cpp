// The frame renderer.  It keeps what the terminal shows (cells, pen, cursor)
// so that each frame can be the difference alone.
#include "terminal/renderer.h"

#include <algorithm>
#include <vector>

namespace terminal {

namespace {

constexpr int CELL_COUNT = pc::TEXT_COLUMNS * pc::TEXT_ROWS;

// The codes the adapter draws as nothing but background.
bool blank_code(uint8_t character) {
    return character == 0x00 || character == 0x20 || character == 0xFF;
}

std::string number(int value) {
    return std::to_string(value);
}

std::string color_parameter(int8_t color, bool foreground, ColorMode mode) {
    if (color < 0) return foreground ? "39" : "49";
    if (mode == ColorMode::truecolor) {
        uint32_t rgb = PC_PALETTE[color];
        return std::string(foreground ? "38;2;" : "48;2;") + number(rgb >> 16) + ";" +
               number((rgb >> 8) & 0xFF) + ";" + number(rgb & 0xFF);
    }
    int base = foreground ? (color < 8 ? 30 : 90) : (color < 8 ? 40 : 100);
    return number(base + (ansi_color_number(color) & 7));
}

// Cursor position report: CSI row ; column H, with the defaults left out.
std::string cursor_position_sequence(int row, int column) {
    if (row == 0 && column == 0) return "\x1b[H";
    if (column == 0) return "\x1b[" + number(row + 1) + "H";
    return "\x1b[" + number(row + 1) + ";" + number(column + 1) + "H";
}

std::string repeated(const char* sequence, int count, char final) {
    if (count == 1) return std::string(sequence) + final;
    return std::string(sequence) + number(count) + final;
}

void keep_shorter(std::string& best, std::string candidate) {
    if (candidate.size() < best.size()) best = std::move(candidate);
}

}  // namespace

bool blank_screen(const Screen& screen) {
    for (size_t i = 0; i < screen.cells.size(); i += 2) {
        if (!blank_code(screen.cells[i])) return false;
    }
    return true;
}

Style style_of(uint8_t attribute, ColorMode mode, bool* blank) {
    if (blank != nullptr) *blank = false;
    Style style;
    if (mode != ColorMode::monochrome) {
        // Bit 7 is taken as the bright-background bit, as with blinking off.
        style.foreground = static_cast<int8_t>(attribute & 0x0F);
        style.background = static_cast<int8_t>(attribute >> 4);
        return style;
    }
    switch (attribute & 0x77) {
        case 0x00:  // black on black: nothing shows
            if (blank != nullptr) *blank = true;
            return style;
        case 0x70:
            style.reverse = true;
            return style;
        default:
            style.underline = (attribute & 0x07) == 0x01;
            style.bold = (attribute & 0x08) != 0;
            return style;
    }
}

std::string sgr_change(const Style& from, bool from_known, const Style& to, ColorMode mode) {
    if (from_known && from == to) return "";
    // Changing only what differs, or resetting and setting what is not default:
    // whichever is shorter.
    std::string changes;
    auto add = [](std::string& list, const std::string& parameter) {
        if (!list.empty()) list += ';';
        list += parameter;
    };
    if (from_known) {
        if (from.foreground != to.foreground)
            add(changes, color_parameter(to.foreground, true, mode));
        if (from.background != to.background)
            add(changes, color_parameter(to.background, false, mode));
        if (from.bold != to.bold) add(changes, to.bold ? "1" : "22");
        if (from.underline != to.underline) add(changes, to.underline ? "4" : "24");
        if (from.reverse != to.reverse) add(changes, to.reverse ? "7" : "27");
    }
    std::string reset = "0";
    if (to.foreground >= 0) add(reset, color_parameter(to.foreground, true, mode));
    if (to.background >= 0) add(reset, color_parameter(to.background, false, mode));
    if (to.bold) add(reset, "1");
    if (to.underline) add(reset, "4");
    if (to.reverse) add(reset, "7");
    const std::string& chosen = (from_known && changes.size() <= reset.size()) ? changes : reset;
    return "\x1b[" + chosen + "m";
}

Renderer::Renderer(ColorMode mode, GlyphTable glyphs) : mode_(mode), glyphs_(std::move(glyphs)) {
    invalidate();
}

void Renderer::invalidate() {
    cleared_ = true;
    pen_known_ = false;
    cursor_row_ = -1;
    pending_wrap_ = false;
    look_known_ = false;
    shown_.fill(Cell{});
}

Renderer::Cells Renderer::cells_of(const Screen& screen) const {
    Cells cells;
    for (int i = 0; i < CELL_COUNT; ++i) {
        uint8_t character = screen.cells[2 * i];
        bool invisible = false;
        cells[i].style = style_of(screen.cells[2 * i + 1], mode_, &invisible);
        bool blank = invisible || blank_code(character) || glyphs_[character] == " ";
        cells[i].glyph = blank ? 0x20 : character;
        cells[i].known = true;
    }
    return cells;
}

// A blank shows only its background (and in monochrome its underline or
// reverse), so its foreground colour and intensity never force a redraw.
bool Renderer::same_look(const Cell& shown, const Cell& wanted) {
    if (!shown.known || shown.glyph != wanted.glyph) return false;
    if (wanted.glyph != 0x20) return shown.style == wanted.style;
    return shown.style.background == wanted.style.background &&
           shown.style.underline == wanted.style.underline &&
           shown.style.reverse == wanted.style.reverse;
}

bool Renderer::pen_fits(const Cell& cell) const {
    if (!pen_known_) return false;
    Cell with_pen = cell;
    with_pen.style = pen_;
    return same_look(with_pen, cell);
}

std::string Renderer::horizontal(int row, int from, int to) const {
    if (from == to) return "";
    std::string best = "\x1b[" + number(to + 1) + "G";
    if (to > from) {
        keep_shorter(best, repeated("\x1b[", to - from, 'C'));
        // Writing the cells in between again, when the pen shows them as they are.
        std::string again;
        for (int column = from; column < to && again.size() < best.size(); ++column) {
            const Cell& cell = shown_[row * pc::TEXT_COLUMNS + column];
            if (!pen_fits(cell)) return best;
            again += glyphs_[cell.glyph];
        }
        keep_shorter(best, again);
    } else {
        keep_shorter(best, repeated("\x1b[", from - to, 'D'));
        if (from - to < static_cast<int>(best.size())) best = std::string(from - to, '\b');
        // Appended rather than "\r" + ...: g++ 12 at -O3 sees a false overlap in
        // inserting before a temporary string (-Wrestrict).
        std::string from_start = "\r";
        from_start += horizontal(row, 0, to);
        keep_shorter(best, from_start);
    }
    return best;
}

void Renderer::move_to(std::string& out, int row, int column) {
    if (cursor_row_ == row && cursor_column_ == column && !pending_wrap_) return;
    std::string best = cursor_position_sequence(row, column);
    if (cursor_row_ >= 0) {
        // After a write into the last column only a carriage return is sure to
        // leave the cursor where every terminal agrees.
        int from_column = pending_wrap_ ? 0 : cursor_column_;
        std::string start = pending_wrap_ ? "\r" : "";
        int down = row - cursor_row_;
        std::vector<std::string> verticals;
        if (down == 0) {
            verticals.push_back("");
        } else {
            verticals.push_back(down > 0 ? repeated("\x1b[", down, 'B')
                                         : repeated("\x1b[", -down, 'A'));
            verticals.push_back("\x1b[" + number(row + 1) + "d");
            if (down > 0 && down <= 4) verticals.push_back(std::string(down, '\n'));
        }
        std::string across = horizontal(row, from_column, column);
        for (const std::string& vertical : verticals)
            keep_shorter(best, start + vertical + across);
    }
    out += best;
    cursor_row_ = row;
    cursor_column_ = column;
    pending_wrap_ = false;
}

void Renderer::write_cell(std::string& out, int row, int column, const Cell& cell) {
    bool wraps_here = pending_wrap_ && column == 0 && row == cursor_row_ + 1;
    if (!wraps_here) move_to(out, row, column);
    if (!pen_fits(cell)) {
        Style target = cell.style;
        if (cell.glyph == 0x20 && pen_known_ && !cell.hinted) {
            target.foreground = pen_.foreground;
            target.bold = pen_.bold;
        }
        out += sgr_change(pen_, pen_known_, target, mode_);
        pen_ = target;
        pen_known_ = true;
    }
    out += glyphs_[cell.glyph];
    Cell& shown = shown_[row * pc::TEXT_COLUMNS + column];
    shown = cell;
    shown.style = pen_;  // the blank's don't-care parts as written
    pending_wrap_ = false;
    cursor_row_ = row;
    if (column + 1 < terminal_columns_) {
        cursor_column_ = column + 1;
    } else {
        cursor_column_ = column;
        pending_wrap_ = true;
    }
}

std::string Renderer::frame(const Screen& screen) {
    std::string out;
    if (cleared_) {
        out += "\x1b[0m\x1b[H\x1b[2J";
        pen_ = Style{};
        pen_known_ = true;
        cursor_row_ = 0;
        cursor_column_ = 0;
        pending_wrap_ = false;
        // A cleared monochrome screen is blank in the normal attribute already.
        if (mode_ == ColorMode::monochrome) shown_.fill(Cell{0x20, Style{}, true});
        cleared_ = false;
    }
    Cells wanted = cells_of(screen);

    int row = screen.cursor_row();
    int column = screen.cursor_column();
    CursorLook look = screen.cursor_look();
    bool was_visible = look_known_ && look_ != CursorLook::hidden;
    if (look == CursorLook::hidden && (!look_known_ || was_visible)) out += "\x1b[?25l";

    int rows_changed = 0;
    for (int r = 0; r < pc::TEXT_ROWS; ++r) {
        Cell* row_cells = &wanted[r * pc::TEXT_COLUMNS];
        const Cell* row_shown = &shown_[r * pc::TEXT_COLUMNS];
        // Blanks before text of the same background, all to be written in one
        // run, take the text's foreground.
        for (int c = pc::TEXT_COLUMNS - 1, next = -1; c >= 0; --c) {
            Cell& cell = row_cells[c];
            if (same_look(row_shown[c], cell)) {
                next = -1;
            } else if (cell.glyph != 0x20) {
                next = c;
            } else if (next >= 0 && row_cells[next].style.background == cell.style.background &&
                       row_cells[next].style.underline == cell.style.underline &&
                       row_cells[next].style.reverse == cell.style.reverse) {
                cell.style.foreground = row_cells[next].style.foreground;
                cell.style.bold = row_cells[next].style.bold;
                cell.hinted = true;
            } else {
                next = -1;
            }
        }
        bool changed = false;
        for (int c = 0; c < pc::TEXT_COLUMNS; ++c) {
            const Cell& cell = row_cells[c];
            if (same_look(row_shown[c], cell)) continue;
            write_cell(out, r, c, cell);
            changed = true;
        }
        rows_changed += changed;
    }

    // A hidden cursor too stands where the program put it (on a menu's bar),
    // for screen readers and magnifiers that follow the terminal's cursor.
    if (row < pc::TEXT_ROWS && column < pc::TEXT_COLUMNS) move_to(out, row, column);
    if (look != CursorLook::hidden) {
        if (!look_known_ || look_ != look) {
            out += look == CursorLook::block ? "\x1b[1 q" : "\x1b[3 q";
            cursor_style_set_ = true;
        }
        if (!was_visible) out += "\x1b[?25h";
        // The pen takes the look of the cell under the cursor, so that a
        // character typed there is echoed as itself alone.
        const Style& under = wanted[row * pc::TEXT_COLUMNS + column].style;
        out += sgr_change(pen_, pen_known_, under, mode_);
        pen_ = under;
        pen_known_ = true;
    }
    look_ = look;
    look_known_ = true;

    if (synchronized_ && rows_changed > 1) out = "\x1b[?2026h" + out + "\x1b[?2026l";
    return out;
}

}  // namespace terminal
