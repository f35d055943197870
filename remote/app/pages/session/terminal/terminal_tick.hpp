#pragma once
// The terminal view's part of each tick, before layout: the grid follows the window.
#include <chrono>

namespace remote::app::pages {
struct View;
}

namespace remote::app::pages::session::terminal {

// Sizes the grid to the area the state lays out for it. With an SSH session running the new
// size is asked for once the area has kept it for a moment; with none, at once, so a session
// started next opens its pseudo-terminal at the right size.
void follow_terminal_area(const View& app, std::chrono::steady_clock::time_point now);

// True while a resize waits for the area to settle: frames must keep coming until it is sent.
bool resize_waiting(const View& app);

}  // namespace remote::app::pages::session::terminal
