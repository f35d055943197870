#pragma once
// The one adapter from toolkit input events to the input types of the three transports: VT key
// bytes for SSH, keysyms, button mask and pointer for RFB, key codes, buttons and pointer for a
// device. Pure mappings; which events reach them is the session page's decision.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/ui/input/event.hpp"
#include "platform/ui/scene/geometry.hpp"
#include "remote/device/device_input_mapping.hpp"
#include "remote/rfb/pointer_mapping.hpp"
#include "remote/vt/key_encoding.hpp"

namespace remote::app::pages::session {

// The bytes an SSH shell receives for a key press; empty when the key sends nothing.
std::string terminal_bytes(const varn_ui::input::KeyEvent& key);

// The keysym a VNC desktop receives (down, then up) for a key press; nothing for a key that
// produced no text and has no name in the table.
std::optional<std::uint32_t> desktop_keysym(const varn_ui::input::KeyEvent& key);

// What a device session does with a key press or release; keys without a physical code are
// not the device's.
std::optional<device::KeyRouting> device_key(const varn_ui::input::KeyEvent& key, bool fullscreen);

rfb::MouseButton desktop_button(varn_ui::input::PointerButton button);
device::MouseButton device_button(varn_ui::input::PointerButton button);

// The desktop rectangle in each transport's own rectangle type.
rfb::DesktopRect desktop_rect(const varn_ui::scene::Rect& rect);
device::PictureRect picture_rect_for_device(const varn_ui::scene::Rect& rect);

}  // namespace remote::app::pages::session
