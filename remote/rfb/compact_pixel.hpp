#pragma once
// The shortened pixels of Tight (TPIXEL) and ZRLE (CPIXEL). For a true-colour 32-bit format whose
// colour bits fit in three bytes, both send three bytes instead of four: Tight as red, green,
// blue; ZRLE as the three meaningful bytes of the pixel in its own byte order. Any other format
// sends whole pixels.
#include <cstddef>
#include <cstdint>

#include "remote/rfb/pixel_format.hpp"

namespace remote::rfb {

class CompactPixel {
 public:
  static CompactPixel tight(const PixelFormat& format);
  static CompactPixel zrle(const PixelFormat& format);

  unsigned size() const { return size_; }
  // Whether Tight's gradient filter applies: its prediction works on three 8-bit components.
  bool is_rgb888() const { return layout_ == Layout::red_green_blue; }

  Rgba decode(const std::uint8_t* wire) const;
  // `count` pixels at `wire` into RGBA at `out`.
  void decode_row(const std::uint8_t* wire, std::size_t count, std::uint8_t* out) const;

 private:
  enum class Layout { red_green_blue, blue_green_red, padded_low, padded_high, whole };
  CompactPixel(PixelFormat format, Layout layout, unsigned size) : format_(format), layout_(layout), size_(size) {}

  PixelFormat format_;
  Layout layout_;
  unsigned size_;
};

}  // namespace remote::rfb
