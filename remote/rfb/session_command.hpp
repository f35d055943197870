#pragma once
// What the handle asks of the session thread, in one queue so that the order holds: input
// events, a new picture quality, a desktop size request, the local clipboard text.
#include <cstdint>
#include <string>
#include <variant>

#include "remote/rfb/encoding_list.hpp"
#include "remote/rfb/vnc_input.hpp"

namespace remote::rfb {

struct QualityChange {
  VncQuality quality = VncQuality::high;
};

struct DesktopSizeRequest {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
};

struct LocalClipboard {
  std::string utf8;
};

using SessionCommand = std::variant<PointerInput, KeyInput, QualityChange, DesktopSizeRequest, LocalClipboard>;

}  // namespace remote::rfb
