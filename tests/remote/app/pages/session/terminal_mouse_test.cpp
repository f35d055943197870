// What the remote hears of the pointer in each tracking mode and encoding.
#include <gtest/gtest.h>

#include "remote/app/pages/session/terminal/mouse_report.hpp"

namespace remote::app::pages::session::terminal {
namespace {

using vt::MouseEncoding;
using vt::MouseTracking;

// The tracking mode decides whether an event is reported at all, the encoding how it is written.
// Events count columns and rows from 0 and reports from 1, so 4, 9 is sent as 5;10. X10 adds 32 to
// each value and sends it as one byte: button 0 is a space, 5 is '%' and 10 is '*'. Urxvt adds the
// 32 to the button only.
TEST(TerminalMouseReport, ModesEncodingsButtonsAndModifiers) {
  const MouseEvent left_press{MouseAction::press, MouseButton::left, 4, 9};
  const MouseEvent left_release{MouseAction::release, MouseButton::left, 4, 9};
  // The last flag is control: right is button 2, and 2 + 16 gives the 18 expected below. Mode 9
  // leaves the 16 out.
  const MouseEvent right_press_ctrl{MouseAction::press, MouseButton::right, 0, 0, false, false, true};
  const MouseEvent drag{MouseAction::motion, MouseButton::left, 5, 9};
  // Motion adds 32 to the button, and no button counts as 3: a hover is 35, while a left drag is
  // 32.
  const MouseEvent hover{MouseAction::motion, MouseButton::none, 5, 9};
  const MouseEvent wheel_up{MouseAction::wheel_up, MouseButton::none, 1, 2};
  // The first flag is shift, worth 4: wheel down is 65, so 69 with it.
  const MouseEvent wheel_down_shift{MouseAction::wheel_down, MouseButton::none, 1, 2, true};
  // Column 300 is sent as 301 + 32 = 333, too large for one byte, so X10 reports nothing. UTF-8
  // encoding writes 333 as the two bytes c5 8d.
  const MouseEvent far{MouseAction::press, MouseButton::middle, 300, 1};
  struct Case {
    const char* name;
    MouseEvent event;
    MouseTracking tracking;
    MouseEncoding encoding;
    // No value means nothing is sent to the remote, which is how both a mode that ignores the
    // event and a position that does not fit show up.
    std::optional<std::string> bytes;
  };
  const std::vector<Case> cases = {
      {"off reports nothing", left_press, MouseTracking::off, MouseEncoding::sgr, std::nullopt},
      {"SGR press", left_press, MouseTracking::clicks, MouseEncoding::sgr, "\x1b[<0;5;10M"},
      {"SGR release names its button", left_release, MouseTracking::clicks, MouseEncoding::sgr, "\x1b[<0;5;10m"},
      {"X10 bytes press", left_press, MouseTracking::clicks, MouseEncoding::x10, "\x1b[M %*"},
      {"X10 bytes release is button 3", left_release, MouseTracking::clicks, MouseEncoding::x10, "\x1b[M#%*"},
      {"urxvt", left_press, MouseTracking::clicks, MouseEncoding::urxvt, "\x1b[32;5;10M"},
      {"control adds 16", right_press_ctrl, MouseTracking::clicks, MouseEncoding::sgr, "\x1b[<18;1;1M"},
      {"9 reports presses only", left_release, MouseTracking::presses, MouseEncoding::x10, std::nullopt},
      {"9 reports no modifiers", right_press_ctrl, MouseTracking::presses, MouseEncoding::sgr, "\x1b[<2;1;1M"},
      {"1000 reports no motion", drag, MouseTracking::clicks, MouseEncoding::sgr, std::nullopt},
      {"1002 reports a drag", drag, MouseTracking::drags, MouseEncoding::sgr, "\x1b[<32;6;10M"},
      {"1002 not a hover", hover, MouseTracking::drags, MouseEncoding::sgr, std::nullopt},
      {"1003 reports a hover", hover, MouseTracking::every_motion, MouseEncoding::sgr, "\x1b[<35;6;10M"},
      {"wheel up is 64", wheel_up, MouseTracking::clicks, MouseEncoding::sgr, "\x1b[<64;2;3M"},
      {"wheel down with shift is 69", wheel_down_shift, MouseTracking::clicks, MouseEncoding::sgr, "\x1b[<69;2;3M"},
      {"X10 cannot tell column 301", far, MouseTracking::clicks, MouseEncoding::x10, std::nullopt},
      {"UTF-8 can", far, MouseTracking::clicks, MouseEncoding::utf8, "\x1b[M!\xc5\x8d\""},
      {"SGR can", far, MouseTracking::clicks, MouseEncoding::sgr, "\x1b[<1;301;2M"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mouse_report(c.event, c.tracking, c.encoding), c.bytes) << c.name;
  }
}

}  // namespace
}  // namespace remote::app::pages::session::terminal
