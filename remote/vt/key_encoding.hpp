#pragma once
// Which bytes a key press sends to the remote shell, as xterm sends them. A pure function of
// the key event and the keyboard modes the remote set (DECCKM, DECKPAM); the session view
// decides which presses reach it (no releases, no application shortcuts).
#include <string>

#include "remote/vt/terminal_modes.hpp"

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
  page_up,
  page_down,
  insert,
  f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
  // The numeric keypad, which sends its own sequences in application keypad mode.
  keypad_0, keypad_1, keypad_2, keypad_3, keypad_4, keypad_5, keypad_6, keypad_7, keypad_8, keypad_9,
  keypad_decimal,
  keypad_enter,
  keypad_plus,
  keypad_minus,
  keypad_multiply,
  keypad_divide,
  other,  // modifiers and the rest: they send their text, if any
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

// The modes of TerminalModes that change what keys send.
struct KeyboardModes {
  bool application_cursor_keys = false;  // arrows, Home and End send SS3 forms
  bool application_keypad = false;       // the keypad sends SS3 forms
};

// The key modes among a terminal's modes.
inline KeyboardModes keyboard_modes(const TerminalModes& modes) {
  return {modes.application_cursor_keys, modes.application_keypad};
}

// The bytes to send; empty when the key sends nothing. Cursor, editing and function keys with
// Shift, Alt or Control send xterm's modified forms ("CSI 1 ; 5 A" for Control-Up); character
// keys send their text, Control with a letter its control code.
std::string bytes_for_key(const KeyEvent& event, KeyboardModes modes);
// With the modes a terminal starts in.
std::string bytes_for_key(const KeyEvent& event);

}  // namespace remote::vt
