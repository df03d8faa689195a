// Window records, the window stack, frames, shadows and window text.
#pragma once

#include <cstdint>

struct MenuState;

// WindowDef flags
constexpr uint8_t WF_SHADOW = 0x08;
constexpr uint8_t WF_FRAME_CHARS_ONLY = 0x10;
constexpr uint8_t WF_NO_FRAME = 0x20;
constexpr uint8_t WF_CENTER_HEADING = 0x40;

constexpr uint8_t FRAME_CHARS_ONLY_STYLE_BIT = 0x10;

// FrameStyle
constexpr uint8_t FRAME_SINGLE = 0;
constexpr uint8_t FRAME_DOUBLE = 1;
constexpr uint8_t FRAME_DOUBLE_VERTICAL = 2;
constexpr uint8_t FRAME_DOUBLE_HORIZONTAL = 3;
constexpr uint8_t FRAME_SOLID = 4;
constexpr uint8_t FRAME_MEDIUM_SHADE = 5;
constexpr uint8_t FRAME_LIGHT_SHADE = 6;
constexpr uint8_t FRAME_DEFAULT = 7;

// The static record of a window, dialog or menu.  Pages write theirs as
// constexpr-initialised data, one field per line in this order.
struct WindowDef {
    uint8_t left_column = 0;
    uint8_t top_row = 0;
    uint8_t height = 0;  // frame included
    uint8_t width = 0;   // frame included
    uint8_t frame_style = 0;
    uint8_t flags = 0;
    const uint8_t* mono_attribute = nullptr;   // the byte used under monochrome attributes
    const uint8_t* color_attribute = nullptr;  // the byte used otherwise
    uint8_t left_margin = 0;
    uint8_t right_margin = 0;
    uint8_t top_margin = 0;
    uint8_t bottom_margin = 0;
    const char* texts = nullptr;    // TextList: "line\0line\0" and a closing empty line
    const char* heading = nullptr;  // zero-terminated
    MenuState* menu = nullptr;
    uint8_t attribute = 0;                      // set by open_window
    uint16_t opened_in_color = 0;               // set by open_window
    const uint8_t* shadow_attribute = nullptr;  // none: 00h
    uint8_t shadow_fill = 0;  // 0 narrow shadow, else the wide shadow's fill character
    uint8_t text_mode = 0;
};

struct Rectangle {
    uint8_t top_row;
    uint8_t left_column;
    uint8_t height;
    uint8_t width;
};

// ---- the frame table ------------------------------------------------------------
// FramePart: the rows of the FrameTable.
constexpr uint8_t FRAME_VERTICAL = 0;
constexpr uint8_t FRAME_HORIZONTAL = 1;
constexpr uint8_t FRAME_TOP_RIGHT = 2;
constexpr uint8_t FRAME_BOTTOM_RIGHT = 3;
constexpr uint8_t FRAME_TOP_LEFT = 4;
constexpr uint8_t FRAME_BOTTOM_LEFT = 5;
constexpr uint8_t FRAME_LEFT_TEE = 6;
constexpr uint8_t FRAME_RIGHT_TEE = 7;
constexpr uint8_t FRAME_TOP_TEE = 8;
constexpr uint8_t FRAME_BOTTOM_TEE = 9;
constexpr uint8_t FRAME_CROSS = 10;
constexpr uint8_t FRAME_ARROW_LEFT = 11;
constexpr uint8_t FRAME_ARROW_RIGHT = 12;
constexpr uint8_t FRAME_ARROW_UP = 13;
constexpr uint8_t FRAME_ARROW_DOWN = 14;
constexpr uint8_t FRAME_PART_COUNT = 15;
constexpr uint8_t FRAME_STYLE_COUNT = 7;  // FRAME_DEFAULT is style 0, not a column

struct FrameTable {
    uint8_t parts[FRAME_PART_COUNT][FRAME_STYLE_COUNT];
};

