/*
 * Chooses once, from the pixel format, how many bytes a shortened pixel takes and where they
 * belong, then decodes single pixels or rows by that layout. Formats that do not qualify fall back
 * to whole pixels. The padded layouts rebuild a four-byte pixel and leave the colour arithmetic to
 * decode_pixel.
 */
#include "remote/rfb/compact_pixel.hpp"

#include <cstring>

namespace remote::rfb {

namespace {

bool is_32_bit_true_colour(const PixelFormat& format) {
  return format.true_colour && format.bits_per_pixel == 32 && format.depth <= 24;
}

bool fits_low_bytes(const PixelFormat& f) {
  // The shift is checked before it is used, and the product is 64-bit so high bits are not lost. A
  // maximum of 255 fits at shift 16 (0xff0000) but not at 17 (0x1fe0000).
  const auto fits = [](std::uint32_t max, unsigned shift) { return shift < 24 && (std::uint64_t{max} << shift) < (1u << 24); };
  return fits(f.red_max, f.red_shift) && fits(f.green_max, f.green_shift) && fits(f.blue_max, f.blue_shift);
}

bool fits_high_bytes(const PixelFormat& f) {
  // A shift of at least 8 leaves the lowest byte free of colour; 255 at shift 24 gives 0xff000000
  // and still fits.
  const auto fits = [](std::uint32_t max, unsigned shift) { return shift >= 8 && shift < 32 && (std::uint64_t{max} << shift) <= 0xffffffffu; };
  return fits(f.red_max, f.red_shift) && fits(f.green_max, f.green_shift) && fits(f.blue_max, f.blue_shift);
}

}  // namespace

CompactPixel CompactPixel::tight(const PixelFormat& format) {
  // Tight sends the components in a fixed order, so shifts and byte order play no part in this
  // test.
  if (is_32_bit_true_colour(format) && format.depth == 24 && format.red_max == 255 && format.green_max == 255 &&
      format.blue_max == 255) {
    return {format, Layout::red_green_blue, 3};
  }
  return {format, Layout::whole, format.bytes_per_pixel()};
}

CompactPixel CompactPixel::zrle(const PixelFormat& format) {
  if (!is_32_bit_true_colour(format)) {
    return {format, Layout::whole, format.bytes_per_pixel()};
  }
  // This shortcut bypasses decode_pixel, so it holds only while kClientPixelFormat has 8-bit
  // components with blue first on the wire and red third.
  if (format == kClientPixelFormat) {
    return {format, Layout::blue_green_red, 3};
  }
  // The three bytes are the low ones of the pixel value, or the high ones; where they sit in
  // the four wire bytes depends on the byte order.
  if (fits_low_bytes(format)) {
    return {format, format.big_endian ? Layout::padded_high : Layout::padded_low, 3};
  }
  if (fits_high_bytes(format)) {
    return {format, format.big_endian ? Layout::padded_low : Layout::padded_high, 3};
  }
  // Colours that need both the lowest and the highest byte, say at shifts 0 and 24, cannot drop
  // either.
  return {format, Layout::whole, 4};
}

Rgba CompactPixel::decode(const std::uint8_t* wire) const {
  switch (layout_) {
    case Layout::red_green_blue:
      return {wire[0], wire[1], wire[2], 255};
    case Layout::blue_green_red:
      return {wire[2], wire[1], wire[0], 255};
    case Layout::padded_low: {
      const std::uint8_t padded[4] = {wire[0], wire[1], wire[2], 0};
      return decode_pixel(format_, padded);
    }
    case Layout::padded_high: {
      // The unused byte comes first on the wire here: 11 22 33 is rebuilt as 00 11 22 33.
      const std::uint8_t padded[4] = {0, wire[0], wire[1], wire[2]};
      return decode_pixel(format_, padded);
    }
    case Layout::whole:
      break;
  }
  return decode_pixel(format_, wire);
}

// Needs `count` times size() readable bytes at `wire` and four times `count` writable bytes at
// `out`. The layout is tested once per row for the common cases, not once per pixel.
void CompactPixel::decode_row(const std::uint8_t* wire, std::size_t count, std::uint8_t* out) const {
  switch (layout_) {
    case Layout::red_green_blue:
      for (std::size_t i = 0; i < count; ++i, wire += 3, out += 4) {
        out[0] = wire[0], out[1] = wire[1], out[2] = wire[2], out[3] = 255;
      }
      return;
    case Layout::blue_green_red:
      for (std::size_t i = 0; i < count; ++i, wire += 3, out += 4) {
        out[0] = wire[2], out[1] = wire[1], out[2] = wire[0], out[3] = 255;
      }
      return;
    case Layout::whole:
      decode_pixels(format_, wire, count, out);
      return;
    // Only the two padded layouts get here, so the input advances by three bytes for every four
    // written.
    default:
      for (std::size_t i = 0; i < count; ++i, wire += size_, out += 4) {
        const Rgba colour = decode(wire);
        std::memcpy(out, colour.data(), 4);
      }
  }
}

}  // namespace remote::rfb
