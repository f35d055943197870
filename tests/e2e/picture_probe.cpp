/*
 * Counts pixels in a control's rectangle after rounding its bounds and clamping them to the
 * picture, so that every pixel read lies inside it.
 */
#include "tests/e2e/picture_probe.hpp"

#include <algorithm>
#include <cmath>

namespace remote::e2e {
namespace {

struct PixelBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

PixelBox box_of(const nlohmann::json& bounds, int width, int height) {
  // Malformed bounds give an empty box, hence a count of 0.
  if (!bounds.is_array() || bounds.size() != 4) {
    return {};
  }
  const auto at = [&](std::size_t i, int limit) {
    return std::clamp(static_cast<int>(std::lround(bounds[i].get<double>())), 0, limit);
  };
  return {at(0, width), at(1, height), at(2, width), at(3, height)};
}

}  // namespace

std::size_t pixels_near(const app::window_testing::Picture& picture, const nlohmann::json& bounds,
                        std::uint32_t rgb, int tolerance) {
  const PixelBox box = box_of(bounds, picture.width, picture.height);
  std::size_t count = 0;
  // The far edges are excluded: 10 to 20 covers ten rows.
  for (int y = box.y0; y < box.y1; ++y) {
    for (int x = box.x0; x < box.x1; ++x) {
      count += app::window_testing::near(picture.at(x, y), rgb, tolerance) ? 1 : 0;
    }
  }
  return count;
}

std::size_t area_of(const nlohmann::json& bounds) {
  // No picture limits the area here, so 1048576 stands in as the bound.
  const PixelBox box = box_of(bounds, 1 << 20, 1 << 20);
  // Reversed corners count as 0 instead of wrapping to a huge unsigned value.
  return static_cast<std::size_t>(std::max(box.x1 - box.x0, 0)) *
         static_cast<std::size_t>(std::max(box.y1 - box.y0, 0));
}

}  // namespace remote::e2e
