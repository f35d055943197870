#pragma once
// One decoded picture in the picture layout every remote view draws: RGBA, 8 bits per channel,
// rows top to bottom, no row padding (stride width × 4), alpha 255.
#include <cstdint>
#include <vector>

namespace varn_callstream::decoder {

struct DecodedFrame {
  std::vector<std::uint8_t> pixels;  // width × height × 4 bytes
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  friend bool operator==(const DecodedFrame&, const DecodedFrame&) = default;
};

}  // namespace varn_callstream::decoder
