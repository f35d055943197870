#pragma once
// Building single input events in tests, field by field. The driver (driver.hpp) builds them
// the way the window backend does instead; these are for widget tests that want one exact event.
#include <string>

#include "platform/ui/input/event.hpp"

namespace varn_ui::testing {

inline input::Event key(input::NamedKey named, input::Modifiers modifiers = {}) {
  input::KeyEvent event;
  event.key = named;
  event.modifiers = modifiers;
  return event;
}

inline input::Event typed(std::string text) {
  input::KeyEvent event;
  event.text = text;
  event.character = std::move(text);
  return event;
}

inline input::Event shortcut(std::string character, input::Modifiers modifiers = {.control = true}) {
  input::KeyEvent event;
  event.character = std::move(character);
  event.modifiers = modifiers;
  return event;
}

inline input::Event press(double x, double y, int clicks = 1, bool shift = false) {
  input::PointerPress event;
  event.position = {x, y};
  event.clicks = clicks;
  event.modifiers.shift = shift;
  return event;
}

inline input::Event release(double x, double y) {
  input::PointerPress event;
  event.position = {x, y};
  event.pressed = false;
  return event;
}

inline input::Event move_to(double x, double y) {
  return input::PointerMove{{x, y}};
}

inline constexpr input::Modifiers shift_held{.shift = true};
inline constexpr input::Modifiers control_held{.control = true};
inline constexpr input::Modifiers control_shift_held{.control = true, .shift = true};

}  // namespace varn_ui::testing
