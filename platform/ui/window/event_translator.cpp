/*
 * Translates SDL events into the window's own events, appending them in order. SDL reports a key
 * press and the text it types separately, so a press that may type is held in pending_key_ until
 * its text or another translated event arrives. Call feed for each event of a batch and then
 * finish, which releases a press that is still held.
 */
#include "platform/ui/window/event_translator.hpp"

#include <SDL.h>

#include "platform/ui/input/linux_key_codes.hpp"

namespace varn_ui::window {
namespace {

// Left and right variants of a modifier share one name, as do Return and the keypad's Enter.
input::NamedKey named_key(SDL_Keycode key) {
  using input::NamedKey;
  switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return NamedKey::Enter;
    case SDLK_TAB:
      return NamedKey::Tab;
    case SDLK_ESCAPE:
      return NamedKey::Escape;
    case SDLK_UP:
      return NamedKey::ArrowUp;
    case SDLK_DOWN:
      return NamedKey::ArrowDown;
    case SDLK_LEFT:
      return NamedKey::ArrowLeft;
    case SDLK_RIGHT:
      return NamedKey::ArrowRight;
    case SDLK_HOME:
      return NamedKey::Home;
    case SDLK_END:
      return NamedKey::End;
    case SDLK_BACKSPACE:
      return NamedKey::Backspace;
    case SDLK_DELETE:
      return NamedKey::Delete;
    case SDLK_SPACE:
      return NamedKey::Space;
    case SDLK_PAGEUP:
      return NamedKey::PageUp;
    case SDLK_PAGEDOWN:
      return NamedKey::PageDown;
    case SDLK_INSERT:
      return NamedKey::Insert;
    case SDLK_F1:
      return NamedKey::F1;
    case SDLK_F2:
      return NamedKey::F2;
    case SDLK_F3:
      return NamedKey::F3;
    case SDLK_F4:
      return NamedKey::F4;
    case SDLK_F5:
      return NamedKey::F5;
    case SDLK_F6:
      return NamedKey::F6;
    case SDLK_F7:
      return NamedKey::F7;
    case SDLK_F8:
      return NamedKey::F8;
    case SDLK_F9:
      return NamedKey::F9;
    case SDLK_F10:
      return NamedKey::F10;
    case SDLK_F11:
      return NamedKey::F11;
    case SDLK_F12:
      return NamedKey::F12;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
      return NamedKey::Control;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
      return NamedKey::Shift;
    case SDLK_LALT:
    case SDLK_RALT:
      return NamedKey::Alt;
    case SDLK_LGUI:
    case SDLK_RGUI:
      return NamedKey::Super;
    case SDLK_CAPSLOCK:
      return NamedKey::CapsLock;
    default:
      // Letters, digits and punctuation end up here; feed relies on None to recognise keys that
      // may type.
      return NamedKey::None;
  }
}

// The SDL masks combine the left and right key, so either one sets the flag.
input::Modifiers modifiers_of(Uint16 mod) {
  input::Modifiers m;
  m.control = (mod & KMOD_CTRL) != 0;
  m.shift = (mod & KMOD_SHIFT) != 0;
  m.alt = (mod & KMOD_ALT) != 0;
  m.super = (mod & KMOD_GUI) != 0;
  return m;
}

input::PointerButton button_of(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return input::PointerButton::Primary;
    case SDL_BUTTON_RIGHT:
      return input::PointerButton::Secondary;
    case SDL_BUTTON_MIDDLE:
      return input::PointerButton::Middle;
    default:
      return input::PointerButton::Other;
  }
}

}  // namespace

