#pragma once
// Which bytes a key press sends to the remote shell. A pure function of the key event; the
// session view decides which presses reach it (no releases, no application shortcuts).
#include <string>

namespace remote::vt {

enum class Key {
  character,  // a key that stands for a character: KeyEvent::character says which
  enter,
  tab,
  space,
  backspace,
  escape,
  delete_key,
  arrow_up,
  arrow_down,
  arrow_right,
  arrow_left,
  home,
  end,
  other,  // Page Up, Page Down, function keys, modifiers, keypad keys and the rest
};

struct KeyModifiers {
  bool control = false;
  bool shift = false;
  bool alt = false;
  bool super = false;
};

struct KeyEvent {
  Key key = Key::other;
  // For Key::character: the key's own character as UTF-8 ("a" for the A key).
  std::string character;
  // The text the key produced through text input, UTF-8; often empty with Control held.
  std::string text;
  KeyModifiers modifiers;
};

// The bytes to send; empty when the key sends nothing.
std::string bytes_for_key(const KeyEvent& event);

}  // namespace remote::vt
