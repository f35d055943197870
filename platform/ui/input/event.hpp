#pragma once
// Input events in logical pixels, independent of the window backend that produced them.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "platform/ui/scene/geometry.hpp"

namespace varn_ui::input {

enum class NamedKey : std::uint8_t {
  None,  // a character key or one without a name here
  Enter,
  Tab,
  Escape,
  ArrowUp,
  ArrowDown,
  ArrowLeft,
  ArrowRight,
  Home,
  End,
  Backspace,
  Delete,
  Space,
  PageUp,
  PageDown,
  Insert,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  Control,
  Shift,
  Alt,
  Super,
  CapsLock,
};

struct Modifiers {
  bool control = false;
  bool shift = false;
  bool alt = false;
  bool super = false;  // the command key
  bool any_command() const { return control || super; }
  friend constexpr bool operator==(const Modifiers&, const Modifiers&) = default;
};

struct KeyEvent {
  bool pressed = true;
  NamedKey key = NamedKey::None;
  // The physical key as a Linux input event code (KEY_A is 30), when the backend knows it.
  std::optional<std::uint32_t> code;
  Modifiers modifiers;
  // The text the key produced (UTF-8), empty when it produced none; a key press and the
  // text input that follows it arrive as one event.
  std::string text;
  // The key's character without modifiers ("n" for Ctrl+N), for shortcuts.
  std::string character;
};

enum class PointerButton : std::uint8_t { Primary, Secondary, Middle, Other };

struct PointerMove {
  scene::Point position;
};

struct PointerPress {
  scene::Point position;
  PointerButton button = PointerButton::Primary;
  bool pressed = true;
  int clicks = 1;  // 2 for a double click
  Modifiers modifiers;
};

enum class WheelUnit : std::uint8_t { Pixels, Lines };

struct Wheel {
  scene::Point position;
  double dx = 0.0;
  double dy = 0.0;  // positive scrolls content up (towards the end)
  WheelUnit unit = WheelUnit::Lines;
  Modifiers modifiers{};  // held while the wheel turned (Shift turns vertical scrolling sideways)
};

using Event = std::variant<KeyEvent, PointerMove, PointerPress, Wheel>;

}  // namespace varn_ui::input
