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
#include "remote/app/pages/session/terminal/terminal_picture.hpp"
#include "remote/vt/terminal_screen.hpp"

namespace remote::app::pages::session {

inline constexpr double kCellWidth = 8.4;
inline constexpr double kCellHeight = 21;
inline constexpr double kGridInset = 16;
inline constexpr double kTerminalTextSize = 14;
inline constexpr double kMinTerminalTextSize = 8;
inline constexpr double kMaxTerminalTextSize = 32;

// The cell box and text size at a zoom: everything scales with the text size from the 14 pt pitch.
struct TerminalMetrics {
  double text_size = kTerminalTextSize;
  double scale() const { return text_size / kTerminalTextSize; }
  double cell_width() const { return kCellWidth * scale(); }
  double cell_height() const { return kCellHeight * scale(); }
};

// Consecutive cells of one row that look the same (colour, bold, italic). Runs of blanks only
// are left out: they would paint nothing over the backgrounds.
using TerminalRun = terminal::TextSpan;

std::vector<TerminalRun> terminal_runs(const vt::TerminalScreen& screen);

// Default cells take the palette's foreground; an index past 15 takes colour 15.
varn_ui::tokens::Color terminal_text_colour(const varn_ui::tokens::terminal_palette::TerminalPalette& palette,
                                            std::optional<std::uint8_t> index);

// Every row, trailing spaces trimmed, joined by "\n".
std::string screen_text(const vt::TerminalScreen& screen);

// How the view shows the screen besides the screen itself: how far it is scrolled back, and
// which cells are selected.
struct TerminalViewing {
  std::size_t scroll_offset = 0;
  terminal::SelectedCell selected;
  TerminalMetrics metrics;
};

// The cursor's rectangle for its shape (DECSCUSR) at the cursor's cell; none while it is
// hidden (DECTCEM) or scrolled out of view.
std::optional<varn_ui::scene::Rect> cursor_rect(const vt::TerminalScreen& screen, varn_ui::scene::Point grid,
                                                std::size_t scroll_offset, TerminalMetrics metrics = {});

void paint_terminal(const PaintContext& context, const varn_ui::scene::Rect& live, const vt::TerminalScreen& screen,
                    const TerminalViewing& viewing = {});

}  // namespace remote::app::pages::session
