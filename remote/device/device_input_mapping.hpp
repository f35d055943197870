#pragma once
// How the session view's pointer and keys become device input. Pure functions: the view asks,
// then queues what they give through DeviceRelay::send_input.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/ui/fabric/device_input.hpp"
#include "platform/ui/input/event.hpp"
#include "platform/ui/scene/geometry.hpp"

namespace remote::device {

using varn_ui::fabric::DeviceInput;
using varn_ui::input::PointerButton;
using varn_ui::scene::Rect;

struct PictureSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PictureSize&, const PictureSize&) = default;
};

// A window position as a position in picture pixels, kept in floating point. `drawn_at` is
// where the view drew the picture, in logical window pixels. Nothing when the picture size is
// unknown, nothing was drawn, or the position is outside the drawn picture.
std::optional<varn_ui::fabric::PointerMove> map_pointer(double px, double py,
                                                        std::optional<PictureSize> picture_size,
                                                        std::optional<Rect> drawn_at);

// For a button on a mapped position: activate before every primary (left) press, then the
// button itself; nothing for buttons other than primary, secondary and middle.
std::vector<DeviceInput> button_inputs(PointerButton button, bool pressed);

// Whether devices accept the key with this Linux input event code; every other key is dropped.
bool is_device_key(std::uint32_t linux_code);

// A key with a physical code, while a device session is connected, goes nowhere else.
struct KeyRouting {
  enum class Action { send, leave_fullscreen, drop };
  Action action = Action::drop;
  std::optional<varn_ui::fabric::KeyInput> input;  // only for send
};
KeyRouting route_key(std::uint32_t linux_code, bool pressed, bool view_is_fullscreen);

}  // namespace remote::device
