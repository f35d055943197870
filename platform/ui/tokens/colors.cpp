/*
 * Supplies the values behind the colour roles and the blend that lightens them; overlay and
 * selection are the translucent ones.
 */
#include "platform/ui/tokens/colors.hpp"

#include <algorithm>

namespace varn_ui::tokens::colors {

Colors Colors::dark() {
  return Colors{
      .background = Color::from_rgb(0x111418),
      .panel = Color::from_rgb(0x1b2027),
      .text = Color::from_rgb(0xe8ecf1),
      .muted = Color::from_rgb(0x8b95a3),
      .accent = Color::from_rgb(0x5b8def),
      .success = Color::from_rgb(0x3fb97c),
      .warning = Color::from_rgb(0xe3a53b),
      .danger = Color::from_rgb(0xe5534b),
      .info = Color::from_rgb(0x4fb3d9),
      .device = Color::from_rgb(0xa879e8),
      .overlay = Color::from_rgb(0x05070a, 0.62),
      .focus = Color::from_rgb(0x6ea0ff),
      .selection = Color::from_rgb(0x3b5f9e, 0.85),
  };
}

// Each component covers the fraction t of its distance to 1, so 0.2 lifted by 0.5 becomes 0.6.
// Clamping the amount keeps components within 0..1.
Color Colors::lift(Color color, double amount) {
  const double t = std::clamp(amount, 0.0, 1.0);
  return Color{color.r + (1.0 - color.r) * t, color.g + (1.0 - color.g) * t, color.b + (1.0 - color.b) * t,
               color.a};
}

}  // namespace varn_ui::tokens::colors
