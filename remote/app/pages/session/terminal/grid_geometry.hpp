#pragma once
// Where the terminal's grid goes and how many cells it has: the area below the session toolbar
// (the whole content in fullscreen), less the inset on every side, cut into whole cells.
#include <cstddef>

#include "platform/ui/scene/geometry.hpp"
#include "remote/app/app_state.hpp"
#include "remote/ssh/ssh_input.hpp"

namespace remote::app::pages::session::terminal {

inline constexpr std::size_t kMinColumns = 20;
inline constexpr std::size_t kMinRows = 5;

// One cell's box in logical pixels.
struct CellPitch {
  double width = 8.4;
  double height = 21;
};

// The whole cells that fit `live` inside the inset, never fewer than 20 x 5 (a smaller area
// cuts the grid off rather than giving programs a terminal they cannot draw in).
ssh::PtySize grid_for_area(const varn_ui::scene::Rect& live, double inset, CellPitch pitch = {});

// The session page's live area as the state lays it out: the content rectangle right of the
// rail (or all of it in a fullscreen session), below the toolbar unless fullscreen.
varn_ui::scene::Rect terminal_area(const AppState& state);

}  // namespace remote::app::pages::session::terminal
