// The driver's key events against the window backend's own translator, fed the SDL events an
// X11 window sends for the same keys on a US layout.
#include "platform/ui/testing/keystrokes.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "platform/ui/window/event_translator.hpp"

namespace varn_ui::testing {
namespace {

using input::NamedKey;

// Flattens a key event into one line so that whole sequences compare with EXPECT_EQ and a mismatch
// prints readably. The modifiers print as four digits in the order control, shift, alt, super, so
// shift alone reads "mods=0100".
std::string describe(const input::Event& event) {
  const auto* key = std::get_if<input::KeyEvent>(&event);
  if (key == nullptr) {
    return "not a key event";
  }
  std::ostringstream out;
  // A missing code prints as "none", which keeps it distinct from a code of 0.
  out << (key->pressed ? "press" : "release") << " key=" << static_cast<int>(key->key)
      << " code=" << (key->code ? std::to_string(*key->code) : "none") << " mods=" << key->modifiers.control
      << key->modifiers.shift << key->modifiers.alt << key->modifiers.super << " text='" << key->text
      << "' character='" << key->character << "'";
  return out.str();
}

std::vector<std::string> describe_all(const std::vector<input::Event>& events) {
  std::vector<std::string> out;
  for (const auto& event : events) {
    out.push_back(describe(event));
  }
  return out;
}

// SDL has separate bits for the left and right modifier keys; the left ones stand for a held
// modifier here.
Uint16 sdl_mods(input::Modifiers m) {
  return static_cast<Uint16>((m.control ? KMOD_LCTRL : 0) | (m.shift ? KMOD_LSHIFT : 0) | (m.alt ? KMOD_LALT : 0) |
                             (m.super ? KMOD_LGUI : 0));
}

// What SDL queues for one key: the press, the text it typed (if any), the release.
struct SdlKey {
  // An unknown scancode means that no key is involved, and translated() then sends neither a press
  // nor a release.
  SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;
  SDL_Keycode sym = SDLK_UNKNOWN;
  input::Modifiers modifiers;
  // Must not be null, since translated() reads its first byte. An empty string means that the key
  // typed nothing.
  const char* text = "";
};

// Builds the expected side of each comparison: press, typed text and release go through a fresh
// translator in that order. finish() also receives the list, so the events are read only after it
// has run.
std::vector<input::Event> translated(const SdlKey& key) {
  window::EventTranslator translator;
  std::vector<window::WindowEvent> out;
  auto key_event = [&](Uint32 type) {
    SDL_Event event{};
    event.type = type;
    // SDL carries press or release both in the event type and in this field, so the two are kept
    // in agreement.
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = key.scancode;
    event.key.keysym.sym = key.sym;
    event.key.keysym.mod = sdl_mods(key.modifiers);
    return event;
  };
  if (key.scancode != SDL_SCANCODE_UNKNOWN) {
    translator.feed(key_event(SDL_KEYDOWN), out);
  }
  if (*key.text != '\0') {
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    // Copies at most one byte less than the buffer holds. The event is zero-initialised, so the
    // last byte remains the terminator.
    std::strncpy(text.text.text, key.text, sizeof text.text.text - 1);
    translator.feed(text, out);
  }
  if (key.scancode != SDL_SCANCODE_UNKNOWN) {
    translator.feed(key_event(SDL_KEYUP), out);
  }
  translator.finish(out);
  std::vector<input::Event> events;
  for (auto& event : out) {
    // Throws if the translator produced something other than an input event, so an unexpected
    // window event fails the test.
    events.push_back(std::get<input::Event>(event));
  }
  return events;
}

TEST(KeyStrokes, CharactersMatchWhatTheWindowBackendDelivers) {
  struct Case {
    const char* character;
    input::Modifiers modifiers;
    SdlKey sdl;
  };
  const input::Modifiers none;
  const input::Modifiers shift{.shift = true};
  const input::Modifiers control{.control = true};
  // The second column is what the caller asks for, and the SDL entry shows what must result. "A"
  // without modifiers and "a" with shift both give the A key with shift held and the text "A". "Q"
  // with control gains shift in the same way, because the layout needs it for a capital.
  const Case cases[] = {
      {"a", none, {SDL_SCANCODE_A, SDLK_a, none, "a"}},
      {"A", none, {SDL_SCANCODE_A, SDLK_a, shift, "A"}},
      {"a", shift, {SDL_SCANCODE_A, SDLK_a, shift, "A"}},
      {"7", none, {SDL_SCANCODE_7, SDLK_7, none, "7"}},
      {"!", none, {SDL_SCANCODE_1, SDLK_1, shift, "!"}},
      {"~", none, {SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE, shift, "~"}},
      {"/", none, {SDL_SCANCODE_SLASH, SDLK_SLASH, none, "/"}},
      {" ", none, {SDL_SCANCODE_SPACE, SDLK_SPACE, none, " "}},
      // Control keeps the text from being typed; the character still names the key.
      {"v", control, {SDL_SCANCODE_V, SDLK_v, control, ""}},
      {"Q", control, {SDL_SCANCODE_Q, SDLK_q, {.control = true, .shift = true}, ""}},
      {"x", {.alt = true}, {SDL_SCANCODE_X, SDLK_x, {.alt = true}, "x"}},
      // No key of the layout types these: they arrive as text alone.
      {"ü", none, {SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN, none, "ü"}},
      {"€", none, {SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN, none, "€"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.character);
    EXPECT_EQ(describe_all(key_strokes(c.character, c.modifiers)), describe_all(translated(c.sdl)));
  }
}

TEST(KeyStrokes, NamedKeysMatchWhatTheWindowBackendDelivers) {
  struct Case {
    NamedKey key;
    input::Modifiers modifiers;
    SdlKey sdl;
  };
  // Only Space types text, and only without control. Enter and Tab are expected as bare keys, with
  // no newline or tab character in their text.
  const Case cases[] = {
      {NamedKey::Enter, {}, {SDL_SCANCODE_RETURN, SDLK_RETURN, {}, ""}},
      {NamedKey::Tab, {.shift = true}, {SDL_SCANCODE_TAB, SDLK_TAB, {.shift = true}, ""}},
      {NamedKey::Backspace, {}, {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, {}, ""}},
      {NamedKey::Delete, {}, {SDL_SCANCODE_DELETE, SDLK_DELETE, {}, ""}},
      {NamedKey::Escape, {}, {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, {}, ""}},
      {NamedKey::Space, {}, {SDL_SCANCODE_SPACE, SDLK_SPACE, {}, " "}},
      {NamedKey::Space, {.control = true}, {SDL_SCANCODE_SPACE, SDLK_SPACE, {.control = true}, ""}},
      {NamedKey::ArrowLeft, {.control = true, .shift = true},
       {SDL_SCANCODE_LEFT, SDLK_LEFT, {.control = true, .shift = true}, ""}},
      {NamedKey::PageDown, {}, {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, {}, ""}},
      {NamedKey::F5, {}, {SDL_SCANCODE_F5, SDLK_F5, {}, ""}},
      {NamedKey::F12, {}, {SDL_SCANCODE_F12, SDLK_F12, {}, ""}},
  };
  for (const Case& c : cases) {
    // The key is traced by its number because the enum has no printable name here.
    SCOPED_TRACE(static_cast<int>(c.key));
    EXPECT_EQ(describe_all(key_strokes(c.key, c.modifiers)), describe_all(translated(c.sdl)));
  }
  // None stands for no key, so it gives an empty list instead of a press with an empty key.
  EXPECT_TRUE(key_strokes(NamedKey::None).empty());
}

TEST(KeyStrokes, TypingIsEveryCharacterInTurn) {
  std::vector<input::Event> expected;
  // The expected sequence joins the strokes of each part: the newline in the typed string becomes
  // Enter and the tab becomes the Tab key. "ß" checks that a two-byte character is taken as one
  // unit.
  for (const auto& part : {key_strokes("H"), key_strokes("i"), key_strokes("ß"), key_strokes(NamedKey::Enter),
                           key_strokes(NamedKey::Tab)}) {
    expected.insert(expected.end(), part.begin(), part.end());
  }
  EXPECT_EQ(describe_all(typing("Hiß\n\t")), describe_all(expected));
  // The byte 0xff never occurs in UTF-8. One bad byte rejects the whole string, so not even the
  // readable part before it is typed.
  EXPECT_TRUE(typing("bad \xff byte").empty());
  EXPECT_TRUE(key_strokes("ab").empty()) << "one character at a time";
}

}  // namespace
}  // namespace varn_ui::testing
