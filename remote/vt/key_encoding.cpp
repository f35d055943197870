#include "remote/vt/key_encoding.hpp"

#include <string_view>

namespace remote::vt {
namespace {

struct NamedKeyBytes {
  Key key;
  std::string_view bytes;
};

constexpr NamedKeyBytes named_key_bytes[] = {
    {Key::enter, "\x0D"},        {Key::tab, "\x09"},          {Key::space, "\x20"},
    {Key::backspace, "\x7F"},    {Key::escape, "\x1B"},       {Key::delete_key, "\x1B[3~"},
    {Key::arrow_up, "\x1B[A"},   {Key::arrow_down, "\x1B[B"}, {Key::arrow_right, "\x1B[C"},
    {Key::arrow_left, "\x1B[D"}, {Key::home, "\x1B[H"},       {Key::end, "\x1B[F"},
};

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

std::string bytes_for_key(const KeyEvent& event) {
  for (const NamedKeyBytes& named : named_key_bytes) {
    if (named.key == event.key) {
      return std::string(named.bytes);
    }
  }
  if (event.key == Key::character) {
    return bytes_for_character_key(event);
  }
  return event.text;
}

}  // namespace remote::vt
