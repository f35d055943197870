/*
 * Translates pixel formats to and from their 16-byte wire form, and wire pixels to RGBA bytes. A
 * run of pixels takes a word-swapping path when it is in the client's own format on a
 * little-endian host. Other runs go pixel by pixel: the bytes are assembled into one integer, then
 * each component is shifted, masked and scaled to 8 bits.
 */
#include "remote/rfb/pixel_format.hpp"

#include <bit>
#include <cstring>

#include "remote/rfb/wire.hpp"

namespace remote::rfb {

std::array<std::uint8_t, 16> encode_pixel_format(const PixelFormat& format) {
  // Zero-initialised because bytes 13 to 15 are padding that nothing below writes.
  std::array<std::uint8_t, 16> bytes{};
  bytes[0] = format.bits_per_pixel;
  bytes[1] = format.depth;
  bytes[2] = format.big_endian ? 1 : 0;
  bytes[3] = format.true_colour ? 1 : 0;
  wire::store_u16(&bytes[4], format.red_max);
  wire::store_u16(&bytes[6], format.green_max);
  wire::store_u16(&bytes[8], format.blue_max);
  bytes[10] = format.red_shift;
  bytes[11] = format.green_shift;
  bytes[12] = format.blue_shift;
  return bytes;
}

PixelFormat decode_pixel_format(std::span<const std::uint8_t, 16> bytes) {
  return PixelFormat{
      .red_max = wire::load_u16(&bytes[4]),
      .green_max = wire::load_u16(&bytes[6]),
      .blue_max = wire::load_u16(&bytes[8]),
      .bits_per_pixel = bytes[0],
      .depth = bytes[1],
      .red_shift = bytes[10],
      .green_shift = bytes[11],
      .blue_shift = bytes[12],
      .big_endian = bytes[2] != 0,
      .true_colour = bytes[3] != 0,
  };
}

namespace {

std::uint8_t scale_component(std::uint32_t value, std::uint8_t shift, std::uint16_t max) {
  if (max == 0) {
    return 0;
  }
  // The shift can come from a wire byte of up to 255, and shifting a 32-bit value by 32 or more is
  // undefined, hence the modulo. Masking keeps c at or below max, so the result fits a byte.
  const std::uint32_t c = (value >> (shift % 32)) & max;
  // Adding max / 2 rounds to nearest: with max 31, c = 16 gives (4080 + 15) / 31 = 132, where
  // plain division would give 131.
  return static_cast<std::uint8_t>((c * 255 + max / 2) / max);
}

bool is_client_format(const PixelFormat& format) {
  return format == kClientPixelFormat;
}

// Wire bytes blue, green, red, unused become red, green, blue, 255: on a little-endian word,
// swap the low and third bytes and set the top one. Four pixels at a time in a vector register
// (GCC vector extension), the rest one by one.
std::uint32_t convert_word(std::uint32_t v) {
  return ((v >> 16) & 0xffu) | (v & 0xff00u) | ((v & 0xffu) << 16) | 0xff000000u;
}

void convert_client_pixels(const std::uint8_t* wire, std::size_t count, std::uint8_t* out) {
  using Words = std::uint32_t __attribute__((vector_size(16)));
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    Words v;
    // memcpy because neither buffer is guaranteed to be aligned for a vector or a 32-bit word.
    std::memcpy(&v, wire + 4 * i, sizeof v);
    v = ((v >> 16) & 0xffu) | (v & 0xff00u) | ((v & 0xffu) << 16) | 0xff000000u;
    std::memcpy(out + 4 * i, &v, sizeof v);
  }
  for (; i < count; ++i) {
    std::uint32_t v;
    std::memcpy(&v, wire + 4 * i, 4);
    v = convert_word(v);
    std::memcpy(out + 4 * i, &v, 4);
  }
}

}  // namespace

Rgba decode_pixel(const PixelFormat& format, const std::uint8_t* wire) {
  const unsigned size = format.bytes_per_pixel();
  std::uint32_t value = 0;
  for (unsigned i = 0; i < size; ++i) {
    // Bytes 12 34 (hex) make 0x1234 when big-endian and 0x3412 otherwise.
    const unsigned shift = format.big_endian ? 8 * (size - 1 - i) : 8 * i;
    value |= std::uint32_t{wire[i]} << shift;
  }
  return {scale_component(value, format.red_shift, format.red_max),
          scale_component(value, format.green_shift, format.green_max),
          scale_component(value, format.blue_shift, format.blue_max), 255};
}

void decode_pixels(const PixelFormat& format, const std::uint8_t* wire, std::size_t count,
                   std::uint8_t* out) {
  // The word swaps assume little-endian loads; on other hosts the general path below yields the
  // same RGBA bytes.
  if (is_client_format(format) && std::endian::native == std::endian::little) {
    convert_client_pixels(wire, count, out);
    return;
  }
  const unsigned size = format.bytes_per_pixel();
  for (std::size_t i = 0; i < count; ++i) {
    const Rgba colour = decode_pixel(format, wire + i * size);
    std::memcpy(out + 4 * i, colour.data(), 4);
  }
}

}  // namespace remote::rfb
