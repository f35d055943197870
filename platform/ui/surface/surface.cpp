/*
 * Composes cards, pills and selection looks from the scene's rounded-rectangle commands. The shape
 * functions limit the corner radius themselves, because the scene stores it unchecked. Where a
 * shape has both fill and border, the fill is recorded first so that it does not cover the border.
 */
#include "platform/ui/surface/surface.hpp"

namespace varn_ui::surface {

void card(Scene& scene, Rect rect, double radius, Color fill) {
  scene.fill_rounded_rect(rect, scene::clamp_radius(rect, radius), fill);
  scene.stroke_rounded_rect(rect, scene::clamp_radius(rect, radius), 1.0, Color{1.0, 1.0, 1.0, 0.05});
}

void pill(Scene& scene, Rect rect, Color tone, double fill_opacity, double border_opacity, double radius) {
  // A negative radius asks for full rounding: 80 by 24 gives 12. For a tall 20 by 40, half the
  // height is 20 and the clamp brings it down to 10.
  const double r = scene::clamp_radius(rect, radius < 0.0 ? rect.height() / 2.0 : radius);
  scene.fill_rounded_rect(rect, r, tone.with_opacity(fill_opacity));
  if (border_opacity > 0.0) {
    scene.stroke_rounded_rect(rect, r, 1.0, tone.with_opacity(border_opacity));
  }
}

Color edge_on_color(Color panel, const tokens::colors::Colors& colors) {
  // Panel lifted a little and tinted with the accent, opaque so text on it stays crisp.
  const Color lifted = tokens::colors::Colors::lift(panel, 0.06);
  // Moves each channel 16% of the way from the lifted panel to the accent: 0.20 towards 0.70 gives
  // 0.28.
  const double t = 0.16;
  return Color{lifted.r + (colors.accent.r - lifted.r) * t, lifted.g + (colors.accent.g - lifted.g) * t,
               lifted.b + (colors.accent.b - lifted.b) * t, 1.0};
}

void edge_on(Scene& scene, Rect rect, double radius, Color panel, const tokens::colors::Colors& colors) {
  scene.fill_rounded_rect(rect, scene::clamp_radius(rect, radius), edge_on_color(panel, colors));
}

void edge_outline(Scene& scene, Rect rect, double radius, Color color) {
  scene.stroke_rounded_rect(rect, scene::clamp_radius(rect, radius), 1.0, color);
}

Color edge_outline_color(const tokens::colors::Colors& colors) {
  return colors.accent.with_opacity(0.55);
}

}  // namespace varn_ui::surface
