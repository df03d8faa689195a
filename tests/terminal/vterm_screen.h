// A real terminal emulator (libvterm) to feed the front end's output into,
// and the check that what it shows is the PC's screen, cell by cell.
#pragma once

#include <vterm.h>

#include <cstdio>
#include <functional>
#include <string>

#include "pc/emulated/machine.h"
#include "terminal/glyphs.h"
#include "terminal/renderer.h"

namespace terminal::testing {

// Runs bytes through libvterm and compares the resulting screen with PC text memory. Bytes enter
// through write(), which updates libvterm's grid and calls the static functions back with this
// object as the user pointer; they record the cursor properties, count bells and pass on replies.
// cell(), cursor() and text() read the grid afterwards. difference() walks the PC's cells in step
// with cell() and uses color_matches() for the colours, so all the output under test must be
// written before it is called.
class VtermScreen {
public:
    explicit VtermScreen(int rows = pc::TEXT_ROWS, int columns = pc::TEXT_COLUMNS)
        : vt_(vterm_new(rows, columns)) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        callbacks_.settermprop = &VtermScreen::settermprop;
        callbacks_.bell = &VtermScreen::bell;
        // libvterm keeps both pointers rather than copying the table, so callbacks_ is a member
        // and the object must stay at its address.
        vterm_screen_set_callbacks(screen_, &callbacks_, this);
        // A hard reset is needed before the screen is used. Coming after the registration, it also
        // reports the initial cursor properties to settermprop.
        vterm_screen_reset(screen_, 1);
    }
    // Frees the screen and state layers too, since they belong to vt_; screen_ needs no release of
    // its own.
    ~VtermScreen() { vterm_free(vt_); }
    // A copy would free vt_ a second time, and libvterm would still call back into the first
    // object.
    VtermScreen(const VtermScreen&) = delete;
    VtermScreen& operator=(const VtermScreen&) = delete;

    void write(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
    // What the emulator answers (device attributes, mode reports) goes to `answer`.
    void set_answers(std::function<void(const std::string&)> answer) {
        answer_ = std::move(answer);
        vterm_output_set_callback(vt_, &VtermScreen::output, this);
    }

    VTermScreenCell cell(int row, int column) const {
        // The position must lie inside the size given to the constructor, because the call's
        // result is not checked.
        VTermScreenCell cell;
        vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
        return cell;
    }
    VTermPos cursor() const {
        VTermPos position;
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &position);
        return position;
    }
    bool cursor_visible() const { return cursor_visible_; }
    int cursor_shape() const { return cursor_shape_; }  // VTERM_PROP_CURSORSHAPE_*
    int bells() const { return bells_; }
    // The screen's text, one line a row, trailing blanks dropped.
    std::string text(int rows = pc::TEXT_ROWS, int columns = pc::TEXT_COLUMNS) const {
        std::string out;
        for (int r = 0; r < rows; ++r) {
            std::string line;
            for (int c = 0; c < columns; ++c) {
                uint32_t ch = cell(r, c).chars[0];
                append_utf8(line, ch == 0 ? U' ' : static_cast<char32_t>(ch));
            }
            // On an all-blank line the search gives npos, and npos + 1 wraps to 0, so the whole
            // line is erased.
            line.erase(line.find_last_not_of(' ') + 1);
            out += line + "\n";
        }
        return out;
    }

private:
    static int settermprop(VTermProp prop, VTermValue* value, void* user) {
        auto* self = static_cast<VtermScreen*>(user);
        if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = value->boolean != 0;
        if (prop == VTERM_PROP_CURSORSHAPE) self->cursor_shape_ = value->number;
        // Returning 1 accepts the change; on 0 libvterm would not store the new value.
        return 1;
    }
    static void output(const char* bytes, size_t length, void* user) {
        auto* self = static_cast<VtermScreen*>(user);
        if (self->answer_) self->answer_(std::string(bytes, length));
    }
    static int bell(void* user) {
        ++static_cast<VtermScreen*>(user)->bells_;
        return 1;
    }

    VTerm* vt_;
    VTermScreen* screen_;
    VTermScreenCallbacks callbacks_ = {};
    bool cursor_visible_ = true;
    int cursor_shape_ = VTERM_PROP_CURSORSHAPE_BLOCK;
    int bells_ = 0;
    std::function<void(const std::string&)> answer_;
};

// The colour a PC colour number becomes in the terminal.
inline bool color_matches(const VTermColor& shown, int pc_color, ColorMode mode) {
    if (mode == ColorMode::truecolor) {
        uint32_t rgb = PC_PALETTE[pc_color];
        // The palette entry is split as RRGGBB: 0xAA5500 would need red AAh, green 55h and blue 0.
        return VTERM_COLOR_IS_RGB(&shown) && shown.rgb.red == (rgb >> 16) &&
               shown.rgb.green == ((rgb >> 8) & 0xFF) && shown.rgb.blue == (rgb & 0xFF);
    }
    return VTERM_COLOR_IS_INDEXED(&shown) && shown.indexed.idx == ansi_color_number(pc_color);
}

// "" when the terminal shows `screen` at its top-left, else the first
// difference: every glyph, the colours (the foreground of blanks aside) or, in
// monochrome, intensity, underline and reverse.
inline std::string difference(const Screen& screen, const VtermScreen& vt, ColorMode mode) {
    char where[160];
    for (int r = 0; r < pc::TEXT_ROWS; ++r) {
        for (int c = 0; c < pc::TEXT_COLUMNS; ++c) {
            uint8_t character = screen.cells[pc::text_cell_offset(r, c)];
            uint8_t attribute = screen.cells[pc::text_cell_offset(r, c) + 1];
            VTermScreenCell cell = vt.cell(r, c);
            bool invisible = false;
            Style style = style_of(attribute, mode, &invisible);
            char32_t expected = emulated::CP437_TO_UNICODE[character];
            // Code FFh is CP437's no-break space, so it is expected as a plain blank, like an
            // invisible cell.
            bool blank = invisible || expected == U' ' || character == 0xFF;
            if (blank) expected = U' ';
            // libvterm reports a never-written or erased cell as 0, which looks the same as a
            // space.
            char32_t shown = cell.chars[0] == 0 ? U' ' : cell.chars[0];
            bool same = shown == expected && cell.width == 1;
            if (mode == ColorMode::monochrome) {
                same = same && VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) &&
                       VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) &&
                       (cell.attrs.underline != 0) == style.underline &&
                       cell.attrs.reverse == style.reverse &&
                       (blank || cell.attrs.bold == style.bold);
            } else {
                // The whole high nibble is the background, so bit 7 means a bright colour, not
                // blinking: 4Fh needs background 4 and foreground 15.
                same = same && color_matches(cell.bg, attribute >> 4, mode) &&
                       (blank || color_matches(cell.fg, attribute & 0x0F, mode)) &&
                       !cell.attrs.bold && !cell.attrs.underline && !cell.attrs.reverse;
            }
            if (!same) {
                std::snprintf(where, sizeof where,
                              "row %d column %d: want %02X/%02X, terminal shows U+%04X", r, c,
                              character, attribute, static_cast<unsigned>(shown));
                return where;
            }
        }
    }
    return "";
}

}  // namespace terminal::testing
