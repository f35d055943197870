/*
 * Checks bytes_for_key, which turns a key event, and optionally the keyboard modes, into the bytes
 * sent for it. Two tables pair events with exact byte strings: the first leaves the modes out, the
 * second passes them and covers modifiers and function keys. A last test computes the Control
 * codes of the letters instead of listing them. The builders named, character and modified set
 * just the fields a case is about and leave the rest of KeyEvent at its defaults.
 */
#include "remote/vt/key_encoding.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace remote::vt {
namespace {

// Cases are filled in by position, so the order of the fields matters. The expected bytes come
// from a plain literal, which ends at the first NUL: a case expecting byte 0x00 would need a
// string built with an explicit length.
struct KeyCase {
  const char* name;
  KeyEvent event;
  std::string bytes;
};

// Leaves event.character at its default, since these keys are told apart by event.key. Control is
// the one modifier it can set; modified() takes the others.
KeyEvent named(Key key, std::string text = "", bool control = false) {
  KeyEvent event;
  event.key = key;
  event.text = std::move(text);
  event.modifiers.control = control;
  return event;
}

// Takes the key's character and its text separately so that a case can make them disagree, as with
// key 2 giving \xC3\xA9, or leave one of them empty to test the fallback.
KeyEvent character(std::string key_character, std::string text, KeyModifiers modifiers = {}) {
  KeyEvent event;
  event.key = Key::character;
  event.character = std::move(key_character);
  event.text = std::move(text);
  event.modifiers = modifiers;
  return event;
}

constexpr KeyModifiers control{.control = true};

// The cases fix an order of choice for character keys. Control with an ASCII letter comes first
// and beats the text, so Control-c with text "c" gives 0x03. Otherwise the text is sent, and the
// key's character only when there is no text. With Control and no key character the letter is read
// from the text: k is the 11th letter, hence 0x0B.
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
      {"Control-Up is xterm's modified form", named(Key::arrow_up, "", true), "\x1B[1;5A"},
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
      {"a modifier key alone sends nothing", named(Key::other), ""},
      {"an other key with Control and no text sends nothing", named(Key::other, "", true), ""},
  };
  for (const KeyCase& test_case : cases) {
    // Leaves out the modes argument, so this table also pins what the default modes give.
    EXPECT_EQ(bytes_for_key(test_case.event), test_case.bytes) << test_case.name;
  }
}

struct ModeCase {
  const char* name;
  KeyEvent event;
  KeyboardModes modes;
  std::string bytes;
};

// Unlike named(), accepts any mix of modifiers but sets no text, so the result depends on the key,
// the modifiers and the modes.
KeyEvent modified(Key key, KeyModifiers modifiers) {
  KeyEvent event;
  event.key = key;
  event.modifiers = modifiers;
  return event;
}

// The modifier number is 1 plus 1 for Shift, 2 for Alt and 4 for Control: Control-Shift-Left gives
// 1+4+1 = 6 and all three give 8. Keys that end in a letter need a leading 1 to carry it, as in
// 1;2A, while keys that end in ~ put it after their own number, as in 24;5~.
TEST(KeyEncoding, FollowsTheKeyboardModesAndModifiersAsXtermDoes) {
  constexpr KeyboardModes normal{};
  // Each constant turns on a single mode, so the last two cases can show that neither mode affects
  // the other's keys.
  constexpr KeyboardModes cursor_application{.application_cursor_keys = true};
  constexpr KeyboardModes keypad_application{.application_keypad = true};
  const std::vector<ModeCase> cases = {
      {"Up in application cursor mode", named(Key::arrow_up), cursor_application, "\x1BOA"},
      {"Left in application cursor mode", named(Key::arrow_left), cursor_application, "\x1BOD"},
      {"Home in application cursor mode", named(Key::home), cursor_application, "\x1BOH"},
      {"End in normal mode", named(Key::end), normal, "\x1B[F"},
      {"modifiers win over application cursor mode", modified(Key::arrow_up, {.shift = true}),
       cursor_application, "\x1B[1;2A"},
      {"Alt-Right", modified(Key::arrow_right, {.alt = true}), normal, "\x1B[1;3C"},
      {"Control-Shift-Left", modified(Key::arrow_left, {.control = true, .shift = true}), normal, "\x1B[1;6D"},
      {"Control-Alt-Shift-Home", modified(Key::home, {.control = true, .shift = true, .alt = true}), normal,
       "\x1B[1;8H"},
      {"F1 is SS3 P in either mode", named(Key::f1), normal, "\x1BOP"},
      {"F4", named(Key::f4), cursor_application, "\x1BOS"},
      {"Shift-F1", modified(Key::f1, {.shift = true}), normal, "\x1B[1;2P"},
      {"F5", named(Key::f5), normal, "\x1B[15~"},
      {"F6 skips 16", named(Key::f6), normal, "\x1B[17~"},
      {"F10", named(Key::f10), normal, "\x1B[21~"},
      {"F11 skips 22", named(Key::f11), normal, "\x1B[23~"},
      {"F12", named(Key::f12), normal, "\x1B[24~"},
      {"Control-F12", modified(Key::f12, {.control = true}), normal, "\x1B[24;5~"},
      {"Insert", named(Key::insert), normal, "\x1B[2~"},
      {"Delete", named(Key::delete_key), normal, "\x1B[3~"},
      {"Shift-Delete", modified(Key::delete_key, {.shift = true}), normal, "\x1B[3;2~"},
      {"Page Up", named(Key::page_up), normal, "\x1B[5~"},
      {"Control-Page Down", modified(Key::page_down, {.control = true}), normal, "\x1B[6;5~"},
      {"keypad 5 normally sends 5", named(Key::keypad_5), normal, "5"},
      {"keypad Enter normally sends CR", named(Key::keypad_enter), normal, "\x0D"},
      {"keypad 0 in application keypad mode", named(Key::keypad_0), keypad_application, "\x1BOp"},
      {"keypad Enter in application keypad mode", named(Key::keypad_enter), keypad_application, "\x1BOM"},
      {"keypad minus in application keypad mode", named(Key::keypad_minus), keypad_application, "\x1BOm"},
      {"keypad mode leaves the cursor keys alone", named(Key::arrow_up), keypad_application, "\x1B[A"},
      {"cursor mode leaves the keypad alone", named(Key::keypad_7), cursor_application, "7"},
  };
  for (const ModeCase& test_case : cases) {
    EXPECT_EQ(bytes_for_key(test_case.event, test_case.modes), test_case.bytes) << test_case.name;
  }
}

TEST(KeyEncoding, MapsEveryLetterToItsPlaceInTheAlphabet) {
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    // The letters are contiguous in ASCII, so c gives 'c' - 'a' + 1 = 3. The count-and-character
    // constructor makes a one-byte string of that value.
    const std::string expected(1, static_cast<char>(letter - 'a' + 1));
    EXPECT_EQ(bytes_for_key(character(std::string(1, letter), "", control)), expected) << letter;
    const char upper = static_cast<char>(letter - 'a' + 'A');
    EXPECT_EQ(bytes_for_key(character(std::string(1, upper), "", control)), expected) << upper;
  }
  // The neighbours of the letters in ASCII are not letters.
  for (const char* neighbour : {"@", "[", "`", "{"}) {
    // A range check one place too wide would show here: [ follows Z, and counted as a letter it
    // would become 27, the Escape byte.
    EXPECT_EQ(bytes_for_key(character(neighbour, "", control)), neighbour);
  }
}

}  // namespace
}  // namespace remote::vt
