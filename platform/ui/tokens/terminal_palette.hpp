#pragma once
// The terminal's colours: default foreground and background and the 16 indexed colours
// (0-7 normal, 8-15 bright), in the xterm order.
#include <array>
#include <cstddef>

#include "platform/ui/tokens/color.hpp"

namespace varn_ui::tokens::terminal_palette {

struct TerminalPalette {
  Color foreground;
  Color background;
  std::array<Color, 16> indexed;

  static TerminalPalette dark();

  // Indexes above 15 fall back to colour 15, so a 256-colour index never reads past the table.
  Color color(std::size_t index) const;
};

}  // namespace varn_ui::tokens::terminal_palette
