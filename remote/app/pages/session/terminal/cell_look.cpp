/*
 * Turns a terminal cell's stored colours and attributes into what is drawn. Colours are looked up
 * first, then inverse and faint are applied to the results.
 */
#include "remote/app/pages/session/terminal/cell_look.hpp"

#include <utility>

namespace remote::app::pages::session::terminal {

Color terminal_colour(vt::TerminalColour colour, const TerminalPalette& palette, Color fallback) {
  switch (colour.kind()) {
    case vt::TerminalColour::Kind::default_colour:
      return fallback;
    case vt::TerminalColour::Kind::palette:
      // An index past the palette's table falls through to the cell colour's own RGB value.
      if (colour.palette_index() < palette.indexed.size()) {
        return palette.indexed[colour.palette_index()];
      }
      break;
    case vt::TerminalColour::Kind::rgb:
      break;
  }
  const vt::RgbColour rgb = colour.rgb_value();
  // Packs the channels as 0xRRGGBB: 255, 128, 0 becomes 0xFF8000.
  return Color::from_rgb(std::uint32_t{rgb.red} << 16 | std::uint32_t{rgb.green} << 8 | rgb.blue);
}

CellLook look_of(const vt::TerminalCell& cell, const TerminalPalette& palette, bool reverse_video) {
  Color default_foreground = palette.foreground;
  Color default_background = palette.background;
  // Swapped before the lookup, so colours that the cell sets itself are unaffected; the cell's own
  // inverse below swaps whatever was found.
  if (reverse_video) {
    std::swap(default_foreground, default_background);
  }
  CellLook look;
  look.foreground = terminal_colour(cell.colour, palette, default_foreground);
  look.background = terminal_colour(cell.background, palette, default_background);
  if (cell.reverse) {
    std::swap(look.foreground, look.background);
  }
  // Must follow the inverse, so it blends towards the background actually shown: 0.8 over 0.2
  // gives 0.5.
  if (cell.dim) {
    // Halfway to the background, opaque, so that faint text over a coloured cell stays legible.
    const Color& to = look.background;
    look.foreground = Color{(look.foreground.r + to.r) / 2, (look.foreground.g + to.g) / 2,
                            (look.foreground.b + to.b) / 2, 1.0};
  }
  look.bold = cell.bold;
  look.italic = cell.italic;
  look.underline = cell.underline;
  look.strikethrough = cell.strikethrough;
  look.invisible = cell.invisible;
  return look;
}

}  // namespace remote::app::pages::session::terminal
