#pragma once
// How the session view's pointer and keys become device input. Pure functions: the view asks,
// then queues what they give through DeviceRelay::send_input.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/ui/fabric/device_input.hpp"
#include "remote/device/physical_key.hpp"

namespace remote::device {

using varn_ui::fabric::DeviceInput;

struct PictureSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PictureSize&, const PictureSize&) = default;
};

// Where the view drew the picture, in logical window pixels, half-open.
struct PictureRect {
  double x0 = 0;
  double y0 = 0;
  double x1 = 0;
  double y1 = 0;
};

// A window position as a position in picture pixels, kept in floating point. Nothing when the
// picture size is unknown, nothing was drawn, or the position is outside the drawn picture.
std::optional<varn_ui::fabric::PointerMove> map_pointer(double px, double py,
                                                        std::optional<PictureSize> picture_size,
                                                        std::optional<PictureRect> drawn_at);

enum class MouseButton { left, right, middle, other };

// For a button on a mapped position: activate before every left press, then the button itself.
std::vector<DeviceInput> button_inputs(MouseButton button, bool pressed);

// The Linux input event code of a key devices accept; nothing for every other key.
std::optional<std::uint32_t> linux_key_code(PhysicalKey key);

// A key with a physical code, while a device session is connected, goes nowhere else.
struct KeyRouting {
  enum class Action { send, leave_fullscreen, drop };
  Action action = Action::drop;
  std::optional<varn_ui::fabric::KeyInput> input;  // only for send
};
KeyRouting route_key(PhysicalKey key, bool pressed, bool view_is_fullscreen);

}  // namespace remote::device
