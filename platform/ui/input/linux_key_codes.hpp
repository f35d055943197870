#pragma once
// Physical keys as Linux input event codes, mapped from SDL scancodes (which follow the USB
// HID usage table). Unknown scancodes have no code.
#include <cstdint>
#include <optional>

namespace varn_ui::input {

std::optional<std::uint32_t> linux_code_from_sdl_scancode(int scancode);

}  // namespace varn_ui::input
