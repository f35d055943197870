#pragma once
// A straight (not premultiplied) RGBA colour with components in 0..1, the one colour type of
// every drawing call.
#include <algorithm>
#include <cstdint>

namespace varn_ui::tokens {

struct Color {
  double r = 0.0;
  double g = 0.0;
  double b = 0.0;
  double a = 1.0;

  static constexpr Color from_rgb(std::uint32_t rgb, double alpha = 1.0) {
    return Color{static_cast<double>((rgb >> 16) & 0xff) / 255.0,
                 static_cast<double>((rgb >> 8) & 0xff) / 255.0, static_cast<double>(rgb & 0xff) / 255.0,
                 alpha};
  }

  // The same colour at a given opacity multiplier ("the warning colour at opacity 0.18").
  constexpr Color with_opacity(double opacity) const {
    return Color{r, g, b, a * std::clamp(opacity, 0.0, 1.0)};
  }

  friend constexpr bool operator==(const Color&, const Color&) = default;
};

}  // namespace varn_ui::tokens
