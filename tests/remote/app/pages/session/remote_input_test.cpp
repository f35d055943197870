// The input adapter: one toolkit key event, what each transport receives for it.
#include "remote/app/pages/session/session_input.hpp"

#include <gtest/gtest.h>

namespace remote::app::pages::session {
namespace {

using varn_ui::input::KeyEvent;
using varn_ui::input::Modifiers;
using varn_ui::input::NamedKey;
using Action = device::KeyRouting::Action;

// The result is a press, since the first field is fixed to true; a test that needs a release
// clears `pressed` afterwards. Text is what the key typed, character is the key's own character,
// and the two differ under modifiers: Shift+A has text "A" and character "a".
KeyEvent key(NamedKey named, std::optional<std::uint32_t> code, std::string text = {}, std::string character = {},
             Modifiers modifiers = {}) {
  return KeyEvent{true, named, code, modifiers, std::move(text), std::move(character)};
}

// One row of the table. An empty `device` means device_key returns no routing at all, which
// differs from Action::drop, where a routing exists but nothing is sent. The device code is
// compared for Action::send rows and ignored for the rest.
struct KeyCase {
  const char* name;
  KeyEvent event;
  std::string terminal;                  // bytes for SSH
  std::optional<std::uint32_t> keysym;  // VNC
  std::optional<Action> device;          // nothing: not the device's
  std::uint32_t device_code = 0;
};

TEST(RemoteInput, OneKeyToEveryTransport) {
  const Modifiers control{.control = true};
  // With Control held and no text, the terminal byte comes from the character with its upper bits
  // cleared: 'c' is 0x63 and gives 0x03, 'Z' is 0x5a and gives 0x1a, so letter case does not
  // matter. When there is text, as for the shifted letter, the keysym follows the text: 0x41, not
  // 0x61.
  const std::vector<KeyCase> cases = {
      {"letter", key(NamedKey::None, 30, "a", "a"), "a", 0x61, Action::send, 30},
      {"shifted letter", key(NamedKey::None, 30, "A", "a", {.shift = true}), "A", 0x41, Action::send, 30},
      {"Control+C", key(NamedKey::None, 46, "", "c", control), "\x03", std::nullopt, Action::send, 46},
      {"Control+Z in upper case", key(NamedKey::None, 44, "", "Z", control), "\x1a", std::nullopt, Action::send,
       44},
      {"Control with a digit sends its text", key(NamedKey::None, 3, "2", "2", control), "2", 0x32, Action::send, 3},
      {"Enter", key(NamedKey::Enter, 28, "\r"), "\r", 0xff0d, Action::send, 28},
      {"Tab", key(NamedKey::Tab, 15), "\t", 0xff09, Action::send, 15},
      {"Backspace", key(NamedKey::Backspace, 14), "\x7f", 0xff08, Action::send, 14},
      {"Escape", key(NamedKey::Escape, 1), "\x1b", 0xff1b, Action::send, 1},
      {"Space", key(NamedKey::Space, 57, " "), " ", 0x20, Action::send, 57},
      {"Delete", key(NamedKey::Delete, 111), "\x1b[3~", 0xffff, Action::drop, 0},
      {"arrow up", key(NamedKey::ArrowUp, 103), "\x1b[A", 0xff52, Action::send, 103},
      {"arrow left", key(NamedKey::ArrowLeft, 105), "\x1b[D", 0xff51, Action::send, 105},
      {"Home: bytes for SSH, nothing for VNC, dropped by a device", key(NamedKey::Home, 102), "\x1b[H",
       std::nullopt, Action::drop, 0},
      {"F1 sends nothing anywhere", key(NamedKey::F1, 59), "", std::nullopt, Action::drop, 0},
      {"é: UTF-8 to SSH, its code point to VNC", key(NamedKey::None, std::nullopt, "é", "é"), "é", 0xe9,
       std::nullopt, 0},
      {"a character beyond U+00FF keeps its code point", key(NamedKey::None, std::nullopt, "€", "€"), "€",
       0x20ac, std::nullopt, 0},
      {"left Control alone", key(NamedKey::Control, 29), "", std::nullopt, Action::send, 29},
      {"Super alone is dropped by a device", key(NamedKey::Super, 125), "", std::nullopt, Action::drop, 0},
  };
  // With DECCKM set by the remote (vim, less), the cursor keys take their SS3 forms.
  EXPECT_EQ(terminal_bytes(key(NamedKey::ArrowUp, 103), {.application_cursor_keys = true}), "\x1bOA");
  EXPECT_EQ(terminal_bytes(key(NamedKey::Home, 102), {.application_cursor_keys = true}), "\x1bOH");
  // Control adds 4 to xterm's base modifier value of 1, which gives the 5 in the sequence. The SS3
  // form has no such parameter, so the modifier outranks the application cursor mode.
  EXPECT_EQ(terminal_bytes(key(NamedKey::ArrowUp, 103, "", "", {.control = true}), {.application_cursor_keys = true}),
            "\x1b[1;5A")
      << "a modified arrow keeps xterm's CSI form";
  for (const KeyCase& c : cases) {
    EXPECT_EQ(terminal_bytes(c.event), c.terminal) << c.name;
    EXPECT_EQ(desktop_keysym(c.event), c.keysym) << c.name;
    // The second argument says whether the session is fullscreen. Here it is false, so Escape is
    // sent as an ordinary key.
    const auto routing = device_key(c.event, false);
    // Both sides must agree before `c.device` is dereferenced below, so a mismatch ends the test
    // here.
    ASSERT_EQ(routing.has_value(), c.device.has_value()) << c.name;
    if (routing) {
      EXPECT_EQ(routing->action, *c.device) << c.name;
      if (routing->action == Action::send) {
        ASSERT_TRUE(routing->input) << c.name;
        EXPECT_EQ(routing->input->code, c.device_code) << c.name;
        EXPECT_TRUE(routing->input->pressed) << c.name;
      }
    }
  }
}

TEST(RemoteInput, DeviceKeysReleaseTooAndEscapeInFullscreenIsNotSent) {
  // A release carries no text, so the routing has to work from the key code.
  KeyEvent release = key(NamedKey::None, 30, "", "a");
  release.pressed = false;
  const auto released = device_key(release, false);
  ASSERT_TRUE(released && released->input);
  EXPECT_FALSE(released->input->pressed);

  // The same Escape press that the table expects to be sent with code 1 becomes a local command in
  // fullscreen, and carries no input for the device.
  const auto escape = device_key(key(NamedKey::Escape, 1), true);
  ASSERT_TRUE(escape);
  EXPECT_EQ(escape->action, Action::leave_fullscreen);
  EXPECT_FALSE(escape->input);
}

}  // namespace
}  // namespace remote::app::pages::session
