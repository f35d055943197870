/*
 * Builds the key events a US keyboard would produce for named keys, single characters and whole
 * texts. typing() splits a text into characters and hands each to key_strokes(), which finds the
 * key in the tables, settles the Shift state and lets press_and_release() make the pair of events.
 * A character without a US key becomes a single text event instead. Input that cannot be turned
 * into keys gives an empty list rather than an error, so a caller that forwards the list sends
 * nothing.
 */
#include "platform/ui/testing/keystrokes.hpp"

#include <SDL_scancode.h>

#include <array>
#include <optional>
#include <string>

#include "platform/base/utf8.hpp"
#include "platform/ui/input/linux_key_codes.hpp"

namespace varn_ui::testing {
namespace {

using input::NamedKey;

struct NamedScancode {
  NamedKey key;
  SDL_Scancode scancode;
};

// Modifier names stand for the left-hand key of each pair. A named key missing from this table
// makes key_strokes() return an empty list, so a new one needs an entry here.
constexpr std::array named_scancodes{
    NamedScancode{NamedKey::Enter, SDL_SCANCODE_RETURN},     NamedScancode{NamedKey::Tab, SDL_SCANCODE_TAB},
    NamedScancode{NamedKey::Escape, SDL_SCANCODE_ESCAPE},    NamedScancode{NamedKey::ArrowUp, SDL_SCANCODE_UP},
    NamedScancode{NamedKey::ArrowDown, SDL_SCANCODE_DOWN},   NamedScancode{NamedKey::ArrowLeft, SDL_SCANCODE_LEFT},
    NamedScancode{NamedKey::ArrowRight, SDL_SCANCODE_RIGHT}, NamedScancode{NamedKey::Home, SDL_SCANCODE_HOME},
    NamedScancode{NamedKey::End, SDL_SCANCODE_END},          NamedScancode{NamedKey::Backspace, SDL_SCANCODE_BACKSPACE},
    NamedScancode{NamedKey::Delete, SDL_SCANCODE_DELETE},    NamedScancode{NamedKey::Space, SDL_SCANCODE_SPACE},
    NamedScancode{NamedKey::PageUp, SDL_SCANCODE_PAGEUP},    NamedScancode{NamedKey::PageDown, SDL_SCANCODE_PAGEDOWN},
    NamedScancode{NamedKey::Insert, SDL_SCANCODE_INSERT},    NamedScancode{NamedKey::F1, SDL_SCANCODE_F1},
    NamedScancode{NamedKey::F2, SDL_SCANCODE_F2},            NamedScancode{NamedKey::F3, SDL_SCANCODE_F3},
    NamedScancode{NamedKey::F4, SDL_SCANCODE_F4},            NamedScancode{NamedKey::F5, SDL_SCANCODE_F5},
    NamedScancode{NamedKey::F6, SDL_SCANCODE_F6},            NamedScancode{NamedKey::F7, SDL_SCANCODE_F7},
    NamedScancode{NamedKey::F8, SDL_SCANCODE_F8},            NamedScancode{NamedKey::F9, SDL_SCANCODE_F9},
    NamedScancode{NamedKey::F10, SDL_SCANCODE_F10},          NamedScancode{NamedKey::F11, SDL_SCANCODE_F11},
    NamedScancode{NamedKey::F12, SDL_SCANCODE_F12},          NamedScancode{NamedKey::Control, SDL_SCANCODE_LCTRL},
    NamedScancode{NamedKey::Shift, SDL_SCANCODE_LSHIFT},     NamedScancode{NamedKey::Alt, SDL_SCANCODE_LALT},
    NamedScancode{NamedKey::Super, SDL_SCANCODE_LGUI},       NamedScancode{NamedKey::CapsLock, SDL_SCANCODE_CAPSLOCK},
};

// The keys of a US layout that type something besides the letters, plain and with Shift.
struct UsKey {
  // Also serves as the key symbol in KeyEvent::character, which stays unshifted while Shift is
  // held.
  char plain;
  char shifted;
  SDL_Scancode scancode;
};

// No character belongs to two keys, so the order of the entries does not matter. Space has the
// same character in both fields and types a space with or without Shift.
constexpr std::array us_keys{
    UsKey{'1', '!', SDL_SCANCODE_1},          UsKey{'2', '@', SDL_SCANCODE_2},
    UsKey{'3', '#', SDL_SCANCODE_3},          UsKey{'4', '$', SDL_SCANCODE_4},
    UsKey{'5', '%', SDL_SCANCODE_5},          UsKey{'6', '^', SDL_SCANCODE_6},
    UsKey{'7', '&', SDL_SCANCODE_7},          UsKey{'8', '*', SDL_SCANCODE_8},
    UsKey{'9', '(', SDL_SCANCODE_9},          UsKey{'0', ')', SDL_SCANCODE_0},
    UsKey{'-', '_', SDL_SCANCODE_MINUS},      UsKey{'=', '+', SDL_SCANCODE_EQUALS},
    UsKey{'[', '{', SDL_SCANCODE_LEFTBRACKET}, UsKey{']', '}', SDL_SCANCODE_RIGHTBRACKET},
    UsKey{'\\', '|', SDL_SCANCODE_BACKSLASH}, UsKey{';', ':', SDL_SCANCODE_SEMICOLON},
    UsKey{'\'', '"', SDL_SCANCODE_APOSTROPHE}, UsKey{'`', '~', SDL_SCANCODE_GRAVE},
    UsKey{',', '<', SDL_SCANCODE_COMMA},      UsKey{'.', '>', SDL_SCANCODE_PERIOD},
    UsKey{'/', '?', SDL_SCANCODE_SLASH},      UsKey{' ', ' ', SDL_SCANCODE_SPACE},
};

// Finds the key that types c, plain or shifted, or nothing for a character such as an accented
// letter. The result does not tell which of the two matched; the caller compares c with the plain
// character.
std::optional<UsKey> us_key_for(char32_t c) {
  if (c >= 'a' && c <= 'z') {
    const char plain = static_cast<char>(c);
    // SDL numbers the letter scancodes consecutively from A, so 'c' gives SDL_SCANCODE_A + 2 with
    // 'C' as its shifted character.
    return UsKey{plain, static_cast<char>(plain - 'a' + 'A'), static_cast<SDL_Scancode>(SDL_SCANCODE_A + (plain - 'a'))};
  }
  if (c >= 'A' && c <= 'Z') {
    // An uppercase letter is on the same key as its lowercase one, so 'C' is looked up as 'c'.
    return us_key_for(c - 'A' + 'a');
  }
  for (const UsKey& key : us_keys) {
    if (static_cast<char32_t>(key.plain) == c || static_cast<char32_t>(key.shifted) == c) {
      return key;
    }
  }
  return std::nullopt;
}

// A press and its release; only a press of a key that can type, without a command modifier,
// carries the text (the backend merges the text input that follows the press into it).
std::vector<input::Event> press_and_release(input::KeyEvent press, std::string typed) {
  if (!press.modifiers.any_command()) {
    press.text = std::move(typed);
  }
  // Copied from the finished press so that key, code, character and modifiers agree. The text is
  // then cleared, or the release would type it a second time.
  input::KeyEvent release = press;
  release.pressed = false;
  release.text.clear();
  return {press, release};
}

}  // namespace

// Held modifiers appear only as flags on the two events; no separate press of Shift or Control is
// produced.
std::vector<input::Event> key_strokes(NamedKey key, input::Modifiers modifiers) {
  for (const NamedScancode& named : named_scancodes) {
    if (named.key != key) {
      continue;
    }
    input::KeyEvent press;
    press.key = key;
    press.code = input::linux_code_from_sdl_scancode(named.scancode);
    press.modifiers = modifiers;
    // Space is the one named key whose key symbol is a printable character.
    std::string typed;
    if (key == NamedKey::Space) {
      press.character.push_back(' ');
      typed.push_back(' ');
    }
    return press_and_release(std::move(press), std::move(typed));
  }
  return {};
}

std::vector<input::Event> key_strokes(std::string_view character, input::Modifiers modifiers) {
  std::size_t at = 0;
  const auto scalar = varn_base::utf8::decode_next(character, at);
  // The argument must be exactly one scalar: malformed text or trailing bytes give no events. A
  // letter followed by a combining accent counts as two scalars and is refused as well.
  if (!scalar || at != character.size()) {
    return {};
  }
  const auto key = us_key_for(*scalar);
  if (!key) {
    // With no key to press, the character arrives as text alone: one event, with no release, and
    // with the key code and modifiers left at their defaults.
    input::KeyEvent text_only;
    text_only.text = std::string(character);
    text_only.character = std::string(character);
    return {text_only};
  }
  // The character itself can demand Shift: 'A' or '!' sets it even when the caller did not, and
  // other modifiers are kept.
  if (*scalar != static_cast<char32_t>(key->plain)) {
    modifiers.shift = true;
  }
  input::KeyEvent press;
  // A space given as a character is named as well, so it looks the same as one sent through
  // NamedKey::Space.
  press.key = key->plain == ' ' ? NamedKey::Space : NamedKey::None;
  press.code = input::linux_code_from_sdl_scancode(key->scancode);
  press.modifiers = modifiers;
  // For '!' the character is "1" while the text below is "!".
  press.character = std::string(1, key->plain);
  // Reads the Shift state after the adjustment above, so 'a' passed with Shift held types "A".
  return press_and_release(std::move(press), std::string(1, modifiers.shift ? key->shifted : key->plain));
}

std::vector<input::Event> typing(std::string_view text) {
  // Checking the whole text first means a malformed byte near the end yields no events at all
  // instead of half the text. It also lets the loop dereference each decoded scalar without a
  // test.
  if (!varn_base::utf8::is_valid(text)) {
    return {};
  }
  std::vector<input::Event> events;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = at;
    // Decoding moves at past the scalar, which is the loop's only step. The bytes from start to at
    // are then that one character, two of them for an accented letter such as U+00E9.
    const char32_t scalar = *varn_base::utf8::decode_next(text, at);
    // Newline and tab are not in the US key table and would otherwise become text-only events. As
    // named keys they give a press and a release, so "a\n" produces four events.
    std::vector<input::Event> strokes = scalar == '\n'   ? key_strokes(NamedKey::Enter)
                                        : scalar == '\t' ? key_strokes(NamedKey::Tab)
                                                         : key_strokes(text.substr(start, at - start));
    events.insert(events.end(), strokes.begin(), strokes.end());
  }
  return events;
}

}  // namespace varn_ui::testing
