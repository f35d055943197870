#pragma once
// Every message the client sends after the version and security exchange, as exact byte
// layouts, plus helpers that send them.
#include <array>
#include <cstdint>

#include "remote/rfb/byte_stream.hpp"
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
// Raw, CopyRect, RRE: the only encodings this client decodes, in order of preference.
std::array<std::uint8_t, 16> encode_set_encodings();
std::array<std::uint8_t, 10> encode_update_request(const UpdateRequest& request);
std::array<std::uint8_t, 8> encode_key_event(bool down, std::uint32_t keysym);
std::array<std::uint8_t, 6> encode_pointer_event(std::uint8_t button_mask, std::uint16_t x, std::uint16_t y);

Result<void> send_set_pixel_format(ByteStream& stream, const PixelFormat& format = kClientPixelFormat);
Result<void> send_set_encodings(ByteStream& stream);
Result<void> send_update_request(ByteStream& stream, const UpdateRequest& request);
Result<void> send_key_event(ByteStream& stream, bool down, std::uint32_t keysym);
Result<void> send_pointer_event(ByteStream& stream, std::uint8_t button_mask, std::uint16_t x,
                                std::uint16_t y);

}  // namespace remote::rfb
