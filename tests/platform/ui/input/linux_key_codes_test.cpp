/*
 * Checks the mapping from SDL scancodes to Linux key codes with a table of known pairs, the whole
 * run of letters, and scancodes that must have no code. The result is an optional, so a key
 * without a code is told apart from any real code.
 */
#include "platform/ui/input/linux_key_codes.hpp"

#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <set>

namespace varn_ui::input {
namespace {

// Every physical key a device session forwards, with its Linux input event code.
TEST(LinuxKeyCodes, DeviceKeysMapToTheirLinuxCodes) {
  struct Case {
    SDL_Scancode scancode;
    std::uint32_t code;
  };
  // No fixed offset links the two numberings: SDL orders letters by alphabet, Linux by keyboard
  // row, with Q to P as 16 to 25 and A to L as 30 to 38. Zero follows nine in both.
  const Case cases[] = {
      {SDL_SCANCODE_1, 2},        {SDL_SCANCODE_9, 10},         {SDL_SCANCODE_0, 11},
      {SDL_SCANCODE_Q, 16},       {SDL_SCANCODE_P, 25},         {SDL_SCANCODE_A, 30},
      {SDL_SCANCODE_L, 38},       {SDL_SCANCODE_Z, 44},         {SDL_SCANCODE_M, 50},
      {SDL_SCANCODE_ESCAPE, 1},   {SDL_SCANCODE_BACKSPACE, 14}, {SDL_SCANCODE_TAB, 15},
      {SDL_SCANCODE_RETURN, 28},  {SDL_SCANCODE_LCTRL, 29},     {SDL_SCANCODE_LSHIFT, 42},
      {SDL_SCANCODE_RSHIFT, 54},  {SDL_SCANCODE_LALT, 56},      {SDL_SCANCODE_SPACE, 57},
      {SDL_SCANCODE_RCTRL, 97},   {SDL_SCANCODE_RALT, 100},     {SDL_SCANCODE_UP, 103},
      {SDL_SCANCODE_LEFT, 105},   {SDL_SCANCODE_RIGHT, 106},    {SDL_SCANCODE_DOWN, 108},
      {SDL_SCANCODE_DELETE, 111}, {SDL_SCANCODE_F1, 59},        {SDL_SCANCODE_F12, 88},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(linux_code_from_sdl_scancode(c.scancode), c.code) << static_cast<int>(c.scancode);
  }
}

TEST(LinuxKeyCodes, EveryLetterHasADistinctCode) {
  std::set<std::uint32_t> codes;
  for (int scancode = SDL_SCANCODE_A; scancode <= SDL_SCANCODE_Z; ++scancode) {
    const auto code = linux_code_from_sdl_scancode(scancode);
    ASSERT_TRUE(code) << scancode;
    codes.insert(*code);
  }
  // The set drops duplicates, so 26 entries mean that no two letters share a code.
  EXPECT_EQ(codes.size(), 26u);
}

TEST(LinuxKeyCodes, UnknownAndOutOfRangeScancodesHaveNoCode) {
  EXPECT_EQ(linux_code_from_sdl_scancode(SDL_SCANCODE_UNKNOWN), std::nullopt);
  EXPECT_EQ(linux_code_from_sdl_scancode(-1), std::nullopt);
  // SDL_NUM_SCANCODES is one past the last valid scancode and -1 is below the first, so a table
  // lookup must check both ends. The next scancode is in range but has no mapping.
  EXPECT_EQ(linux_code_from_sdl_scancode(SDL_NUM_SCANCODES), std::nullopt);
  EXPECT_EQ(linux_code_from_sdl_scancode(SDL_SCANCODE_AUDIOPLAY), std::nullopt);
}

}  // namespace
}  // namespace varn_ui::input
