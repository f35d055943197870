#pragma once
// Input to the remote. The pure mappings: the one adapter from toolkit key events to the key
// input of the three transports (VT key bytes for SSH, keysyms for RFB, routed Linux key codes
// for a device); pointer positions and buttons need no adapter, both mappings take the toolkit's
// rectangle and button directly. The routing (which events reach the session) is declared in
// session_page.hpp with the rest of the page.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/ui/input/event.hpp"
#include "remote/device/device_input_mapping.hpp"
#include "remote/vt/key_encoding.hpp"

namespace remote::app::pages::session {

// The bytes an SSH shell receives for a key press, in the key modes the remote set (DECCKM's
// "ESC O A" arrows, the application keypad); empty when the key sends nothing.
std::string terminal_bytes(const varn_ui::input::KeyEvent& key, vt::KeyboardModes modes = {});

// The keysym a VNC desktop receives (down, then up) for a key press; nothing for a key that
// produced no text and has no name in the table.
std::optional<std::uint32_t> desktop_keysym(const varn_ui::input::KeyEvent& key);

// What a device session does with a key press or release; keys without a physical code are
// not the device's.
std::optional<device::KeyRouting> device_key(const varn_ui::input::KeyEvent& key, bool fullscreen);

}  // namespace remote::app::pages::session