// clang-format off
inline constexpr FrameTable FRAME_TABLE = {{
    //  0 single    1 double    2 dbl vert  3 dbl horz  4 solid     5 medium    6 light
    {   0xB3 /*│*/, 0xBA /*║*/, 0xBA /*║*/, 0xB3 /*│*/, 0xDB /*█*/, 0xB1 /*▒*/, 0xB0 /*░*/ },  //  0 vertical
    {   0xC4 /*─*/, 0xCD /*═*/, 0xC4 /*─*/, 0xCD /*═*/, 0xDB /*█*/, 0xB1 /*▒*/, 0xB0 /*░*/ },  //  1 horizontal
    {   0xBF /*┐*/, 0xBB /*╗*/, 0xB7 /*╖*/, 0xB8 /*╕*/, 0xDB /*█*/, 0xB1 /*▒*/, 0xB0 /*░*/ },  //  2 top right corner
    {   0xD9 /*┘*/, 0xBC /*╝*/, 0xBD /*╜*/, 0xBE /*╛*/, 0xDB /*█*/, 0xB1 /*▒*/, 0xB0 /*░*/ },  //  3 bottom right corner
    {   0xDA /*┌*/, 0xC9 /*╔*/, 0xD6 /*╓*/, 0xD5 /*╒*/, 0xDB /*█*/, 0xB1 /*▒*/, 0xB0 /*░*/ },  //  4 top left corner
    {   0xC0 /*└*/, 0xC8 /*╚*/, 0xD3 /*╙*/, 0xD4 /*╘*/, 0xDB /*█*/, 0xB1 /*▒*/, 0xB0 /*░*/ },  //  5 bottom left corner
    {   0xC3 /*├*/, 0xCC /*╠*/, 0xC7 /*╟*/, 0xC6 /*╞*/, 0xDB /*█*/, 0xB1 /*▒*/, 0xB0 /*░*/ },  //  6 left tee
    {   0xB4 /*┤*/, 0xB9 /*╣*/, 0xB6 /*╢*/, 0xB5 /*╡*/, 0xDB /*█*/, 0xB1 /*▒*/, 0xB0 /*░*/ },  //  7 right tee
    {   0xC2 /*┬*/, 0xCB /*╦*/, 0xD2 /*╥*/, 0xD1 /*╤*/, 0xDB /*█*/, 0xB1 /*▒*/, 0xB0 /*░*/ },  //  8 top tee
    {   0xC1 /*┴*/, 0xCA /*╩*/, 0xD0 /*╨*/, 0xCF /*╧*/, 0xDB /*█*/, 0xB1 /*▒*/, 0xB0 /*░*/ },  //  9 bottom tee
    {   0xC5 /*┼*/, 0xCE /*╬*/, 0xD7 /*╫*/, 0xD8 /*╪*/, 0xDB /*█*/, 0xB1 /*▒*/, 0xB0 /*░*/ },  // 10 cross
    {   0x11 /*◄*/, 0x11 /*◄*/, 0x11 /*◄*/, 0x11 /*◄*/, 0x11 /*◄*/, 0x11 /*◄*/, 0x11 /*◄*/ },  // 11 arrow left
    {   0x10 /*►*/, 0x10 /*►*/, 0x10 /*►*/, 0x10 /*►*/, 0x10 /*►*/, 0x10 /*►*/, 0x10 /*►*/ },  // 12 arrow right
    {   0x1E /*▲*/, 0x1E /*▲*/, 0x1E /*▲*/, 0x1E /*▲*/, 0x1E /*▲*/, 0x1E /*▲*/, 0x1E /*▲*/ },  // 13 arrow up
    {   0x1F /*▼*/, 0x1F /*▼*/, 0x1F /*▼*/, 0x1F /*▼*/, 0x1F /*▼*/, 0x1F /*▼*/, 0x1F /*▼*/ },  // 14 arrow down
}};
// clang-format on
static_assert(sizeof(FRAME_TABLE) == FRAME_PART_COUNT * FRAME_STYLE_COUNT);

// The column of the FrameTable a FrameStyle selects (7, the default, is style 0).
constexpr uint8_t frame_style_column(uint8_t frame_style) {
    uint8_t style = frame_style & 7;
    return style == FRAME_DEFAULT ? FRAME_SINGLE : style;
}

constexpr uint8_t SHADOW_FULL_BLOCK = 0xDB;
constexpr uint8_t SHADOW_UPPER_HALF = 0xDF;

// ---- the window stack block ------------------------------------------------------
// SavedWindow fields, as offsets inside an entry of SAVED_WINDOW_SIZE bytes.
constexpr uint16_t SAVED_TOP_ROW = 0;          // byte
constexpr uint16_t SAVED_LEFT_COLUMN = 1;      // byte
constexpr uint16_t SAVED_WIDTH = 2;            // byte
constexpr uint16_t SAVED_HEIGHT = 3;           // byte
constexpr uint16_t SAVED_SAVE_OFFSET = 4;      // word
constexpr uint16_t SAVED_CURSOR_POSITION = 6;  // word
constexpr uint16_t SAVED_CURSOR_SHAPE = 8;     // word

// The attribute the record names for the attributes in effect.
uint8_t window_attribute(const WindowDef& window);

// ---- the window stack ---------------------------------------------------------
bool open_window(WindowDef& window);
bool close_window();
bool push_window(uint8_t top_row, uint8_t left_column, uint8_t height, uint8_t width);
bool fits_on_screen(uint8_t top_row, uint8_t left_column, uint8_t height, uint8_t width);
// Entries open now, windows and menu bars alike.
uint16_t open_window_count();
// The record open_window opened the entry `depth` below the newest (0) for;
// nullptr for a rectangle push_window saved alone (a menu's bar), and
// below the sixteenth entry.
const WindowDef* open_window_record(uint16_t depth);
// The block offset of the newest entry, 0 when none is open: it tells an
// entry's owner whether its entry is still the one close_window would close.
uint16_t newest_window_entry();

// ---- frames, shadows and window text -------------------------------------------
void draw_box(Rectangle box, uint8_t frame_style, uint8_t attribute, bool characters_only);
void draw_separator(uint8_t row, uint8_t left_column, uint8_t width, uint8_t frame_style,
                    uint8_t attribute, bool characters_only);
void draw_shadow(Rectangle window, uint8_t shadow_attribute, uint8_t shadow_fill);
void draw_heading(const WindowDef& window, Rectangle interior, uint8_t attribute,
                  const char* heading);
void draw_window_texts(const WindowDef& window, Rectangle interior);
void compose_texts(Rectangle block, uint8_t left_margin, uint8_t fill_character, uint8_t attribute,
                   uint8_t text_mode, const char* texts);
