#include "remote/device/device_input_mapping.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace remote::device {
namespace {

using varn_ui::fabric::Activate;
using varn_ui::fabric::ButtonInput;
using varn_ui::fabric::KeyInput;

// Every key a device accepts, by the rows of the device key table; anything else is dropped.
// clang-format off
constexpr std::array<std::pair<PhysicalKey, std::uint32_t>, 51> device_key_codes{{
    {PhysicalKey::digit_1, 2}, {PhysicalKey::digit_2, 3}, {PhysicalKey::digit_3, 4}, {PhysicalKey::digit_4, 5},
    {PhysicalKey::digit_5, 6}, {PhysicalKey::digit_6, 7}, {PhysicalKey::digit_7, 8}, {PhysicalKey::digit_8, 9},
    {PhysicalKey::digit_9, 10}, {PhysicalKey::digit_0, 11},
    {PhysicalKey::q, 16}, {PhysicalKey::w, 17}, {PhysicalKey::e, 18}, {PhysicalKey::r, 19}, {PhysicalKey::t, 20},
    {PhysicalKey::y, 21}, {PhysicalKey::u, 22}, {PhysicalKey::i, 23}, {PhysicalKey::o, 24}, {PhysicalKey::p, 25},
    {PhysicalKey::a, 30}, {PhysicalKey::s, 31}, {PhysicalKey::d, 32}, {PhysicalKey::f, 33}, {PhysicalKey::g, 34},
    {PhysicalKey::h, 35}, {PhysicalKey::j, 36}, {PhysicalKey::k, 37}, {PhysicalKey::l, 38},
    {PhysicalKey::z, 44}, {PhysicalKey::x, 45}, {PhysicalKey::c, 46}, {PhysicalKey::v, 47}, {PhysicalKey::b, 48},
    {PhysicalKey::n, 49}, {PhysicalKey::m, 50},
    {PhysicalKey::escape, 1},
    {PhysicalKey::backspace, 14}, {PhysicalKey::tab, 15}, {PhysicalKey::enter, 28},
    {PhysicalKey::left_control, 29}, {PhysicalKey::left_shift, 42}, {PhysicalKey::right_shift, 54},
    {PhysicalKey::left_alt, 56}, {PhysicalKey::space, 57},
    {PhysicalKey::right_control, 97}, {PhysicalKey::right_alt, 100},
    {PhysicalKey::arrow_up, 103}, {PhysicalKey::arrow_left, 105}, {PhysicalKey::arrow_right, 106},
    {PhysicalKey::arrow_down, 108},
}};
// clang-format on

constexpr std::optional<std::uint32_t> button_code(MouseButton button) {
  switch (button) {
    case MouseButton::left:
      return varn_ui::fabric::left_button_code;
    case MouseButton::right:
      return varn_ui::fabric::right_button_code;
    case MouseButton::middle:
      return varn_ui::fabric::middle_button_code;
    case MouseButton::other:
      break;
  }
  return std::nullopt;
}

double picture_coordinate(double p, double p0, double p1, std::uint32_t extent) {
  const double scaled = (p - p0) / (p1 - p0) * extent;
  return std::clamp(scaled, 0.0, static_cast<double>(extent - 1));
}

}  // namespace

std::optional<varn_ui::fabric::PointerMove> map_pointer(double px, double py,
                                                        std::optional<PictureSize> picture_size,
                                                        std::optional<PictureRect> drawn_at) {
  if (!picture_size || !drawn_at || picture_size->width == 0 || picture_size->height == 0) {
    return std::nullopt;
  }
  const PictureRect& rect = *drawn_at;
  if (!(rect.x1 > rect.x0) || !(rect.y1 > rect.y0)) {
    return std::nullopt;
  }
  if (!(px >= rect.x0 && px < rect.x1 && py >= rect.y0 && py < rect.y1)) {
    return std::nullopt;
  }
  return varn_ui::fabric::PointerMove{picture_coordinate(px, rect.x0, rect.x1, picture_size->width),
                                      picture_coordinate(py, rect.y0, rect.y1, picture_size->height)};
}

std::vector<DeviceInput> button_inputs(MouseButton button, bool pressed) {
  const auto code = button_code(button);
  if (!code) {
    return {};
  }
  std::vector<DeviceInput> inputs;
  if (button == MouseButton::left && pressed) {
    inputs.emplace_back(Activate{});
  }
  inputs.emplace_back(ButtonInput{pressed, *code});
  return inputs;
}

std::optional<std::uint32_t> linux_key_code(PhysicalKey key) {
  const auto entry = std::ranges::find(device_key_codes, key, &std::pair<PhysicalKey, std::uint32_t>::first);
  if (entry == device_key_codes.end()) {
    return std::nullopt;
  }
  return entry->second;
}

KeyRouting route_key(PhysicalKey key, bool pressed, bool view_is_fullscreen) {
  if (key == PhysicalKey::escape && view_is_fullscreen) {
    // The press leaves fullscreen; its release, still seen as fullscreen, has nothing to do.
    return {pressed ? KeyRouting::Action::leave_fullscreen : KeyRouting::Action::drop, std::nullopt};
  }
  const auto code = linux_key_code(key);
  if (!code) {
    return {KeyRouting::Action::drop, std::nullopt};
  }
  return {KeyRouting::Action::send, KeyInput{pressed, *code, 0}};
}

}  // namespace remote::device
