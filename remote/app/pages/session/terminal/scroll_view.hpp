#pragma once
// Scrolling back through the main screen's scrollback: how far the view is moved, how it
// stays on the same lines while output arrives, the thin position indicator, and what the
// wheel does on each screen.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/ui/scene/geometry.hpp"
#include "remote/vt/terminal_modes.hpp"

namespace remote::app::pages::session::terminal {

struct ScrollView {
  std::size_t offset = 0;  // lines of scrollback shown above the screen; 0 follows the output
  bool new_output = false;  // something changed while scrolled back: the chip shows
  // What the view saw when it last followed the screen.
  std::size_t seen_scrollback = 0;
  std::uint64_t seen_change = 0;

  // Moves the view `lines` further back (negative: towards the bottom), within [0, most].
  void scroll_by(std::ptrdiff_t lines, std::size_t most);
  void to_bottom() { scroll_by(-static_cast<std::ptrdiff_t>(offset), 0); }

  // After output: lines that scrolled into the scrollback push the view further back, so it keeps
  // showing the same lines; any change while scrolled back raises the chip.
  void follow(std::size_t scrollback_size, std::uint64_t change_count, std::size_t most);
};

// The thumb along the right edge of `live`, sized and placed as the view is within the whole
// scrollback and screen; none at the bottom.
std::optional<varn_ui::scene::Rect> scroll_indicator(const varn_ui::scene::Rect& live, std::size_t rows,
                                                     std::size_t scrollback, std::size_t offset);

// What the wheel does: scroll the view, or (on the alternate screen with alternate scroll on
// and no mouse reporting) send arrow keys, or nothing.
enum class WheelUse : std::uint8_t { scroll, arrow_keys, nothing };
WheelUse wheel_use(const vt::TerminalModes& modes);

inline constexpr int kWheelLines = 3;  // lines per notch

}  // namespace remote::app::pages::session::terminal
