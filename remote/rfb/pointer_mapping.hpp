#pragma once
// Pointer input as the session view produces it: window positions mapped onto framebuffer
// pixels through the rectangle the desktop was last drawn in, and the one button-mask byte.
#include <cstdint>
#include <optional>

#include "remote/rfb/vnc_input.hpp"
#include "remote/rfb/vnc_session.hpp"

namespace remote::rfb {

// Where the desktop was last drawn, in logical window coordinates; half-open.
struct DesktopRect {
  double x0 = 0;
  double y0 = 0;
  double x1 = 0;
  double y1 = 0;
};

struct FramebufferPoint {
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  friend bool operator==(const FramebufferPoint&, const FramebufferPoint&) = default;
};

// Nothing outside the rectangle (the right and bottom edges are outside), for an empty
// rectangle, or while the framebuffer size is unknown or zero.
std::optional<FramebufferPoint> map_pointer(const DesktopRect& rect, double px, double py,
                                            std::optional<FramebufferSize> framebuffer);

enum class MouseButton { left, middle, right, other };

// 1 left, 2 middle, 4 right; other buttons have no bit.
std::uint8_t button_bit(MouseButton button);

// The view's pointer state: the last logical position and the button mask, which is reset for
// every new connection. Each call answers the event to send, if any.
class PointerTracker {
 public:
  std::optional<PointerInput> move_to(double px, double py, const DesktopRect& rect,
                                      std::optional<FramebufferSize> framebuffer);
  // Handled only while the last position maps: a press sets the button's bit, a release
  // clears it.
  std::optional<PointerInput> press_or_release(MouseButton button, bool pressed, const DesktopRect& rect,
                                               std::optional<FramebufferSize> framebuffer);
  void reset() { *this = PointerTracker(); }

  std::uint8_t button_mask() const { return mask_; }

 private:
  std::optional<std::pair<double, double>> position_;
  std::uint8_t mask_ = 0;
};

}  // namespace remote::rfb
