/*
 * Translates toolkit key events into what each transport takes as key input. One table pairs a
 * toolkit named key with its terminal and desktop counterparts; the terminal and desktop functions
 * both search it, while the device function skips it and works from the physical key code. No
 * state is kept between calls, so they can be made in any order.
 */
#include "remote/app/pages/session/remote_input.hpp"

#include <array>
#include <utility>

#include "remote/rfb/keysyms.hpp"

namespace remote::app::pages::session {
namespace {

using varn_ui::input::NamedKey;

struct NamedKeyMapping {
  NamedKey toolkit;
  vt::Key terminal;
  // Home and End hold `other` here, the same value desktop_keysym passes for a key outside the
  // table, so for them the text is the only other thing the lookup gets.
  rfb::NamedKey desktop;
};

// clang-format off
constexpr std::array<NamedKeyMapping, 12> kNamedKeys{{
    {NamedKey::Enter,      vt::Key::enter,       rfb::NamedKey::enter},
    {NamedKey::Tab,        vt::Key::tab,         rfb::NamedKey::tab},
    {NamedKey::Space,      vt::Key::space,       rfb::NamedKey::space},
    {NamedKey::Backspace,  vt::Key::backspace,   rfb::NamedKey::backspace},
    {NamedKey::Escape,     vt::Key::escape,      rfb::NamedKey::escape},
    {NamedKey::Delete,     vt::Key::delete_key,  rfb::NamedKey::delete_key},
    {NamedKey::ArrowUp,    vt::Key::arrow_up,    rfb::NamedKey::up},
    {NamedKey::ArrowDown,  vt::Key::arrow_down,  rfb::NamedKey::down},
    {NamedKey::ArrowRight, vt::Key::arrow_right, rfb::NamedKey::right},
    {NamedKey::ArrowLeft,  vt::Key::arrow_left,  rfb::NamedKey::left},
    {NamedKey::Home,       vt::Key::home,        rfb::NamedKey::other},
    {NamedKey::End,        vt::Key::end,         rfb::NamedKey::other},
}};
// clang-format on

const NamedKeyMapping* named_mapping(NamedKey key) {
  // The returned pointer refers to the static table and stays valid; null means the key, such as
  // None, has no row.
  for (const NamedKeyMapping& mapping : kNamedKeys) {
    if (mapping.toolkit == key) {
      return &mapping;
    }
  }
  return nullptr;
}

}  // namespace

std::string terminal_bytes(const varn_ui::input::KeyEvent& key) {
  vt::KeyEvent event;
  if (const NamedKeyMapping* named = named_mapping(key.key)) {
    event.key = named->terminal;
  } else if (key.key == NamedKey::None && (!key.character.empty() || !key.text.empty())) {
    // Only a key with no name that carries text counts as a character. A named key without a row
    // leaves event.key at its default.
    event.key = vt::Key::character;
  }
  event.character = key.character;
  event.text = key.text;
  // Filled by position, so the order control, shift, alt, super has to match the terminal type.
  event.modifiers = {key.modifiers.control, key.modifiers.shift, key.modifiers.alt, key.modifiers.super};
  return vt::bytes_for_key(event);
}

std::optional<std::uint32_t> desktop_keysym(const varn_ui::input::KeyEvent& key) {
  const NamedKeyMapping* named = named_mapping(key.key);
  return rfb::keysym_for_key_press(named != nullptr ? named->desktop : rfb::NamedKey::other, key.text);
}

std::optional<device::KeyRouting> device_key(const varn_ui::input::KeyEvent& key, bool fullscreen) {
  if (!key.code) {
    return std::nullopt;
  }
  return device::route_key(*key.code, key.pressed, fullscreen);
}

}  // namespace remote::app::pages::session
