#pragma once
// What the session page keeps between frames besides session_view_state.hpp: the rectangles of
// the last painted frame (the accessibility bounds come from them) and the VNC pointer state.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/ui/scene/geometry.hpp"
#include "remote/app/pages/session/prompt/prompt_answers.hpp"
#include "remote/app/pages/session/session_layout.hpp"
#include "remote/app/pages/session/terminal/terminal_view_state.hpp"
#include "remote/rfb/pointer_mapping.hpp"

namespace remote::app::pages::session {

// The live surface as painted in the last frame; the page's buttons are registered controls
// (pages/painted_controls.hpp).
struct PaintedControls {
  std::optional<Rect> surface;
};

struct SessionPageState {
  PaintedControls painted;
  // The button mask and last position sent to a VNC desktop, and the session they belong to:
  // a new session starts with no buttons held.
  rfb::PointerTracker vnc_pointer;
  std::uint64_t vnc_pointer_generation = 0;
  // What is being typed into the login question's card of the active session.
  PromptAnswers prompt_answers;
  terminal::TerminalViewState terminal;
};

}  // namespace remote::app::pages::session
