#pragma once
// What the remote hears of the pointer when it asked for mouse reporting (DECSET 9, 1000, 1002,
// 1003) in the encoding it asked for (X10 bytes, 1005 UTF-8, 1006 SGR, 1015 urxvt): which
// events each tracking mode reports and the bytes for one event.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "remote/vt/terminal_modes.hpp"

namespace remote::app::pages::session::terminal {

enum class MouseAction : std::uint8_t { press, release, motion, wheel_up, wheel_down };
enum class MouseButton : std::uint8_t { left = 0, middle = 1, right = 2, none = 3 };

struct MouseEvent {
  MouseAction action = MouseAction::press;
  MouseButton button = MouseButton::left;  // for motion: the button held, or none
  std::size_t column = 0;                  // 0-based cell
  std::size_t row = 0;
  bool shift = false;
  bool alt = false;
  bool control = false;
};

// The bytes to send, or nothing when the mode does not report this event or the encoding cannot
// express its position.
std::optional<std::string> mouse_report(const MouseEvent& event, vt::MouseTracking tracking,
                                        vt::MouseEncoding encoding);

}  // namespace remote::app::pages::session::terminal
