#pragma once
// The moving test pattern a loopback device streams: eight vertical colour bars with an orange
// square sliding across them, one step per frame. Flat areas and hard edges survive the codec
// well, so a decoded picture can be compared with the source within codec tolerance, and the
// square's position tells which frame a picture shows.
#include <cstdint>
#include <vector>

namespace varn_ui::fabric {

class TestPattern {
 public:
  TestPattern(std::uint32_t width, std::uint32_t height);

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }

  // Frames repeat after this many.
  std::uint64_t period() const;
  std::uint32_t square_side() const;
  std::uint32_t square_left(std::uint64_t frame_index) const;
  std::uint32_t square_top() const;

  // RGBA, rows top to bottom, no padding, alpha 255.
  std::vector<std::uint8_t> render(std::uint64_t frame_index) const;

 private:
  std::uint32_t width_;
  std::uint32_t height_;
};

}  // namespace varn_ui::fabric
