#pragma once
// Pointer input as the session view produces it: window positions mapped onto framebuffer
// pixels through the rectangle the desktop was last drawn in, and the one button-mask byte.
#include <cstdint>
#include <optional>

#include "platform/ui/input/event.hpp"
#include "platform/ui/scene/geometry.hpp"
#include "remote/rfb/vnc_input.hpp"
#include "remote/rfb/vnc_session.hpp"

namespace remote::rfb {

using varn_ui::input::PointerButton;
using varn_ui::scene::Rect;

struct FramebufferPoint {
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  friend bool operator==(const FramebufferPoint&, const FramebufferPoint&) = default;
};

// `drawn_at` is where the desktop was last drawn, in logical window pixels. Nothing outside it
// (the right and bottom edges are outside), for an empty rectangle, or while the framebuffer
// size is unknown or zero.
std::optional<FramebufferPoint> map_pointer(const Rect& drawn_at, double px, double py,
                                            std::optional<FramebufferSize> framebuffer);

// 1 primary (left), 2 middle, 4 secondary (right); other buttons have no bit.
std::uint8_t button_bit(PointerButton button);

// The view's pointer state: the last logical position and the button mask, which is reset for
// every new connection. Each call answers the event to send, if any.
class PointerTracker {
 public:
  std::optional<PointerInput> move_to(double px, double py, const Rect& drawn_at,
                                      std::optional<FramebufferSize> framebuffer);
  // Handled only while the last position maps: a press sets the button's bit, a release
  // clears it.
  std::optional<PointerInput> press_or_release(PointerButton button, bool pressed, const Rect& drawn_at,
                                               std::optional<FramebufferSize> framebuffer);
  void reset() { *this = PointerTracker(); }

  std::uint8_t button_mask() const { return mask_; }

 private:
  std::optional<std::pair<double, double>> position_;
  std::uint8_t mask_ = 0;
};

}  // namespace remote::rfb
