/*
 * Computes a test picture purely from its size and a frame index, so the same index gives the same
 * pixels every time. The square's side, top and travel derive from the picture's width and height,
 * and render lays the square over the bars pixel by pixel.
 */
#include "platform/ui/fabric/test_pattern.hpp"

#include <algorithm>
#include <array>

namespace varn_ui::fabric {
namespace {

struct Colour {
  std::uint8_t r, g, b;
};

// The classic 75 % bars: white, yellow, cyan, green, magenta, red, blue, black.
constexpr std::array<Colour, 8> bar_colours{{
    {191, 191, 191},
    {191, 191, 0},
    {0, 191, 191},
    {0, 191, 0},
    {191, 0, 191},
    {191, 0, 0},
    {0, 0, 191},
    {16, 16, 16},
}};
constexpr Colour square_colour{255, 128, 0};

}  // namespace

// A zero size becomes 1, so render never divides by a zero width.
TestPattern::TestPattern(std::uint32_t width, std::uint32_t height)
    : width_(std::max<std::uint32_t>(width, 1)), height_(std::max<std::uint32_t>(height, 1)) {}

std::uint32_t TestPattern::square_side() const {
  return std::max<std::uint32_t>(std::min(width_, height_) / 4, 1);
}

// The square stops short of the right edge: at 640 × 360 its side is 90, it travels 550 pixels in
// steps of 4, and 550 / 4 gives 137 frames, the last at left 544. The outer max keeps the modulo
// in square_left from dividing by zero.
std::uint64_t TestPattern::period() const {
  const std::uint32_t travel = width_ > square_side() ? width_ - square_side() : 1;
  const std::uint32_t step = std::max<std::uint32_t>(width_ / 160, 1);
  return std::max<std::uint64_t>(travel / step, 1);
}

std::uint32_t TestPattern::square_left(std::uint64_t frame_index) const {
  const std::uint32_t step = std::max<std::uint32_t>(width_ / 160, 1);
  return static_cast<std::uint32_t>((frame_index % period()) * step);
}

std::uint32_t TestPattern::square_top() const {
  return (height_ - square_side()) / 2;
}

std::vector<std::uint8_t> TestPattern::render(std::uint64_t frame_index) const {
  std::vector<std::uint8_t> pixels(std::size_t{width_} * height_ * 4);
  const std::uint32_t left = square_left(frame_index);
  const std::uint32_t top = square_top();
  const std::uint32_t side = square_side();
  for (std::uint32_t y = 0; y < height_; ++y) {
    const bool square_row = y >= top && y < top + side;
    std::uint8_t* row = pixels.data() + std::size_t{y} * width_ * 4;
    for (std::uint32_t x = 0; x < width_; ++x) {
      const bool in_square = square_row && x >= left && x < left + side;
      // x is below width_, so the bar index stays within 0 to 7: at width 640, x 79 gives bar 0
      // and x 639 gives bar 7.
      const Colour colour =
          in_square ? square_colour : bar_colours[std::size_t{x} * bar_colours.size() / width_];
      row[x * 4 + 0] = colour.r;
      row[x * 4 + 1] = colour.g;
      row[x * 4 + 2] = colour.b;
      row[x * 4 + 3] = 255;
    }
  }
  return pixels;
}

}  // namespace varn_ui::fabric
