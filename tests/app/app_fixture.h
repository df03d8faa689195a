// What the program's own tests share: LEXIMOR.CFG images built from the
// record's layout, the way through the main menu, and the screens' legend.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/config.h"
#include "harness/harness.h"

namespace app_test {

using harness::Ending;
using harness::RunResult;
using harness::TestPc;
namespace keys = harness::keys;

using Bytes = std::vector<uint8_t>;

// The file the program reads and saves, in its current directory.
constexpr char NAME[] = "LEXIMOR.CFG";

constexpr size_t IMAGE_SIZE = 252;
constexpr size_t SUMMED_BYTES = 248;
constexpr size_t COLOR_STYLE = 33;
constexpr size_t WP_INDEX = 34;
constexpr size_t WP_NAME = 36;
constexpr size_t DICT_DIR = 68;
constexpr size_t NAMES = 148;
constexpr size_t NAME_SIZE = 14;
constexpr size_t KEYS = 232;

inline uint16_t sum_of(const Bytes& image) {
    uint16_t sum = 0;
    for (size_t i = 0; i < SUMMED_BYTES; ++i)
        sum = static_cast<uint16_t>(sum + image[i]);
    return sum;
}

inline uint16_t stored_checksum(const Bytes& image) {
    return static_cast<uint16_t>(image[250] | image[251] << 8);
}

inline Bytes& seal(Bytes& image) {
    uint16_t sum = sum_of(image);
    image[250] = static_cast<uint8_t>(sum);
    image[251] = static_cast<uint8_t>(sum >> 8);
    return image;
}

inline void put_text(Bytes& image, size_t offset, const std::string& text) {
    std::memcpy(image.data() + offset, text.data(), text.size());
}

// The program's own copy of the record, as it is now.
inline Bytes live_image() {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&config_image);
    return Bytes(bytes, bytes + sizeof(config_image));
}

// The defaults the resident dictionary expects, written out field by field
// from the record's layout, with the checksum a save gives them.
inline Bytes built_in_image() {
    Bytes image(IMAGE_SIZE, 0);
    image[0] = 0x01;
    put_text(image, 2, "Config file for Definitions.\r\n\x1A");
    image[COLOR_STYLE] = 0;
    image[WP_INDEX] = 12;
    put_text(image, WP_NAME, "Other");
    const char* names[6] = {"Alt-D", "Alt-W", "Alt-M", "Ctrl-D", "Ctrl-B", "Ctrl-A"};
    for (size_t i = 0; i < 6; ++i) {
        size_t at = NAMES + NAME_SIZE * i;
        image[at] = 12;
        std::string text = names[i];
        text.resize(12, ' ');
        put_text(image, at + 1, text);
        image[at + 13] = 0;
    }
    const uint8_t hot_keys[6][3] = {{0x08, 0x20, 0x00}, {0x08, 0x11, 0x00}, {0x08, 0x32, 0x00},
                                    {0x04, 0x20, 0x04}, {0x04, 0x30, 0x02}, {0x04, 0x1E, 0x01}};
    for (size_t i = 0; i < 6; ++i)
        std::memcpy(image.data() + KEYS + 3 * i, hot_keys[i], 3);
    return seal(image);
}

// A sound file that differs from the defaults wherever the program leaves
// bytes alone: a foreign header, an odd style and word processor, names and a
// directory without any NUL.
inline Bytes foreign_image() {
    Bytes image = built_in_image();
    image[0] = 0x34;
    image[1] = 0x12;
    put_text(image, 2, "Another header, not ours!!!!\n\r\x00");
    image[COLOR_STYLE] = 7;
    image[WP_INDEX] = 40;
    image[35] = 0xA5;
    std::memset(image.data() + WP_NAME, 'W', 32);
    std::memset(image.data() + DICT_DIR, 'D', 80);
    std::memset(image.data() + NAMES, 'N', 6 * NAME_SIZE);
    return seal(image);
}

// 252 bytes that fail the checksum.
inline Bytes unsound_image() {
    Bytes image = foreign_image();
    image[250] ^= 0xFF;
    return image;
}

// The main menu's items as rows of the screen.
constexpr int FIRST_ITEM_ROW = 6;
constexpr int ITEMS_COLUMN = 4;
constexpr int BAR_WIDTH = 26;
constexpr uint8_t BAR = 0x70;

// From the first item: Up wraps to "Quit", once more to "Save, then exit".
inline TestPc& choose_quit(TestPc& pc) {
    return pc.key(keys::UP).key(keys::ENTER);
}
inline TestPc& choose_save(TestPc& pc) {
    return pc.key(keys::UP).key(keys::UP).key(keys::ENTER);
}

// The item under the main menu's bar, or -1.
inline int highlighted_item(const TestPc& pc) {
    int found = -1;
    for (int item = 0; item < 7; ++item) {
        bool lit = true;
        for (int column = ITEMS_COLUMN; column < ITEMS_COLUMN + BAR_WIDTH; ++column) {
            lit = lit && pc.attribute_at(FIRST_ITEM_ROW + item, column) == BAR;
        }
        if (lit) found = found == -1 ? item : -2;
    }
    return found;
}

inline bool main_menu_shown(const TestPc& pc) {
    return pc.row_text(4).find("Configuration options") != std::string::npos;
}

// Every cell a blank in 07h.
inline bool screen_blank(const TestPc& pc) {
    for (int row = 0; row < pc::TEXT_ROWS; ++row) {
        for (int column = 0; column < pc::TEXT_COLUMNS; ++column) {
            if (pc.character_at(row, column) != ' ' || pc.attribute_at(row, column) != 0x07) {
                return false;
            }
        }
    }
    return true;
}

// The one legend of the program's golden attribute pictures.
inline const std::map<uint8_t, char> LEGEND = {
    {0x00, '.'},  // black: shadows, and the background of style C
    {0x07, 'g'},  // grey on black
    {0x17, 'b'},  // white on blue
    {0x47, 'R'},  // grey on red: the first-run and error dialogs
    {0x70, 'W'},  // black on grey
    {0x36, 'L'},  // the sample labels
    {0x1F, '1'},  // style A: bright white on blue
    {0x12, '2'},  // style A: green on blue
    {0x14, '3'},  // style A: red on blue
    {0x71, '4'},  // style B: blue on grey
    {0x72, '5'},  // style B: green on grey
    {0x74, '6'},  // style B: red on grey
    {0x0F, '7'},  // style C: bright white on black
    {0x02, '8'},  // style C: green on black
    {0x04, '9'},  // style C: red on black
};

}  // namespace app_test
