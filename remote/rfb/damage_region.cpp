/*
 * Keeps a changed area as a short list of possibly overlapping rectangles. Adding one first
 * discards what coverage makes redundant, in either direction, and merges by bounding box once the
 * list is full. Edges are half-open: a rectangle ends just before x + width and y + height.
 * Queries scan the list and change nothing.
 */
#include "remote/rfb/damage_region.hpp"

#include <algorithm>
#include <limits>

namespace remote::rfb {
namespace {

PixelRect bounding(const PixelRect& a, const PixelRect& b) {
  const std::uint32_t left = std::min(a.x, b.x);
  const std::uint32_t top = std::min(a.y, b.y);
  const std::uint32_t right = std::max<std::uint32_t>(a.x + a.width, b.x + b.width);
  const std::uint32_t bottom = std::max<std::uint32_t>(a.y + a.height, b.y + b.height);
  return {static_cast<std::uint16_t>(left), static_cast<std::uint16_t>(top),
          static_cast<std::uint16_t>(right - left), static_cast<std::uint16_t>(bottom - top)};
}

bool covers(const PixelRect& outer, const PixelRect& inner) {
  return inner.x >= outer.x && inner.y >= outer.y &&
         std::uint32_t{inner.x} + inner.width <= std::uint32_t{outer.x} + outer.width &&
         std::uint32_t{inner.y} + inner.height <= std::uint32_t{outer.y} + outer.height;
}

}  // namespace

DamageRegion DamageRegion::everything(std::uint16_t width, std::uint16_t height) {
  DamageRegion region;
  region.add(PixelRect{0, 0, width, height});
  return region;
}

void DamageRegion::add(PixelRect rect) {
  // Coverage is tested against one held rectangle at a time, so a rectangle covered only by two
  // neighbours together is still stored.
  if (rect.empty() || std::ranges::any_of(rectangles_, [&](const PixelRect& held) { return covers(held, rect); })) {
    return;
  }
  // Dropping swallowed rectangles before the size check can free a slot and avoid a merge.
  std::erase_if(rectangles_, [&](const PixelRect& held) { return covers(rect, held); });
  if (rectangles_.size() < kMaxRectangles) {
    rectangles_.push_back(rect);
    return;
  }
  auto cheapest = rectangles_.begin();
  std::uint64_t least_growth = std::numeric_limits<std::uint64_t>::max();
  for (auto held = rectangles_.begin(); held != rectangles_.end(); ++held) {
    // Growth counts unchanged pixels too: 10 × 10 at (0, 0) and at (20, 0) bound to 30 × 10, a
    // growth of 200. On a tie the earlier rectangle wins.
    const std::uint64_t growth = bounding(*held, rect).area() - held->area();
    if (growth < least_growth) {
      least_growth = growth;
      cheapest = held;
    }
  }
  *cheapest = bounding(*cheapest, rect);
}

void DamageRegion::add(const DamageRegion& other) {
  for (const PixelRect& rect : other.rectangles_) {
    add(rect);
  }
}

std::uint64_t DamageRegion::area() const {
  std::uint64_t total = 0;
  for (const PixelRect& rect : rectangles_) {
    total += rect.area();
  }
  return total;
}

bool DamageRegion::contains(std::uint16_t x, std::uint16_t y) const {
  // The point is tested as a 1 × 1 rectangle: with x = 0 and width 10, x = 9 is inside and x = 10
  // is not.
  return std::ranges::any_of(rectangles_, [&](const PixelRect& rect) { return covers(rect, PixelRect{x, y, 1, 1}); });
}

}  // namespace remote::rfb
