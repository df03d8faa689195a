// LEXIMOR.CFG: the 252-byte record through which the resident dictionary is
// configured, the same bytes in memory and on disk.
#pragma once

#include <cstddef>
#include <cstdint>

#include "keyboard/hot_keys.h"

constexpr const char* CONFIG_FILE_NAME = "LEXIMOR.CFG";
constexpr uint16_t CONFIG_SIZE = 252;
// The checksum leaves out bytes 248 and 249 on purpose: the resident
// dictionary sums the same span.
constexpr uint16_t CHECKSUM_SPAN = 248;
constexpr uint8_t HOT_KEY_COUNT = 6;  // primary 1 to 3, alternate 4 to 6
constexpr uint8_t DICT_DIR_SIZE = 80;

struct ConfigImage {
    uint8_t header_word[2];  // little-endian word, kept as read
    char header_text[31];    // "Config file for Definitions." CR LF 1Ah
    uint8_t color_style;
    uint8_t wp_index;
    uint8_t reserved_byte;
    char wp_name[32];
    char dict_dir[DICT_DIR_SIZE];
    HotKeyName hot_key_names[HOT_KEY_COUNT];
    HotKey hot_keys[HOT_KEY_COUNT];
    uint8_t checksum[2];  // little-endian sum of bytes 0 to 247
};

static_assert(sizeof(ConfigImage) == CONFIG_SIZE);
static_assert(offsetof(ConfigImage, header_text) == 2);
static_assert(offsetof(ConfigImage, color_style) == 33);
static_assert(offsetof(ConfigImage, wp_index) == 34);
static_assert(offsetof(ConfigImage, reserved_byte) == 35);
static_assert(offsetof(ConfigImage, wp_name) == 36);
static_assert(offsetof(ConfigImage, dict_dir) == 68);
static_assert(offsetof(ConfigImage, hot_key_names) == 148);
static_assert(offsetof(ConfigImage, hot_keys) == 232);
static_assert(offsetof(ConfigImage, checksum) == 250);

// The live configuration: the built-in defaults until a file is read.
extern ConfigImage config_image;
