#pragma once
// What the terminal view keeps between frames (never part of AppState): the resize that waits
// for the area to settle.
#include "remote/app/pages/session/terminal/resize_follower.hpp"

namespace remote::app::pages::session::terminal {

struct TerminalViewState {
  ResizeFollower resize;
};

}  // namespace remote::app::pages::session::terminal
