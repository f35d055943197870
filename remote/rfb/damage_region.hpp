#pragma once
// Where a picture changed: a short list of rectangles, so work that follows an update (copying
// the picture out, drawing it) can follow the changed area instead of the whole framebuffer.
// The list stays short: past kMaxRectangles a new rectangle is merged into the one it grows
// least, so the region may cover more than changed, never less.
#include <cstdint>
#include <span>
#include <vector>

namespace remote::rfb {

struct PixelRect {
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;

  bool empty() const { return width == 0 || height == 0; }
  std::uint64_t area() const { return std::uint64_t{width} * height; }
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

class DamageRegion {
 public:
  static constexpr std::size_t kMaxRectangles = 256;

  // The whole of a width × height picture.
  static DamageRegion everything(std::uint16_t width, std::uint16_t height);

  void add(PixelRect rect);
  void add(const DamageRegion& other);
  void clear() { rectangles_.clear(); }

  bool empty() const { return rectangles_.empty(); }
  std::span<const PixelRect> rectangles() const { return rectangles_; }
  // The pixels the rectangles cover, counting overlaps once per rectangle.
  std::uint64_t area() const;
  bool contains(std::uint16_t x, std::uint16_t y) const;

 private:
  std::vector<PixelRect> rectangles_;
};

}  // namespace remote::rfb
