#pragma once
// The SGR codes that set the foreground or background to one of the 16 palette colours or back
// to the default: the bulk of what coloured output sends, so the screen applies them both in
// its full reading of SGR and in its shortcut for a lone code.
#include <cstdint>

#include "remote/vt/terminal_colour.hpp"

namespace remote::vt {

// 30-37 and 90-97 set the foreground, 40-47 and 100-107 the background, 39 and 49 reset them;
// false, changing nothing, for every other code.
constexpr bool apply_sgr_colour_code(std::uint16_t code, std::uint32_t& foreground, std::uint32_t& background) {
  const auto palette = [](unsigned index) { return TerminalColour::palette(static_cast<std::uint8_t>(index)).code(); };
  if (code - 30u <= 7u) {
    foreground = palette(code - 30u);
  } else if (code - 40u <= 7u) {
    background = palette(code - 40u);
  } else if (code - 90u <= 7u) {
    foreground = palette(code - 90u + 8u);
  } else if (code - 100u <= 7u) {
    background = palette(code - 100u + 8u);
  } else if (code == 39) {
    foreground = 0;
  } else if (code == 49) {
    background = 0;
  } else {
    return false;
  }
  return true;
}

}  // namespace remote::vt
