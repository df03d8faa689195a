// The physical keys of the 101/102-key keyboard, by set-1 make code.  Keys
// sent with an E0h prefix carry GREY_KEY on top.
#pragma once

#include "pc/emulated/machine.h"

namespace emulated::keys {

// clang-format off
constexpr PhysicalKey ESC = 0x01;
// The digit d from 1 to 9 has code d + 1, and 0 follows 9 at the end of the row: N9 is 0x0A and N0
// is 0x0B, not 0x01.
constexpr PhysicalKey N1 = 0x02, N2 = 0x03, N3 = 0x04, N4 = 0x05, N5 = 0x06;
constexpr PhysicalKey N6 = 0x07, N7 = 0x08, N8 = 0x09, N9 = 0x0A, N0 = 0x0B;
constexpr PhysicalKey MINUS = 0x0C, EQUALS = 0x0D, BACKSPACE = 0x0E, TAB = 0x0F;
constexpr PhysicalKey Q = 0x10, W = 0x11, E = 0x12, R = 0x13, T = 0x14;
constexpr PhysicalKey Y = 0x15, U = 0x16, I = 0x17, O = 0x18, P = 0x19;
constexpr PhysicalKey LEFT_BRACKET = 0x1A, RIGHT_BRACKET = 0x1B, ENTER = 0x1C, LEFT_CTRL = 0x1D;
constexpr PhysicalKey A = 0x1E, S = 0x1F, D = 0x20, F = 0x21, G = 0x22;
constexpr PhysicalKey H = 0x23, J = 0x24, K = 0x25, L = 0x26;
constexpr PhysicalKey SEMICOLON = 0x27, APOSTROPHE = 0x28, GRAVE = 0x29, LEFT_SHIFT = 0x2A;
constexpr PhysicalKey BACKSLASH = 0x2B;
constexpr PhysicalKey Z = 0x2C, X = 0x2D, C = 0x2E, V = 0x2F, B = 0x30, N = 0x31, M = 0x32;
constexpr PhysicalKey COMMA = 0x33, PERIOD = 0x34, SLASH = 0x35, RIGHT_SHIFT = 0x36;
constexpr PhysicalKey PAD_STAR = 0x37, LEFT_ALT = 0x38, SPACE = 0x39, CAPS_LOCK = 0x3A;
constexpr PhysicalKey F1 = 0x3B, F2 = 0x3C, F3 = 0x3D, F4 = 0x3E, F5 = 0x3F;
constexpr PhysicalKey F6 = 0x40, F7 = 0x41, F8 = 0x42, F9 = 0x43, F10 = 0x44;
constexpr PhysicalKey NUM_LOCK = 0x45, SCROLL_LOCK = 0x46;
// The codes follow the keypad's layout, row by row from the top, not the digits, so PAD_7 is the
// lowest and a digit cannot be turned into its key by adding an offset.
constexpr PhysicalKey PAD_7 = 0x47, PAD_8 = 0x48, PAD_9 = 0x49, PAD_MINUS = 0x4A;
constexpr PhysicalKey PAD_4 = 0x4B, PAD_5 = 0x4C, PAD_6 = 0x4D, PAD_PLUS = 0x4E;
constexpr PhysicalKey PAD_1 = 0x4F, PAD_2 = 0x50, PAD_3 = 0x51, PAD_0 = 0x52, PAD_PERIOD = 0x53;
// Every code without a prefix has to stay below 0x80, since GREY_KEY takes the top bit of the
// 8-bit PhysicalKey.
constexpr PhysicalKey ISO_BACKSLASH = 0x56, F11 = 0x57, F12 = 0x58;
constexpr PhysicalKey PAD_ENTER = GREY_KEY | 0x1C, RIGHT_CTRL = GREY_KEY | 0x1D;
constexpr PhysicalKey PAD_SLASH = GREY_KEY | 0x35, PRINT_SCREEN = GREY_KEY | 0x37;
constexpr PhysicalKey RIGHT_ALT = GREY_KEY | 0x38;
// Each grey key shares its low seven bits with a keypad key: HOME is 0x80 | 0x47 = 0xC7 beside
// PAD_7 at 0x47. Without the bit the two would be equal, and the key table's uniqueness check
// would stop the build.
constexpr PhysicalKey HOME = GREY_KEY | 0x47, UP = GREY_KEY | 0x48, PAGE_UP = GREY_KEY | 0x49;
constexpr PhysicalKey LEFT = GREY_KEY | 0x4B, RIGHT = GREY_KEY | 0x4D;
constexpr PhysicalKey END = GREY_KEY | 0x4F, DOWN = GREY_KEY | 0x50, PAGE_DOWN = GREY_KEY | 0x51;
constexpr PhysicalKey INSERT = GREY_KEY | 0x52, DELETE = GREY_KEY | 0x53;
// clang-format on

}  // namespace emulated::keys
