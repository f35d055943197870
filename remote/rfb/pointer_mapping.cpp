/*
 * Maps window positions to framebuffer pixels and builds pointer events from them. PointerTracker
 * remembers the last position and the button mask: moves update the position, and presses and
 * releases reuse it, so a move must come first.
 */
#include "remote/rfb/pointer_mapping.hpp"

#include <algorithm>
#include <cmath>

namespace remote::rfb {

namespace {

std::uint16_t scale_axis(double position, double low, double high, std::uint16_t size) {
  // Drawn from 100 to 500 on a 1920-pixel side, position 300 gives 200 / 400 * 1920 = 960.
  // map_pointer has already ruled out a zero size and an empty rectangle, which would break the
  // division and the clamp.
  const double scaled = (position - low) / (high - low) * size;
  return static_cast<std::uint16_t>(std::trunc(std::clamp(scaled, 0.0, double(size - 1))));
}

}  // namespace

std::optional<FramebufferPoint> map_pointer(const Rect& drawn_at, double px, double py,
                                            std::optional<FramebufferSize> framebuffer) {
  if (!framebuffer || framebuffer->width == 0 || framebuffer->height == 0) {
    return std::nullopt;
  }
  if (drawn_at.is_empty() || !drawn_at.contains({px, py})) {
    return std::nullopt;
  }
  return FramebufferPoint{scale_axis(px, drawn_at.x0, drawn_at.x1, framebuffer->width),
                          scale_axis(py, drawn_at.y0, drawn_at.y1, framebuffer->height)};
}

std::uint8_t button_bit(PointerButton button) {
  switch (button) {
    case PointerButton::Primary:
      return 1;
    case PointerButton::Middle:
      return 2;
    case PointerButton::Secondary:
      return 4;
    case PointerButton::Other:
      return 0;
  }
  return 0;
}

std::optional<PointerInput> PointerTracker::move_to(double px, double py, const Rect& drawn_at,
                                                    std::optional<FramebufferSize> framebuffer) {
  // Compares window positions, not framebuffer pixels, so two different positions inside one pixel
  // still produce two events.
  if (position_ && position_->first == px && position_->second == py) {
    return std::nullopt;
  }
  // Stored before mapping, so a move off the desktop is remembered too and a press there sends
  // nothing.
  position_ = {px, py};
  const auto point = map_pointer(drawn_at, px, py, framebuffer);
  if (!point) {
    return std::nullopt;
  }
  return PointerInput{mask_, point->x, point->y};
}

std::optional<PointerInput> PointerTracker::press_or_release(PointerButton button, bool pressed,
                                                             const Rect& drawn_at,
                                                             std::optional<FramebufferSize> framebuffer) {
  if (!position_) {
    return std::nullopt;
  }
  const auto point = map_pointer(drawn_at, position_->first, position_->second, framebuffer);
  if (!point) {
    return std::nullopt;
  }
  const std::uint8_t bit = button_bit(button);
  // Other buttons keep their bits: pressing secondary while primary is held gives 1 | 4 = 5, and
  // releasing primary then leaves 4. A button without a bit leaves the mask alone but still yields
  // an event.
  mask_ = pressed ? static_cast<std::uint8_t>(mask_ | bit) : static_cast<std::uint8_t>(mask_ & ~bit);
  return PointerInput{mask_, point->x, point->y};
}

}  // namespace remote::rfb
