// log_screen LOG: the screen a terminal shows once it has taken the bytes of
// LOG (what a real terminal logged of its program's output), for the tests
// that drive real terminal emulators.  Prints 25 lines of 80 characters, then
// 25 lines of 80 background colours separated by blanks: the number of one of
// the terminal's own colours, '-' for its default, or #rrggbb.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "terminal/glyphs.h"
#include "vterm_screen.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: log_screen LOG\n";
        return 2;
    }
    std::ifstream log(argv[1], std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    terminal::testing::VtermScreen screen;
    screen.write(bytes);
    std::string out;
    for (int row = 0; row < pc::TEXT_ROWS; ++row) {
        for (int column = 0; column < pc::TEXT_COLUMNS; ++column) {
            uint32_t c = screen.cell(row, column).chars[0];
            terminal::append_utf8(out, c == 0 ? U' ' : static_cast<char32_t>(c));
        }
        out += '\n';
    }
    for (int row = 0; row < pc::TEXT_ROWS; ++row) {
        for (int column = 0; column < pc::TEXT_COLUMNS; ++column) {
            VTermColor background = screen.cell(row, column).bg;
            char token[16];
            if (VTERM_COLOR_IS_DEFAULT_BG(&background)) {
                std::snprintf(token, sizeof token, "-");
            } else if (VTERM_COLOR_IS_INDEXED(&background)) {
                std::snprintf(token, sizeof token, "%d", background.indexed.idx);
            } else {
                std::snprintf(token, sizeof token, "#%02x%02x%02x", background.rgb.red,
                              background.rgb.green, background.rgb.blue);
            }
            out += std::string(column == 0 ? "" : " ") + token;
        }
        out += '\n';
    }
    std::cout << out;
    return 0;
}
