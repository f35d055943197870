#pragma once
// Every message the client sends after the version and security exchange, as exact byte
// layouts, plus helpers that send them.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "remote/rfb/byte_stream.hpp"
#include "remote/rfb/encoding_list.hpp"
#include "remote/rfb/pixel_format.hpp"

namespace remote::rfb {

struct UpdateRequest {
  bool incremental = false;
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
};

std::array<std::uint8_t, 20> encode_set_pixel_format(const PixelFormat& format);
// The encodings offered for `quality`, best first (offered_encodings).
std::vector<std::uint8_t> encode_set_encodings(VncQuality quality = VncQuality::high);
// SetDesktopSize asking for one screen of the given size, keeping the server's id for it.
std::array<std::uint8_t, 24> encode_set_desktop_size(std::uint16_t width, std::uint16_t height,
                                                     std::uint32_t screen_id);
std::array<std::uint8_t, 10> encode_update_request(const UpdateRequest& request);
std::array<std::uint8_t, 8> encode_key_event(bool down, std::uint32_t keysym);
std::array<std::uint8_t, 6> encode_pointer_event(std::uint8_t button_mask, std::uint16_t x, std::uint16_t y);

Result<void> send_set_pixel_format(ByteStream& stream, const PixelFormat& format = kClientPixelFormat);
Result<void> send_set_encodings(ByteStream& stream, VncQuality quality = VncQuality::high);
Result<void> send_update_request(ByteStream& stream, const UpdateRequest& request);
Result<void> send_key_event(ByteStream& stream, bool down, std::uint32_t keysym);
Result<void> send_pointer_event(ByteStream& stream, std::uint8_t button_mask, std::uint16_t x,
                                std::uint16_t y);

}  // namespace remote::rfb
