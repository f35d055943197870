#include "remote/vt/key_encoding.hpp"

#include <string_view>

namespace remote::vt {
namespace {

// Keys whose bytes do not depend on modes or modifiers.
struct PlainKeyBytes {
  Key key;
  std::string_view bytes;
};

constexpr PlainKeyBytes plain_keys[] = {
    {Key::enter, "\x0D"}, {Key::tab, "\x09"}, {Key::space, "\x20"}, {Key::backspace, "\x7F"}, {Key::escape, "\x1B"},
};

// Cursor keys and F1-F4: CSI final (SS3 final in application cursor mode for the cursor
// keys), "CSI 1 ; m final" with modifiers.
struct LetterKey {
  Key key;
  char final_byte;
  bool follows_cursor_mode;
};

constexpr LetterKey letter_keys[] = {
    {Key::arrow_up, 'A', true}, {Key::arrow_down, 'B', true}, {Key::arrow_right, 'C', true},
    {Key::arrow_left, 'D', true}, {Key::home, 'H', true},      {Key::end, 'F', true},
    {Key::f1, 'P', false},        {Key::f2, 'Q', false},        {Key::f3, 'R', false},
    {Key::f4, 'S', false},
};

// Editing keys and F5-F12: "CSI n ~", "CSI n ; m ~" with modifiers.
struct TildeKey {
  Key key;
  int number;
};

constexpr TildeKey tilde_keys[] = {
    {Key::insert, 2}, {Key::delete_key, 3}, {Key::page_up, 5}, {Key::page_down, 6}, {Key::f5, 15},
    {Key::f6, 17},    {Key::f7, 18},        {Key::f8, 19},      {Key::f9, 20},        {Key::f10, 21},
    {Key::f11, 23},   {Key::f12, 24},
};

// The keypad: its character normally, "SS3 final" in application keypad mode.
struct KeypadKey {
  Key key;
  char character;
  char application_final;
};

constexpr KeypadKey keypad_keys[] = {
    {Key::keypad_0, '0', 'p'},        {Key::keypad_1, '1', 'q'},       {Key::keypad_2, '2', 'r'},
    {Key::keypad_3, '3', 's'},        {Key::keypad_4, '4', 't'},       {Key::keypad_5, '5', 'u'},
    {Key::keypad_6, '6', 'v'},        {Key::keypad_7, '7', 'w'},       {Key::keypad_8, '8', 'x'},
    {Key::keypad_9, '9', 'y'},        {Key::keypad_decimal, '.', 'n'}, {Key::keypad_enter, '\r', 'M'},
    {Key::keypad_plus, '+', 'k'},     {Key::keypad_minus, '-', 'm'},   {Key::keypad_multiply, '*', 'j'},
    {Key::keypad_divide, '/', 'o'},
};

// xterm's modifier parameter: 1 plus Shift 1, Alt 2, Control 4 (Super as Meta, 8); 1 alone
// means none.
int modifier_parameter(const KeyModifiers& modifiers) {
  return 1 + (modifiers.shift ? 1 : 0) + (modifiers.alt ? 2 : 0) + (modifiers.control ? 4 : 0) +
         (modifiers.super ? 8 : 0);
}

bool is_ascii_letter(char byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
}

// Control with a letter sends the letter's place in the alphabet: 01 for A up to 1A for Z.
char control_code_for_letter(char letter) {
  return static_cast<char>((letter | 0x20) - 'a' + 1);
}

std::string bytes_for_character_key(const KeyEvent& event) {
  const std::string_view character = event.character.empty() ? event.text : event.character;
  if (event.modifiers.control && !character.empty() && is_ascii_letter(character.front())) {
    return std::string(1, control_code_for_letter(character.front()));
  }
  return event.text.empty() ? event.character : event.text;
}

}  // namespace

std::string bytes_for_key(const KeyEvent& event, KeyboardModes modes) {
  for (const PlainKeyBytes& plain : plain_keys) {
    if (plain.key == event.key) {
      return std::string(plain.bytes);
    }
  }
  const int modifiers = modifier_parameter(event.modifiers);
  for (const LetterKey& letter : letter_keys) {
    if (letter.key == event.key) {
      if (modifiers != 1) {
        return "\x1B[1;" + std::to_string(modifiers) + letter.final_byte;
      }
      const bool application = !letter.follows_cursor_mode || modes.application_cursor_keys;
      return std::string(application ? "\x1BO" : "\x1B[") + letter.final_byte;
    }
  }
  for (const TildeKey& tilde : tilde_keys) {
    if (tilde.key == event.key) {
      const std::string number = std::to_string(tilde.number);
      return modifiers == 1 ? "\x1B[" + number + "~" : "\x1B[" + number + ";" + std::to_string(modifiers) + "~";
    }
  }
  for (const KeypadKey& keypad : keypad_keys) {
    if (keypad.key == event.key) {
      return modes.application_keypad ? std::string("\x1BO") + keypad.application_final
                                      : std::string(1, keypad.character);
    }
  }
  if (event.key == Key::character) {
    return bytes_for_character_key(event);
  }
  return event.text;
}

std::string bytes_for_key(const KeyEvent& event) {
  return bytes_for_key(event, KeyboardModes{});
}

}  // namespace remote::vt
