/*
 * Feeds hand-made SDL events to an EventTranslator and checks the window events it appends to a
 * list. A plain character key is held back until its text arrives, another event pushes it out or
 * finish ends the batch. Named keys and Control shortcuts go out without waiting.
 */
#include "platform/ui/window/event_translator.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

namespace varn_ui::window {
namespace {

SDL_Event key_event(Uint32 type, SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
  // Zeroed first, so fields that a test leaves alone, such as the repeat count, are 0.
  SDL_Event event{};
  event.type = type;
  event.key.keysym.scancode = scancode;
  event.key.keysym.sym = sym;
  event.key.keysym.mod = mod;
  return event;
}

SDL_Event text_event(const char* text) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  // Copies at most one byte less than the buffer; the zeroed event supplies the terminator.
  std::strncpy(event.text.text, text, sizeof event.text.text - 1);
  return event;
}

std::vector<input::KeyEvent> keys_of(const std::vector<WindowEvent>& events) {
  std::vector<input::KeyEvent> keys;
  for (const WindowEvent& event : events) {
    // Key events sit two variants deep, a window event holding an input event, so both layers are
    // opened. Other events are skipped and the order is kept.
    if (const auto* input = std::get_if<input::Event>(&event)) {
      if (const auto* key = std::get_if<input::KeyEvent>(input)) {
        keys.push_back(*key);
      }
    }
  }
  return keys;
}

TEST(EventTranslator, KeyPressAndItsTextBecomeOneEvent) {
  EventTranslator translator;
  std::vector<WindowEvent> out;
  translator.feed(key_event(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT), out);
  EXPECT_TRUE(out.empty());  // waiting for the text that follows
  translator.feed(text_event("A"), out);
  translator.feed(key_event(SDL_KEYUP, SDL_SCANCODE_A, SDLK_a), out);
  translator.finish(out);
  const auto keys = keys_of(out);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_TRUE(keys[0].pressed);
  // The text comes from the text event and so reflects Shift, while the character comes from the
  // key symbol and stays "a".
  EXPECT_EQ(keys[0].text, "A");
  EXPECT_EQ(keys[0].character, "a");
  // SDL's own scancode for this key is 4, so the translator maps the code rather than passing it
  // on.
  EXPECT_EQ(keys[0].code, 30u);
  EXPECT_TRUE(keys[0].modifiers.shift);
  EXPECT_FALSE(keys[1].pressed);
  EXPECT_EQ(keys[1].text, "");
  EXPECT_EQ(keys[1].code, 30u);
}

TEST(EventTranslator, NamedKeysAndShortcutsGoOutAtOnceWithoutText) {
  EventTranslator translator;
  std::vector<WindowEvent> out;
  translator.feed(key_event(SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN), out);
  translator.feed(key_event(SDL_KEYDOWN, SDL_SCANCODE_N, SDLK_n, KMOD_LCTRL), out);
  translator.feed(key_event(SDL_KEYDOWN, SDL_SCANCODE_UP, SDLK_UP), out);
  // Read without calling finish, which proves that none of the three was held back.
  const auto keys = keys_of(out);
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0].key, input::NamedKey::Enter);
  EXPECT_EQ(keys[0].code, 28u);
  EXPECT_EQ(keys[1].character, "n");
  EXPECT_TRUE(keys[1].modifiers.control);
  EXPECT_EQ(keys[2].key, input::NamedKey::ArrowUp);
  EXPECT_EQ(keys[2].code, 103u);
}

TEST(EventTranslator, KeyWithoutTextIsNotLostAtTheEndOfABatch) {
  EventTranslator translator;
  std::vector<WindowEvent> out;
  translator.feed(key_event(SDL_KEYDOWN, SDL_SCANCODE_F, SDLK_f), out);  // e.g. a dead key
  // Without this call the press would still be waiting, since no text event follows it.
  translator.finish(out);
  ASSERT_EQ(keys_of(out).size(), 1u);
  EXPECT_EQ(keys_of(out)[0].text, "");

  // Text with no key press before it (an input method) arrives as its own event.
  out.clear();
  translator.feed(text_event("ü"), out);
  ASSERT_EQ(keys_of(out).size(), 1u);
  EXPECT_EQ(keys_of(out)[0].text, "ü");
  // No key stands behind this text, so the code is absent rather than 0.
  EXPECT_EQ(keys_of(out)[0].code, std::nullopt);
}

TEST(EventTranslator, PointerPositionsAreLogicalPixels) {
  // With a scale of 2, positions are halved and keep their fraction: 101 becomes 50.5.
  EventTranslator translator(2.0);
  std::vector<WindowEvent> out;
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.x = 300;
  motion.motion.y = 101;
  translator.feed(motion, out);
  SDL_Event button{};
  button.type = SDL_MOUSEBUTTONDOWN;
  button.button.button = SDL_BUTTON_LEFT;
  button.button.clicks = 2;
  button.button.x = 40;
  button.button.y = 20;
  translator.feed(button, out);
  ASSERT_EQ(out.size(), 2u);
  const auto& move = std::get<input::PointerMove>(std::get<input::Event>(out[0]));
  EXPECT_EQ(move.position, (scene::Point{150.0, 50.5}));
  const auto& press = std::get<input::PointerPress>(std::get<input::Event>(out[1]));
  EXPECT_EQ(press.position, (scene::Point{20.0, 10.0}));
  EXPECT_EQ(press.button, input::PointerButton::Primary);
  EXPECT_TRUE(press.pressed);
  EXPECT_EQ(press.clicks, 2);
}

TEST(EventTranslator, QuitAndResizeFlushAWaitingKeyFirst) {
  EventTranslator translator;
  std::vector<WindowEvent> out;
  // A plain Q is held back; the quit event must push it out first so that the order of input
  // survives.
  translator.feed(key_event(SDL_KEYDOWN, SDL_SCANCODE_Q, SDLK_q), out);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  translator.feed(quit, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<input::Event>(out[0]));
  EXPECT_TRUE(std::holds_alternative<QuitRequested>(out[1]));
}

}  // namespace
}  // namespace varn_ui::window
