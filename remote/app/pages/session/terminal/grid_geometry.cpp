/*
 * Turns the session page's layout into a terminal size: terminal_area cuts the live rectangle out
 * of the content area, and grid_for_area divides such a rectangle into whole cells, each axis
 * through whole_cells.
 */
#include "remote/app/pages/session/terminal/grid_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/ui/widget/nav_split.hpp"
#include "remote/app/pages/session/session_layout.hpp"
#include "remote/app/pages/shell/shell_layout.hpp"

namespace remote::app::pages::session::terminal {

namespace {

std::uint16_t whole_cells(double room, double pitch, std::size_t minimum) {
  // A hair under a whole cell still counts as one: 8.4 * 10 is 83.99999... in binary.
  const double cells = std::floor(std::max(room, 0.0) / pitch + 1e-9);
  // The upper bound is needed as much as the minimum, since converting a double beyond the target
  // type's range is undefined. Room made negative by the insets counts as 0 cells and comes out as
  // the minimum.
  const double most = std::numeric_limits<std::uint16_t>::max();
  return static_cast<std::uint16_t>(std::clamp(cells, static_cast<double>(minimum), most));
}

}  // namespace

ssh::PtySize grid_for_area(const varn_ui::scene::Rect& live, double inset, CellPitch pitch) {
  return {whole_cells(live.width() - 2 * inset, pitch.width, kMinColumns),
          whole_cells(live.height() - 2 * inset, pitch.height, kMinRows)};
}

varn_ui::scene::Rect terminal_area(const AppState& state) {
  const NavigationState& navigation = state.navigation;
  const bool fullscreen = std::holds_alternative<page::Session>(state.page) && state.session_display.fullscreen;
  varn_ui::scene::Rect area = navigation.content_rect;
  area.x0 = shell::content_left(navigation, varn_ui::widget::nav_split::FlapState::reveal(navigation.position),
                                fullscreen);
  if (!fullscreen) {
    // Content shorter than the toolbar leaves an area of zero height, not one with y0 below y1.
    area.y0 = std::min(area.y0 + kToolbarHeight, area.y1);
  }
  return area;
}

}  // namespace remote::app::pages::session::terminal
