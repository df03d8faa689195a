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
    uint8_t attribute = 0;          // set by open_window
    uint16_t opened_in_color = 0;   // set by open_window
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

// The attribute the record names for the attributes in effect.
uint8_t window_attribute(const WindowDef& window);

// ---- the window stack ---------------------------------------------------------
bool open_window(WindowDef& window);
bool close_window();
bool push_window(uint8_t top_row, uint8_t left_column, uint8_t height, uint8_t width);
bool fits_on_screen(uint8_t top_row, uint8_t left_column, uint8_t height, uint8_t width);

// ---- frames, shadows and window text -------------------------------------------
void draw_box(Rectangle box, uint8_t frame_style, uint8_t attribute, bool characters_only);
void draw_separator(uint8_t row, uint8_t left_column, uint8_t width, uint8_t frame_style,
                    uint8_t attribute, bool characters_only);
void draw_shadow(Rectangle window, uint8_t shadow_attribute, uint8_t shadow_fill);
void draw_heading(const WindowDef& window, Rectangle interior, uint8_t attribute,
                  const char* heading);
void draw_window_texts(const WindowDef& window, Rectangle interior);
void compose_texts(Rectangle block, uint8_t left_margin, uint8_t fill_character,
                   uint8_t attribute, uint8_t text_mode, const char* texts);