// Translated events flush the held key before adding their own, which keeps the press ahead of
// whatever followed it.
void EventTranslator::feed(const SDL_Event& event, std::vector<WindowEvent>& out) {
  auto flush_pending_key = [&] {
    if (pending_key_) {
      out.emplace_back(input::Event{std::move(*pending_key_)});
      // Moving out of an optional leaves it engaged, so without the reset the same key would be
      // sent again.
      pending_key_.reset();
    }
  };
  switch (event.type) {
    case SDL_QUIT:
      flush_pending_key();
      out.emplace_back(QuitRequested{});
      return;
    case SDL_WINDOWEVENT:
      // An exposed window is reported as Resized too. Other window events produce nothing and
      // leave a held key waiting.
      if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
          event.window.event == SDL_WINDOWEVENT_EXPOSED) {
        flush_pending_key();
        out.emplace_back(Resized{});
      }
      return;
    case SDL_TEXTINPUT:
      // Joins the text to its press, so typing one letter gives a single event with both key and
      // text. It is sent at once, so a further text event becomes an event of its own.
      if (pending_key_ && pending_key_->pressed) {
        pending_key_->text += event.text.text;
        flush_pending_key();
      } else {
        // Text with no press waiting, as an input method can produce, is sent as a key event that
        // carries only text.
        flush_pending_key();
        input::KeyEvent key;
        key.text = event.text.text;
        key.character = key.text;
        out.emplace_back(input::Event{std::move(key)});
      }
      return;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      flush_pending_key();
      input::KeyEvent key;
      key.pressed = event.type == SDL_KEYDOWN;
      key.key = named_key(event.key.keysym.sym);
      // The scancode names the physical key, while the keycode used above follows the keyboard
      // layout.
      key.code = input::linux_code_from_sdl_scancode(event.key.keysym.scancode);
      key.modifiers = modifiers_of(event.key.keysym.mod);
      const SDL_Keycode sym = event.key.keysym.sym;
      // SDL keycodes in this range equal the ASCII character without shift, so Shift+A has "a"
      // here and "A" in its text. The bounds leave out Return and Delete.
      if (sym >= 0x20 && sym < 0x7f) {
        key.character = std::string(1, static_cast<char>(sym));
      }
      // Only a press of a key that can type waits for its text; everything else goes now.
      const bool may_type = key.pressed && !key.modifiers.any_command() &&
                            (key.key == input::NamedKey::None || key.key == input::NamedKey::Space);
      if (may_type) {
        pending_key_ = std::move(key);
      } else {
        out.emplace_back(input::Event{std::move(key)});
      }
      return;
    }
    case SDL_MOUSEMOTION:
      flush_pending_key();
      out.emplace_back(
          input::Event{input::PointerMove{{to_logical(event.motion.x), to_logical(event.motion.y)}}});
      return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      flush_pending_key();
      input::PointerPress press;
      press.position = {to_logical(event.button.x), to_logical(event.button.y)};
      press.button = button_of(event.button.button);
      press.pressed = event.type == SDL_MOUSEBUTTONDOWN;
      // SDL counts quick repeated clicks; TextInput selects a word from 2 upwards.
      press.clicks = event.button.clicks;
      // SDL button events carry no modifiers, so the current keyboard state is read; shift-click
      // selection depends on it.
      press.modifiers = modifiers_of(static_cast<Uint16>(SDL_GetModState()));
      out.emplace_back(input::Event{press});
      return;
    }
    case SDL_MOUSEWHEEL: {
      flush_pending_key();
      input::Wheel wheel;
      int x = 0;
      int y = 0;
      // This is the pointer position SDL currently holds, not one stored with the wheel event.
      SDL_GetMouseState(&x, &y);
      wheel.position = {to_logical(x), to_logical(y)};
      // Flipped devices report opposite signs, and this undoes it: 1 in normal mode and -1 in
      // flipped mode both give dy = -1.
      const double sign = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0 : 1.0;
      wheel.dx = sign * event.wheel.preciseX;
      // SDL reports positive y for scrolling away from the user, which moves content down.
      wheel.dy = -sign * event.wheel.preciseY;
      wheel.unit = input::WheelUnit::Lines;
      wheel.modifiers = modifiers_of(static_cast<Uint16>(SDL_GetModState()));
      out.emplace_back(input::Event{wheel});
      return;
    }
    default:
      // Unlisted events do not flush, so a held key can still receive its text after them.
      return;
  }
}

// Sends a held press without text when the batch ends. Text that arrives later then goes out as
// its own event.
void EventTranslator::finish(std::vector<WindowEvent>& out) {
  if (pending_key_) {
    out.emplace_back(input::Event{std::move(*pending_key_)});
    pending_key_.reset();
  }
}

}  // namespace varn_ui::window
