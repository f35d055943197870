#pragma once
// RFB PIXEL_FORMAT, the one format this client ever asks for, and the rule that turns one wire
// pixel into the red, green, blue, alpha bytes of the framebuffer.
#include <array>
#include <cstdint>
#include <span>

namespace remote::rfb {

struct PixelFormat {
  std::uint16_t red_max = 0;
  std::uint16_t green_max = 0;
  std::uint16_t blue_max = 0;
  std::uint8_t bits_per_pixel = 0;
  std::uint8_t depth = 0;
  std::uint8_t red_shift = 0;
  std::uint8_t green_shift = 0;
  std::uint8_t blue_shift = 0;
  bool big_endian = false;
  bool true_colour = false;

  // (bits per pixel + 7) / 8; the decoder accepts only 1 to 4.
  unsigned bytes_per_pixel() const { return (bits_per_pixel + 7u) / 8u; }

  friend bool operator==(const PixelFormat&, const PixelFormat&) = default;
};

// 32 bits per pixel, depth 24, little-endian, true colour, 8 bits per component with red at
// bit 16, green at 8 and blue at 0: on the wire every pixel is blue, green, red, unused.
inline constexpr PixelFormat kClientPixelFormat{
    .red_max = 255,
    .green_max = 255,
    .blue_max = 255,
    .bits_per_pixel = 32,
    .depth = 24,
    .red_shift = 16,
    .green_shift = 8,
    .blue_shift = 0,
    .big_endian = false,
    .true_colour = true,
};

using Rgba = std::array<std::uint8_t, 4>;

std::array<std::uint8_t, 16> encode_pixel_format(const PixelFormat& format);

// Any non-zero flag byte counts as set (x11vnc sends 255 for true colour).
PixelFormat decode_pixel_format(std::span<const std::uint8_t, 16> bytes);

// Converts one wire pixel of `format.bytes_per_pixel()` bytes.
Rgba decode_pixel(const PixelFormat& format, const std::uint8_t* wire);

// Converts `count` consecutive wire pixels into RGBA bytes at `out` (count × 4 bytes), with a
// fast path for the client format.
void decode_pixels(const PixelFormat& format, const std::uint8_t* wire, std::size_t count, std::uint8_t* out);

}  // namespace remote::rfb
