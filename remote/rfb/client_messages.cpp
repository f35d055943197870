/*
 * Lays out each client message in a buffer that starts zeroed, so bytes left unassigned serve as
 * padding or zero fields. Encoding is separate from sending: each send function passes one
 * finished message to a single write_all call and returns its result. No state is kept between
 * messages, so their order is up to the caller.
 */
#include "remote/rfb/client_messages.hpp"

#include <algorithm>

#include "remote/rfb/rectangle.hpp"
#include "remote/rfb/wire.hpp"

namespace remote::rfb {

namespace {
constexpr std::uint8_t kSetPixelFormat = 0;
constexpr std::uint8_t kSetEncodings = 2;
constexpr std::uint8_t kUpdateRequest = 3;
constexpr std::uint8_t kKeyEvent = 4;
constexpr std::uint8_t kPointerEvent = 5;
constexpr std::uint8_t kSetDesktopSize = 251;
}  // namespace

std::array<std::uint8_t, 20> encode_set_pixel_format(const PixelFormat& format) {
  // The initializer sets the type byte and zeroes the rest. Bytes 1 to 3 stay as padding, and the
  // encoded format has to fit in the 16 bytes from offset 4.
  std::array<std::uint8_t, 20> bytes{kSetPixelFormat};
  std::ranges::copy(encode_pixel_format(format), bytes.begin() + 4);
  return bytes;
}

std::vector<std::uint8_t> encode_set_encodings(VncQuality quality) {
  const std::vector<std::int32_t> encodings = offered_encodings(quality);
  // Four header bytes, then four per encoding: a list of 10 takes 44 bytes.
  std::vector<std::uint8_t> bytes(4 + 4 * encodings.size());
  bytes[0] = kSetEncodings;
  // The count field has 16 bits, so the list may hold at most 65535 entries.
  wire::store_u16(&bytes[2], static_cast<std::uint16_t>(encodings.size()));
  for (std::size_t i = 0; i < encodings.size(); ++i) {
    // Encoding numbers are signed; the cast keeps the two's complement bits, so -1 is stored as
    // 0xffffffff.
    wire::store_u32(&bytes[4 + 4 * i], static_cast<std::uint32_t>(encodings[i]));
  }
  return bytes;
}

std::array<std::uint8_t, 24> encode_set_desktop_size(std::uint16_t width, std::uint16_t height,
                                                     std::uint32_t screen_id) {
  std::array<std::uint8_t, 24> bytes{kSetDesktopSize};
  wire::store_u16(&bytes[2], width);
  wire::store_u16(&bytes[4], height);
  bytes[6] = 1;  // one screen, then padding
  // The screen record starts here: id at 8, x and y at 12 and 14 left zero, size at 16 and 18,
  // flags at 20.
  wire::store_u32(&bytes[8], screen_id);
  // The screen covers the whole desktop from (0, 0); its flags are unused.
  wire::store_u16(&bytes[16], width);
  wire::store_u16(&bytes[18], height);
  return bytes;
}

std::array<std::uint8_t, 10> encode_update_request(const UpdateRequest& request) {
  std::array<std::uint8_t, 10> bytes{kUpdateRequest, static_cast<std::uint8_t>(request.incremental ? 1 : 0)};
  wire::store_u16(&bytes[2], request.x);
  wire::store_u16(&bytes[4], request.y);
  wire::store_u16(&bytes[6], request.width);
  wire::store_u16(&bytes[8], request.height);
  return bytes;
}

std::array<std::uint8_t, 8> encode_key_event(bool down, std::uint32_t keysym) {
  std::array<std::uint8_t, 8> bytes{kKeyEvent, static_cast<std::uint8_t>(down ? 1 : 0)};
  wire::store_u32(&bytes[4], keysym);
  return bytes;
}

std::array<std::uint8_t, 6> encode_pointer_event(std::uint8_t button_mask, std::uint16_t x, std::uint16_t y) {
  // The mask holds the state of all buttons at once, so a release is sent as a mask with that bit
  // cleared.
  std::array<std::uint8_t, 6> bytes{kPointerEvent, button_mask};
  wire::store_u16(&bytes[2], x);
  wire::store_u16(&bytes[4], y);
  return bytes;
}

Result<void> send_set_pixel_format(ByteStream& stream, const PixelFormat& format) {
  return stream.write_all(encode_set_pixel_format(format));
}
Result<void> send_set_encodings(ByteStream& stream, VncQuality quality) {
  return stream.write_all(encode_set_encodings(quality));
}
Result<void> send_update_request(ByteStream& stream, const UpdateRequest& request) {
  return stream.write_all(encode_update_request(request));
}
Result<void> send_key_event(ByteStream& stream, bool down, std::uint32_t keysym) {
  return stream.write_all(encode_key_event(down, keysym));
}
Result<void> send_pointer_event(ByteStream& stream, std::uint8_t button_mask, std::uint16_t x,
                                std::uint16_t y) {
  return stream.write_all(encode_pointer_event(button_mask, x, y));
}

}  // namespace remote::rfb
