#pragma once
// What the terminal view keeps between frames (never part of AppState): the resize that waits
// for the area to settle, the scrollback view, and where the last frame put the grid and the
// "new output" chip. The view state belongs to one session: a new session starts it afresh.
#include <chrono>
#include <cstdint>
#include <string>
#include <optional>

#include "platform/ui/scene/geometry.hpp"
#include "remote/ssh/ssh_input.hpp"
#include "remote/app/pages/session/terminal/mouse_report.hpp"
#include "remote/app/pages/session/terminal/paste.hpp"
#include "remote/app/pages/session/terminal/resize_follower.hpp"
#include "remote/app/pages/session/terminal/scroll_view.hpp"
#include "remote/app/pages/session/terminal/selection.hpp"

namespace remote::app::pages::session::terminal {

struct TerminalViewState {
  ResizeFollower resize;
  std::uint64_t session = 0;  // the session key the rest belongs to
  ScrollView scroll;
  std::optional<varn_ui::scene::Rect> grid;  // the cells' area as last painted
  std::optional<varn_ui::scene::Rect> new_output_chip;
  std::optional<Selection> selection;
  std::string selection_text;  // what the selection covered when last looked at
  bool dragging = false;       // the primary button went down on the grid and is still down
  struct Click {
    CellPosition at;
    std::chrono::steady_clock::time_point when;
    int count = 0;  // 1, 2 (word) or 3 (line)
  };
  std::optional<Click> last_click;
  PasteQueue paste{ssh::kMaxInputBytes};
  // Mouse reporting: the button the remote was told is down, and the cell it heard of last.
  std::optional<MouseButton> reported_button;
  std::optional<std::pair<std::size_t, std::size_t>> reported_cell;  // row, column

  // Forgets what belonged to another session.
  void belong_to(std::uint64_t key) {
    if (key != session) {
      session = key;
      scroll = {};
      grid.reset();
      new_output_chip.reset();
      selection.reset();
      selection_text.clear();
      dragging = false;
      last_click.reset();
      paste.clear();
      reported_button.reset();
      reported_cell.reset();
    }
  }
};

}  // namespace remote::app::pages::session::terminal
