#pragma once
// One input event queued from the UI to the session thread.
#include <cstdint>
#include <variant>

namespace remote::rfb {

struct PointerInput {
  std::uint8_t button_mask = 0;  // 1 left, 2 middle, 4 right
  std::uint16_t x = 0;           // framebuffer pixels
  std::uint16_t y = 0;
  friend bool operator==(const PointerInput&, const PointerInput&) = default;
};

struct KeyInput {
  bool down = false;
  std::uint32_t keysym = 0;  // X11 keysym
  friend bool operator==(const KeyInput&, const KeyInput&) = default;
};

using VncInput = std::variant<PointerInput, KeyInput>;

}  // namespace remote::rfb
