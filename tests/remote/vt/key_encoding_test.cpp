#include "remote/vt/key_encoding.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace remote::vt {
namespace {

struct KeyCase {
  const char* name;
  KeyEvent event;
  std::string bytes;
};

KeyEvent named(Key key, std::string text = "", bool control = false) {
  KeyEvent event;
  event.key = key;
  event.text = std::move(text);
  event.modifiers.control = control;
  return event;
}

KeyEvent character(std::string key_character, std::string text, KeyModifiers modifiers = {}) {
  KeyEvent event;
  event.key = Key::character;
  event.character = std::move(key_character);
  event.text = std::move(text);
  event.modifiers = modifiers;
  return event;
}

constexpr KeyModifiers control{.control = true};

TEST(KeyEncoding, SendsTheBytesOfTheKeyTable) {
  const std::vector<KeyCase> cases = {
      {"Enter", named(Key::enter), "\x0D"},
      {"Tab", named(Key::tab), "\x09"},
      {"Space", named(Key::space, " "), "\x20"},
      {"Backspace", named(Key::backspace), "\x7F"},
      {"Escape", named(Key::escape), "\x1B"},
      {"Delete", named(Key::delete_key), "\x1B[3~"},
      {"Arrow up", named(Key::arrow_up), "\x1B[A"},
      {"Arrow down", named(Key::arrow_down), "\x1B[B"},
      {"Arrow right", named(Key::arrow_right), "\x1B[C"},
      {"Arrow left", named(Key::arrow_left), "\x1B[D"},
      {"Home", named(Key::home), "\x1B[H"},
      {"End", named(Key::end), "\x1B[F"},
      {"named keys ignore Control", named(Key::arrow_up, "", true), "\x1B[A"},
      {"Control-Space is a space", named(Key::space, "", true), "\x20"},
      {"Control-a", character("a", "", control), "\x01"},
      {"Control-A", character("A", "", control), "\x01"},
      {"Control-z", character("z", "", control), "\x1A"},
      {"Control-c even with text", character("c", "c", control), "\x03"},
      {"Control with Shift", character("d", "D", {.control = true, .shift = true}), "\x04"},
      {"Control-1 sends its text", character("1", "1", control), "1"},
      {"Control-[ without text sends the key's character", character("[", "", control), "["},
      {"Control with a non-ASCII letter sends its text", character("\xC3\xA9", "\xC3\xA9", control),
       "\xC3\xA9"},
      {"Control takes the letter from the text when the key has no character", character("", "k", control),
       "\x0B"},
      {"character key sends its text", character("a", "a"), "a"},
      {"Shift changes the text", character("a", "A", {.shift = true}), "A"},
      {"text wins over the key's character", character("2", "\xC3\xA9"), "\xC3\xA9"},
      {"key without text sends its character", character("q", ""), "q"},
      {"Alt alone adds nothing", character("x", "x", {.alt = true}), "x"},
      {"other key with text sends it", named(Key::other, "5"), "5"},
      {"Page Up sends nothing", named(Key::other), ""},
      {"function key with Control sends nothing", named(Key::other, "", true), ""},
  };
  for (const KeyCase& test_case : cases) {
    EXPECT_EQ(bytes_for_key(test_case.event), test_case.bytes) << test_case.name;
  }
}

TEST(KeyEncoding, MapsEveryLetterToItsPlaceInTheAlphabet) {
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    const std::string expected(1, static_cast<char>(letter - 'a' + 1));
    EXPECT_EQ(bytes_for_key(character(std::string(1, letter), "", control)), expected) << letter;
    const char upper = static_cast<char>(letter - 'a' + 'A');
    EXPECT_EQ(bytes_for_key(character(std::string(1, upper), "", control)), expected) << upper;
  }
  // The neighbours of the letters in ASCII are not letters.
  for (const char* neighbour : {"@", "[", "`", "{"}) {
    EXPECT_EQ(bytes_for_key(character(neighbour, "", control)), neighbour);
  }
}

}  // namespace
}  // namespace remote::vt
