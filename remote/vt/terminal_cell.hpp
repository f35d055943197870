#pragma once
// One character cell of the terminal grid. Every character takes exactly one cell, whatever
// its display width.
#include "remote/vt/terminal_colour.hpp"

namespace remote::vt {

struct TerminalCell {
  char32_t character = U' ';
  TerminalColour colour;
  bool bold = false;

  friend constexpr bool operator==(const TerminalCell&, const TerminalCell&) = default;
};

// Default colour, a space, not bold: what erasing and scrolling leave behind.
inline constexpr TerminalCell blank_cell{};

}  // namespace remote::vt
