#pragma once
// DeviceInput: the workspace-control input a device accepts, as the fabric forwards it.
// Codes are Linux input event codes (BTN_LEFT 0x110, KEY_A 30, ...).
#include <cstdint>
#include <variant>

namespace varn_ui::fabric {

inline constexpr std::uint32_t left_button_code = 0x110;
inline constexpr std::uint32_t right_button_code = 0x111;
inline constexpr std::uint32_t middle_button_code = 0x112;

// In picture pixels, not rounded.
struct PointerMove {
  double x = 0;
  double y = 0;
  friend bool operator==(const PointerMove&, const PointerMove&) = default;
};

struct ButtonInput {
  bool pressed = false;
  std::uint32_t code = 0;
  friend bool operator==(const ButtonInput&, const ButtonInput&) = default;
};

struct KeyInput {
  bool pressed = false;
  std::uint32_t code = 0;
  std::uint32_t reserved = 0;  // always 0 on the wire
  friend bool operator==(const KeyInput&, const KeyInput&) = default;
};

// Asks the device to give this viewer the input focus; sent before every left press.
struct Activate {
  bool activate = true;
  friend bool operator==(const Activate&, const Activate&) = default;
};

using DeviceInput = std::variant<PointerMove, ButtonInput, KeyInput, Activate>;

}  // namespace varn_ui::fabric
