#pragma once
// What the session page keeps between frames besides session_view_state.hpp: the rectangles of
// the last painted frame (the accessibility bounds come from them) and the VNC pointer state.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/ui/scene/geometry.hpp"
#include "remote/app/pages/session/session_layout.hpp"
#include "remote/rfb/pointer_mapping.hpp"

namespace remote::app::pages::session {

struct PaintedControls {
  std::vector<CardButtonSlot> card_buttons;
  std::optional<Rect> toolbar_disconnect;
  std::optional<Rect> scale;
  std::optional<Rect> fullscreen;
  std::optional<Rect> surface;

  // The control with target Disconnect: the toolbar's, or the card's "Back to list".
  std::optional<Rect> disconnect() const;
  std::optional<Rect> card_button(CardButton button) const;
};

struct SessionPageState {
  PaintedControls painted;
  // The button mask and last position sent to a VNC desktop, and the session they belong to:
  // a new session starts with no buttons held.
  rfb::PointerTracker vnc_pointer;
  std::uint64_t vnc_pointer_generation = 0;
};

}  // namespace remote::app::pages::session
