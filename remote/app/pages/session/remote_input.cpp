#include "remote/app/pages/session/remote_input.hpp"

#include <array>
#include <unordered_map>
#include <utility>

#include "remote/rfb/keysyms.hpp"

namespace remote::app::pages::session {
namespace {

using varn_ui::input::NamedKey;

struct NamedKeyMapping {
  NamedKey toolkit;
  vt::Key terminal;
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
  for (const NamedKeyMapping& mapping : kNamedKeys) {
    if (mapping.toolkit == key) {
      return &mapping;
    }
  }
  return nullptr;
}

// The toolkit reports physical keys by their Linux code; the device mapping still names them by
// USB usage. Every usage the device accepts, found by its Linux code.
const std::unordered_map<std::uint32_t, device::PhysicalKey>& physical_keys_by_linux_code() {
  static const auto table = [] {
    std::unordered_map<std::uint32_t, device::PhysicalKey> keys;
    for (std::uint16_t usage = 0; usage < 256; ++usage) {
      const auto key = static_cast<device::PhysicalKey>(usage);
      if (const auto code = device::linux_key_code(key)) {
        keys.emplace(*code, key);
      }
    }
    return keys;
  }();
  return table;
}

}  // namespace

std::string terminal_bytes(const varn_ui::input::KeyEvent& key) {
  vt::KeyEvent event;
  if (const NamedKeyMapping* named = named_mapping(key.key)) {
    event.key = named->terminal;
  } else if (key.key == NamedKey::None && (!key.character.empty() || !key.text.empty())) {
    event.key = vt::Key::character;
  }
  event.character = key.character;
  event.text = key.text;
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
  const auto& keys = physical_keys_by_linux_code();
  const auto found = keys.find(*key.code);
  if (found == keys.end()) {
    // A physical key the device does not accept: still the device's, and dropped.
    return device::KeyRouting{device::KeyRouting::Action::drop, std::nullopt};
  }
  return device::route_key(found->second, key.pressed, fullscreen);
}

rfb::MouseButton desktop_button(varn_ui::input::PointerButton button) {
  switch (button) {
    case varn_ui::input::PointerButton::Primary:
      return rfb::MouseButton::left;
    case varn_ui::input::PointerButton::Middle:
      return rfb::MouseButton::middle;
    case varn_ui::input::PointerButton::Secondary:
      return rfb::MouseButton::right;
    case varn_ui::input::PointerButton::Other:
      break;
  }
  return rfb::MouseButton::other;
}

device::MouseButton device_button(varn_ui::input::PointerButton button) {
  switch (button) {
    case varn_ui::input::PointerButton::Primary:
      return device::MouseButton::left;
    case varn_ui::input::PointerButton::Middle:
      return device::MouseButton::middle;
    case varn_ui::input::PointerButton::Secondary:
      return device::MouseButton::right;
    case varn_ui::input::PointerButton::Other:
      break;
  }
  return device::MouseButton::other;
}

rfb::DesktopRect desktop_rect(const varn_ui::scene::Rect& rect) { return {rect.x0, rect.y0, rect.x1, rect.y1}; }

device::PictureRect picture_rect_for_device(const varn_ui::scene::Rect& rect) {
  return {rect.x0, rect.y0, rect.x1, rect.y1};
}

}  // namespace remote::app::pages::session
