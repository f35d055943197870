#pragma once
// The live terminal: the grid drawn on a fixed pitch in runs of equal style, the cursor block,
// and the screen's text for assistive tools.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/tokens/terminal_palette.hpp"
#include "remote/app/paint_context.hpp"
#include "remote/vt/terminal_screen.hpp"

namespace remote::app::pages::session {

inline constexpr double kCellWidth = 8.4;
inline constexpr double kCellHeight = 21;
inline constexpr double kGridInset = 16;
inline constexpr double kTerminalTextSize = 14;

// Consecutive cells of one row that share colour and bold. Runs of blanks only are left out:
// cell backgrounds are not drawn, so they would paint nothing.
struct TerminalRun {
  std::size_t row = 0;
  std::size_t column = 0;
  std::string text;  // UTF-8, trailing spaces trimmed
  vt::TerminalColour colour;
  bool bold = false;
};

std::vector<TerminalRun> terminal_runs(const vt::TerminalScreen& screen);

// Default cells take the palette's foreground; an index past 15 takes colour 15.
varn_ui::tokens::Color terminal_text_colour(const varn_ui::tokens::terminal_palette::TerminalPalette& palette,
                                            std::optional<std::uint8_t> index);

// Every row, trailing spaces trimmed, joined by "\n".
std::string screen_text(const vt::TerminalScreen& screen);

void paint_terminal(const PaintContext& context, const varn_ui::scene::Rect& live, const vt::TerminalScreen& screen);

}  // namespace remote::app::pages::session
