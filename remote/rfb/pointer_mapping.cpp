#include "remote/rfb/pointer_mapping.hpp"

#include <algorithm>
#include <cmath>

namespace remote::rfb {

namespace {

std::uint16_t scale_axis(double position, double low, double high, std::uint16_t size) {
  const double scaled = (position - low) / (high - low) * size;
  return static_cast<std::uint16_t>(std::trunc(std::clamp(scaled, 0.0, double(size - 1))));
}

}  // namespace

std::optional<FramebufferPoint> map_pointer(const DesktopRect& rect, double px, double py,
                                            std::optional<FramebufferSize> framebuffer) {
  if (!framebuffer || framebuffer->width == 0 || framebuffer->height == 0) {
    return std::nullopt;
  }
  if (!(rect.x1 > rect.x0 && rect.y1 > rect.y0)) {
    return std::nullopt;
  }
  if (!(px >= rect.x0 && px < rect.x1 && py >= rect.y0 && py < rect.y1)) {
    return std::nullopt;
  }
  return FramebufferPoint{scale_axis(px, rect.x0, rect.x1, framebuffer->width),
                          scale_axis(py, rect.y0, rect.y1, framebuffer->height)};
}

std::uint8_t button_bit(MouseButton button) {
  switch (button) {
    case MouseButton::left:
      return 1;
    case MouseButton::middle:
      return 2;
    case MouseButton::right:
      return 4;
    case MouseButton::other:
      return 0;
  }
  return 0;
}

std::optional<PointerInput> PointerTracker::move_to(double px, double py, const DesktopRect& rect,
                                                    std::optional<FramebufferSize> framebuffer) {
  if (position_ && position_->first == px && position_->second == py) {
    return std::nullopt;
  }
  position_ = {px, py};
  const auto point = map_pointer(rect, px, py, framebuffer);
  if (!point) {
    return std::nullopt;
  }
  return PointerInput{mask_, point->x, point->y};
}

std::optional<PointerInput> PointerTracker::press_or_release(MouseButton button, bool pressed,
                                                             const DesktopRect& rect,
                                                             std::optional<FramebufferSize> framebuffer) {
  if (!position_) {
    return std::nullopt;
  }
  const auto point = map_pointer(rect, position_->first, position_->second, framebuffer);
  if (!point) {
    return std::nullopt;
  }
  const std::uint8_t bit = button_bit(button);
  mask_ = pressed ? static_cast<std::uint8_t>(mask_ | bit) : static_cast<std::uint8_t>(mask_ & ~bit);
  return PointerInput{mask_, point->x, point->y};
}

}  // namespace remote::rfb
