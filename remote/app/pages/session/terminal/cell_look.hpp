#pragma once
// How one cell looks on the dark palette: its colours after 256-colour and RGB lookup, inverse,
// faint and the screen's reverse video, and which of its attributes are drawn.
#include "platform/ui/tokens/terminal_palette.hpp"
#include "remote/vt/terminal_cell.hpp"

namespace remote::app::pages::session::terminal {

using varn_ui::tokens::Color;
using varn_ui::tokens::terminal_palette::TerminalPalette;

struct CellLook {
  Color foreground;
  Color background;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikethrough = false;
  bool invisible = false;  // the background shows, the character does not

  friend bool operator==(const CellLook&, const CellLook&) = default;
};

// The palette's own 16 colours for indexes 0-15, xterm's cube and grey ramp past them, and RGB as
// sent; `fallback` for the default colour.
Color terminal_colour(vt::TerminalColour colour, const TerminalPalette& palette, Color fallback);

// `reverse_video`: the screen's DECSCNM, which swaps the default colours.
CellLook look_of(const vt::TerminalCell& cell, const TerminalPalette& palette, bool reverse_video);

}  // namespace remote::app::pages::session::terminal
