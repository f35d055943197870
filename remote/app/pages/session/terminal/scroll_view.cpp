/*
 * Keeps a scrolled-back view on its lines as output arrives, places the position thumb and picks
 * the wheel's use. Reaching offset 0, through scroll_by or follow, also clears new_output.
 */
#include "remote/app/pages/session/terminal/scroll_view.hpp"

#include <algorithm>

namespace remote::app::pages::session::terminal {

void ScrollView::scroll_by(std::ptrdiff_t lines, std::size_t most) {
  const std::ptrdiff_t moved = static_cast<std::ptrdiff_t>(offset) + lines;
  offset = static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(moved, 0, static_cast<std::ptrdiff_t>(most)));
  if (offset == 0) {
    new_output = false;
  }
}

void ScrollView::follow(std::size_t scrollback_size, std::uint64_t change_count, std::size_t most) {
  if (offset > 0) {
    // At offset 10, scrollback growing from 100 to 103 gives offset 13. The test also keeps the
    // unsigned difference from wrapping when the scrollback shrank.
    if (scrollback_size > seen_scrollback) {
      offset += scrollback_size - seen_scrollback;
    }
    if (change_count != seen_change) {
      new_output = true;
    }
  }
  offset = std::min(offset, most);
  if (offset == 0) {
    new_output = false;
  }
  // Recorded at the bottom too, so a later scroll back counts only growth from then on.
  seen_scrollback = scrollback_size;
  seen_change = change_count;
}

std::optional<varn_ui::scene::Rect> scroll_indicator(const varn_ui::scene::Rect& live, std::size_t rows,
                                                     std::size_t scrollback, std::size_t offset) {
  if (offset == 0 || rows == 0) {
    return std::nullopt;
  }
  constexpr double kWidth = 4;
  constexpr double kMargin = 3;
  constexpr double kShortest = 16;
  const double track = live.height() - 2 * kMargin;
  const double total = static_cast<double>(scrollback + rows);
  const double length = std::max(track * static_cast<double>(rows) / total, std::min(kShortest, track));
  // The view's top line, counted from the oldest line kept.
  const double first = static_cast<double>(scrollback - std::min(offset, scrollback));
  // With a track of 400, 25 rows and 75 lines of scrollback, the thumb is 100 long; offset 25 puts
  // it 300 * 50 / 75 = 200 down the track.
  const double top = live.y0 + kMargin + (track - length) * first / std::max(static_cast<double>(scrollback), 1.0);
  return varn_ui::scene::Rect{live.x1 - kMargin - kWidth, top, live.x1 - kMargin, top + length};
}

WheelUse wheel_use(const vt::TerminalModes& modes) {
  if (!modes.alternate_screen) {
    return WheelUse::scroll;
  }
  if (modes.mouse_tracking == vt::MouseTracking::off && modes.alternate_scroll) {
    return WheelUse::arrow_keys;
  }
  return WheelUse::nothing;
}

}  // namespace remote::app::pages::session::terminal
