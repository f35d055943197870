#pragma once
// Logical-pixel geometry. Rectangles are half-open: a point is inside when
// x0 <= x < x1 and y0 <= y < y1.
#include <algorithm>

namespace varn_ui::scene {

struct Point {
  double x = 0.0;
  double y = 0.0;
  friend constexpr bool operator==(const Point&, const Point&) = default;
};

struct Size {
  double width = 0.0;
  double height = 0.0;
  friend constexpr bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  double x0 = 0.0;
  double y0 = 0.0;
  double x1 = 0.0;
  double y1 = 0.0;

  static constexpr Rect from_size(double x, double y, double width, double height) {
    return Rect{x, y, x + width, y + height};
  }
  constexpr double width() const { return x1 - x0; }
  constexpr double height() const { return y1 - y0; }
  constexpr Point center() const { return Point{(x0 + x1) / 2.0, (y0 + y1) / 2.0}; }
  constexpr bool contains(Point p) const { return x0 <= p.x && p.x < x1 && y0 <= p.y && p.y < y1; }
  constexpr Rect inset(double dx, double dy) const { return Rect{x0 + dx, y0 + dy, x1 - dx, y1 - dy}; }
  constexpr bool is_empty() const { return !(x1 > x0 && y1 > y0); }

  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// "Corner radius up to R": never more than half the shorter side, never negative.
constexpr double clamp_radius(const Rect& rect, double radius) {
  const double half_shorter = std::min(rect.width(), rect.height()) / 2.0;
  return std::clamp(radius, 0.0, std::max(half_shorter, 0.0));
}

}  // namespace varn_ui::scene
