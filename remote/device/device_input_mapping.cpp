/*
 * Converts pointer positions, buttons and keys into device input through separate functions that
 * keep no state between calls. Input with no device counterpart comes back as an empty optional,
 * an empty list or a drop action, not as an error. button_inputs knows nothing of positions, so
 * the caller has to check with map_pointer that the pointer is on the picture.
 */
#include "remote/device/device_input_mapping.hpp"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <array>

namespace remote::device {
namespace {

using varn_ui::fabric::Activate;
using varn_ui::fabric::ButtonInput;
using varn_ui::fabric::KeyInput;

// Every key a device accepts, as the physical keys are laid out; anything else is dropped.
// clang-format off
constexpr std::array<std::uint32_t, 51> device_keys{
    KEY_1, KEY_2, KEY_3, KEY_4, KEY_5, KEY_6, KEY_7, KEY_8, KEY_9, KEY_0,
    KEY_Q, KEY_W, KEY_E, KEY_R, KEY_T, KEY_Y, KEY_U, KEY_I, KEY_O, KEY_P,
    KEY_A, KEY_S, KEY_D, KEY_F, KEY_G, KEY_H, KEY_J, KEY_K, KEY_L,
    KEY_Z, KEY_X, KEY_C, KEY_V, KEY_B, KEY_N, KEY_M,
    KEY_ESC, KEY_BACKSPACE, KEY_TAB, KEY_ENTER,
    KEY_LEFTCTRL, KEY_LEFTSHIFT, KEY_RIGHTSHIFT, KEY_LEFTALT, KEY_SPACE,
    KEY_RIGHTCTRL, KEY_RIGHTALT,
    KEY_UP, KEY_LEFT, KEY_RIGHT, KEY_DOWN,
};
// clang-format on

constexpr std::optional<std::uint32_t> button_code(PointerButton button) {
  switch (button) {
    case PointerButton::Primary:
      return varn_ui::fabric::left_button_code;
    case PointerButton::Secondary:
      return varn_ui::fabric::right_button_code;
    case PointerButton::Middle:
      return varn_ui::fabric::middle_button_code;
    case PointerButton::Other:
      break;
  }
  return std::nullopt;
}

// Relies on map_pointer having refused empty rectangles and zero sizes: extent - 1 is unsigned and
// would wrap for 0.
double picture_coordinate(double p, double p0, double p1, std::uint32_t extent) {
  // With the picture drawn from x = 100 to 500 and 1920 pixels wide, 300 gives 960. Near the far
  // edge 499.9 gives 1919.52, which the clamp brings back to 1919, the last pixel.
  const double scaled = (p - p0) / (p1 - p0) * extent;
  return std::clamp(scaled, 0.0, static_cast<double>(extent - 1));
}

}  // namespace

std::optional<varn_ui::fabric::PointerMove> map_pointer(double px, double py,
                                                        std::optional<PictureSize> picture_size,
                                                        std::optional<Rect> drawn_at) {
  if (!picture_size || !drawn_at || picture_size->width == 0 || picture_size->height == 0) {
    return std::nullopt;
  }
  const Rect& rect = *drawn_at;
  if (rect.is_empty() || !rect.contains({px, py})) {
    return std::nullopt;
  }
  return varn_ui::fabric::PointerMove{picture_coordinate(px, rect.x0, rect.x1, picture_size->width),
                                      picture_coordinate(py, rect.y0, rect.y1, picture_size->height)};
}

std::vector<DeviceInput> button_inputs(PointerButton button, bool pressed) {
  const auto code = button_code(button);
  if (!code) {
    return {};
  }
  std::vector<DeviceInput> inputs;
  // Only the press activates, so a primary press yields two inputs and its release one.
  if (button == PointerButton::Primary && pressed) {
    inputs.emplace_back(Activate{});
  }
  inputs.emplace_back(ButtonInput{pressed, *code});
  return inputs;
}

bool is_device_key(std::uint32_t linux_code) { return std::ranges::find(device_keys, linux_code) != device_keys.end(); }

KeyRouting route_key(std::uint32_t linux_code, bool pressed, bool view_is_fullscreen) {
  // Tested before the key table because KEY_ESC is also a device key: outside fullscreen it falls
  // through and is sent to the device like the others.
  if (linux_code == KEY_ESC && view_is_fullscreen) {
    // The press leaves fullscreen; its release, still seen as fullscreen, has nothing to do.
    return {pressed ? KeyRouting::Action::leave_fullscreen : KeyRouting::Action::drop, std::nullopt};
  }
  if (!is_device_key(linux_code)) {
    return {KeyRouting::Action::drop, std::nullopt};
  }
  return {KeyRouting::Action::send, KeyInput{pressed, linux_code, 0}};
}

}  // namespace remote::device
