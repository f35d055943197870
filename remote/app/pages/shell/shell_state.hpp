#pragma once
// What the shell keeps between frames: the chrome's rectangles as painted in the last frame,
// which the accessibility tree reports as bounds. The navigation rail's own state lives in
// navigation_state.hpp.
#include <array>
#include <optional>

#include "platform/ui/scene/geometry.hpp"

namespace remote::app::pages::shell {

struct ShellState {
  std::array<std::optional<varn_ui::scene::Rect>, 2> rail_items;  // Connections, Add connection
  std::optional<varn_ui::scene::Rect> nav_button;
  std::optional<varn_ui::scene::Rect> notice;  // the notice card, while one is shown
};

}  // namespace remote::app::pages::shell
