#pragma once
// What the terminal view keeps between frames (never part of AppState): the resize that waits
// for the area to settle, the scrollback view, and where the last frame put the grid and the
// "new output" chip. The view state belongs to one session: a new session starts it afresh.
#include <cstdint>
#include <optional>

#include "platform/ui/scene/geometry.hpp"
#include "remote/app/pages/session/terminal/resize_follower.hpp"
#include "remote/app/pages/session/terminal/scroll_view.hpp"

namespace remote::app::pages::session::terminal {

struct TerminalViewState {
  ResizeFollower resize;
  std::uint64_t session = 0;  // the session key the rest belongs to
  ScrollView scroll;
  std::optional<varn_ui::scene::Rect> grid;  // the cells' area as last painted
  std::optional<varn_ui::scene::Rect> new_output_chip;

  // Forgets what belonged to another session.
  void belong_to(std::uint64_t key) {
    if (key != session) {
      session = key;
      scroll = {};
      grid.reset();
      new_output_chip.reset();
    }
  }
};

}  // namespace remote::app::pages::session::terminal
