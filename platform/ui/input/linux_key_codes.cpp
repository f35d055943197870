/*
 * Translates SDL scancodes to Linux input event codes with a single array lookup. A readable list
 * of pairs is expanded at compile time into a table indexed by scancode, and the one public
 * function checks the range and reads that table. Nothing is built or changed at run time, so
 * lookups depend on no initialisation order and need no locking. The value 0 marks a scancode
 * without a code.
 */
#include "platform/ui/input/linux_key_codes.hpp"

#include <SDL_scancode.h>

#include <array>
#include <utility>

namespace varn_ui::input {
namespace {

// One pair of the list below. Both sides name a physical key position, not the character a layout
// puts there, so SDL_SCANCODE_Q stays 16 on a keyboard where that key types another letter.
struct Mapping {
  SDL_Scancode scancode;
  // Must not be 0, which the finished table uses for no mapping.
  std::uint32_t code;
};

// Linux codes from <linux/input-event-codes.h>.
constexpr std::array mappings{
    Mapping{SDL_SCANCODE_ESCAPE, 1},
    Mapping{SDL_SCANCODE_1, 2},
    Mapping{SDL_SCANCODE_2, 3},
    Mapping{SDL_SCANCODE_3, 4},
    Mapping{SDL_SCANCODE_4, 5},
    Mapping{SDL_SCANCODE_5, 6},
    Mapping{SDL_SCANCODE_6, 7},
    Mapping{SDL_SCANCODE_7, 8},
    Mapping{SDL_SCANCODE_8, 9},
    Mapping{SDL_SCANCODE_9, 10},
    Mapping{SDL_SCANCODE_0, 11},
    Mapping{SDL_SCANCODE_MINUS, 12},
    Mapping{SDL_SCANCODE_EQUALS, 13},
    Mapping{SDL_SCANCODE_BACKSPACE, 14},
    Mapping{SDL_SCANCODE_TAB, 15},
    Mapping{SDL_SCANCODE_Q, 16},
    Mapping{SDL_SCANCODE_W, 17},
    Mapping{SDL_SCANCODE_E, 18},
    Mapping{SDL_SCANCODE_R, 19},
    Mapping{SDL_SCANCODE_T, 20},
    Mapping{SDL_SCANCODE_Y, 21},
    Mapping{SDL_SCANCODE_U, 22},
    Mapping{SDL_SCANCODE_I, 23},
    Mapping{SDL_SCANCODE_O, 24},
    Mapping{SDL_SCANCODE_P, 25},
    Mapping{SDL_SCANCODE_LEFTBRACKET, 26},
    Mapping{SDL_SCANCODE_RIGHTBRACKET, 27},
    Mapping{SDL_SCANCODE_RETURN, 28},
    Mapping{SDL_SCANCODE_LCTRL, 29},
    Mapping{SDL_SCANCODE_A, 30},
    Mapping{SDL_SCANCODE_S, 31},
    Mapping{SDL_SCANCODE_D, 32},
    Mapping{SDL_SCANCODE_F, 33},
    Mapping{SDL_SCANCODE_G, 34},
    Mapping{SDL_SCANCODE_H, 35},
    Mapping{SDL_SCANCODE_J, 36},
    Mapping{SDL_SCANCODE_K, 37},
    Mapping{SDL_SCANCODE_L, 38},
    Mapping{SDL_SCANCODE_SEMICOLON, 39},
    Mapping{SDL_SCANCODE_APOSTROPHE, 40},
    Mapping{SDL_SCANCODE_GRAVE, 41},
    Mapping{SDL_SCANCODE_LSHIFT, 42},
    Mapping{SDL_SCANCODE_BACKSLASH, 43},
    Mapping{SDL_SCANCODE_Z, 44},
    Mapping{SDL_SCANCODE_X, 45},
    Mapping{SDL_SCANCODE_C, 46},
    Mapping{SDL_SCANCODE_V, 47},
    Mapping{SDL_SCANCODE_B, 48},
    Mapping{SDL_SCANCODE_N, 49},
    Mapping{SDL_SCANCODE_M, 50},
    Mapping{SDL_SCANCODE_COMMA, 51},
    Mapping{SDL_SCANCODE_PERIOD, 52},
    Mapping{SDL_SCANCODE_SLASH, 53},
    Mapping{SDL_SCANCODE_RSHIFT, 54},
    Mapping{SDL_SCANCODE_KP_MULTIPLY, 55},
    Mapping{SDL_SCANCODE_LALT, 56},
    Mapping{SDL_SCANCODE_SPACE, 57},
    Mapping{SDL_SCANCODE_CAPSLOCK, 58},
    Mapping{SDL_SCANCODE_F1, 59},
    Mapping{SDL_SCANCODE_F2, 60},
    Mapping{SDL_SCANCODE_F3, 61},
    Mapping{SDL_SCANCODE_F4, 62},
    Mapping{SDL_SCANCODE_F5, 63},
    Mapping{SDL_SCANCODE_F6, 64},
    Mapping{SDL_SCANCODE_F7, 65},
    Mapping{SDL_SCANCODE_F8, 66},
    Mapping{SDL_SCANCODE_F9, 67},
    Mapping{SDL_SCANCODE_F10, 68},
    Mapping{SDL_SCANCODE_NUMLOCKCLEAR, 69},
    Mapping{SDL_SCANCODE_SCROLLLOCK, 70},
    Mapping{SDL_SCANCODE_KP_7, 71},
    Mapping{SDL_SCANCODE_KP_8, 72},
    Mapping{SDL_SCANCODE_KP_9, 73},
    Mapping{SDL_SCANCODE_KP_MINUS, 74},
    Mapping{SDL_SCANCODE_KP_4, 75},
    Mapping{SDL_SCANCODE_KP_5, 76},
    Mapping{SDL_SCANCODE_KP_6, 77},
    Mapping{SDL_SCANCODE_KP_PLUS, 78},
    Mapping{SDL_SCANCODE_KP_1, 79},
    Mapping{SDL_SCANCODE_KP_2, 80},
    Mapping{SDL_SCANCODE_KP_3, 81},
    Mapping{SDL_SCANCODE_KP_0, 82},
    Mapping{SDL_SCANCODE_KP_PERIOD, 83},
    Mapping{SDL_SCANCODE_NONUSBACKSLASH, 86},
    Mapping{SDL_SCANCODE_F11, 87},
    Mapping{SDL_SCANCODE_F12, 88},
    Mapping{SDL_SCANCODE_KP_ENTER, 96},
    Mapping{SDL_SCANCODE_RCTRL, 97},
    Mapping{SDL_SCANCODE_KP_DIVIDE, 98},
    Mapping{SDL_SCANCODE_PRINTSCREEN, 99},
    Mapping{SDL_SCANCODE_RALT, 100},
    Mapping{SDL_SCANCODE_HOME, 102},
    Mapping{SDL_SCANCODE_UP, 103},
    Mapping{SDL_SCANCODE_PAGEUP, 104},
    Mapping{SDL_SCANCODE_LEFT, 105},
    Mapping{SDL_SCANCODE_RIGHT, 106},
    Mapping{SDL_SCANCODE_END, 107},
    Mapping{SDL_SCANCODE_DOWN, 108},
    Mapping{SDL_SCANCODE_PAGEDOWN, 109},
    Mapping{SDL_SCANCODE_INSERT, 110},
    Mapping{SDL_SCANCODE_DELETE, 111},
    Mapping{SDL_SCANCODE_PAUSE, 119},
    Mapping{SDL_SCANCODE_LGUI, 125},
    Mapping{SDL_SCANCODE_RGUI, 126},
    Mapping{SDL_SCANCODE_APPLICATION, 127},
};

// Turns the pair list into a direct index: Mapping{SDL_SCANCODE_A, 30} becomes the value 30 at
// position SDL_SCANCODE_A. The order of the list does not matter as long as each scancode appears
// once; with a duplicate, the later entry would win.
constexpr auto build_table() {
  // The braces zero every slot, so scancodes missing from the list read as 0.
  std::array<std::uint32_t, SDL_NUM_SCANCODES> table{};
  for (const Mapping& m : mappings) {
    table[m.scancode] = m.code;
  }
  return table;
}

// constexpr forces the build at compile time, so a scancode outside the array would stop
// compilation rather than write out of bounds.
constexpr auto table = build_table();

}  // namespace

std::optional<std::uint32_t> linux_code_from_sdl_scancode(int scancode) {
  // The range tests come first because the index is only valid after them; a negative or too large
  // scancode ends here. 0 is SDL_SCANCODE_UNKNOWN, and a 0 entry is a key the list does not cover.
  if (scancode <= 0 || scancode >= static_cast<int>(table.size()) || table[scancode] == 0) {
    return std::nullopt;
  }
  return table[scancode];
}

}  // namespace varn_ui::input
