/*
 * Decides whether a pointer event is reported and spells it in the requested encoding.
 * mouse_report asks reported first, then takes the button code and turns the 0-based cell into
 * 1-based coordinates. These go out as decimal text (SGR, urxvt) or as characters offset by 32
 * (UTF-8, X10). Nothing is sent here: the caller gets the bytes or nullopt.
 */
#include "remote/app/pages/session/terminal/mouse_report.hpp"

#include "remote/vt/utf8_encoding.hpp"

namespace remote::app::pages::session::terminal {
namespace {

bool reported(const MouseEvent& event, vt::MouseTracking tracking) {
  switch (tracking) {
    case vt::MouseTracking::off:
      return false;
    case vt::MouseTracking::presses:
      return event.action != MouseAction::release && event.action != MouseAction::motion;
    case vt::MouseTracking::clicks:
      return event.action != MouseAction::motion;
    case vt::MouseTracking::drags:
      // Presses, releases and wheel turns pass whatever their button; only motion with no button
      // held is kept back.
      return event.action != MouseAction::motion || event.button != MouseButton::none;
    case vt::MouseTracking::every_motion:
      return true;
  }
  return false;
}

// The button code before the encoding's offset: the button (3 for a release outside SGR), 64/65
// for the wheel, 32 more for motion, and the modifiers (X10 mode reports none).
unsigned button_code(const MouseEvent& event, vt::MouseTracking tracking, bool sgr) {
  unsigned code = static_cast<unsigned>(event.button);
  switch (event.action) {
    case MouseAction::press:
      break;
    case MouseAction::release:
      // SGR can keep the released button because its final letter, m instead of M, marks the
      // release.
      code = sgr ? code : 3;
      break;
    case MouseAction::motion:
      // Motion with the left button held gives 0 + 32 = 32, and with none held 3 + 32 = 35.
      code += 32;
      break;
    case MouseAction::wheel_up:
      code = 64;
      break;
    case MouseAction::wheel_down:
      code = 65;
      break;
  }
  if (tracking != vt::MouseTracking::presses) {
    code += (event.shift ? 4 : 0) + (event.alt ? 8 : 0) + (event.control ? 16 : 0);
  }
  return code;
}

}  // namespace

std::optional<std::string> mouse_report(const MouseEvent& event, vt::MouseTracking tracking,
                                        vt::MouseEncoding encoding) {
  if (!reported(event, tracking)) {
    return std::nullopt;
  }
  const bool sgr = encoding == vt::MouseEncoding::sgr;
  const unsigned code = button_code(event, tracking, sgr);
  const std::size_t x = event.column + 1;
  const std::size_t y = event.row + 1;
  switch (encoding) {
    case vt::MouseEncoding::sgr:
      // A left press in the top left cell becomes ESC [<0;1;1M.
      return "\x1b[<" + std::to_string(code) + ";" + std::to_string(x) + ";" + std::to_string(y) +
             (event.action == MouseAction::release ? "m" : "M");
    case vt::MouseEncoding::urxvt:
      return "\x1b[" + std::to_string(32 + code) + ";" + std::to_string(x) + ";" + std::to_string(y) + "M";
    case vt::MouseEncoding::utf8: {
      // Each value is 32 more, as a UTF-8 character; two bytes reach 2047.
      if (32 + x > 2047 || 32 + y > 2047) {
        return std::nullopt;
      }
      std::string bytes = "\x1b[M";
      for (const std::size_t value : {std::size_t{32} + code, 32 + x, 32 + y}) {
        bytes += vt::Utf8Encoded(static_cast<char32_t>(value)).bytes();
      }
      return bytes;
    }
    case vt::MouseEncoding::x10:
      break;
  }
  if (32 + x > 255 || 32 + y > 255) {
    return std::nullopt;  // one byte each: positions past 223 cannot be told
  }
  std::string bytes = "\x1b[M";
  // The code needs no range check of its own: the largest, wheel down with all three modifiers, is
  // 32 + 65 + 28 = 125.
  for (const std::size_t value : {std::size_t{32} + code, 32 + x, 32 + y}) {
    bytes += static_cast<char>(static_cast<unsigned char>(value));
  }
  return bytes;
}

}  // namespace remote::app::pages::session::terminal
