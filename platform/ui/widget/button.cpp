/*
 * Paints a button in one pass: the style picks a set of colours, the interaction state adjusts
 * them, and the box is drawn before the label so that the label lies on top. Nothing is remembered
 * between calls, so the caller sets the state flags before each draw.
 */
#include "platform/ui/widget/button.hpp"

namespace varn_ui::widget::button {
namespace {

struct Look {
  scene::Color fill;
  scene::Color outline;
  scene::Color label;
};

Look look_of(Style style, const tokens::colors::Colors& colors) {
  using tokens::colors::Colors;
  switch (style) {
    case Style::Secondary:
      return {Colors::lift(colors.panel, 0.06), Colors::lift(colors.panel, 0.16), colors.text};
    case Style::DestructiveQuiet:
      return {colors.danger.with_opacity(0.12), colors.danger.with_opacity(0.7), colors.danger};
    case Style::Destructive:
      return {colors.danger, colors.danger, scene::Color::from_rgb(0xffffff)};
    case Style::Primary:
      break;
  }
  // Primary leaves the switch and lands here, as would a value outside the enum.
  return {colors.accent, colors.accent, scene::Color::from_rgb(0xffffff)};
}

}  // namespace

void Button::draw(scene::Scene& scene, const text_render::TextRenderer& text,
                  const tokens::colors::Colors& colors, scene::Rect rect) const {
  Look look = look_of(style, colors);
  // One state applies at a time: disabled beats pressed, and pressed beats hovered. The outline
  // keeps its colour in all of them.
  if (!enabled) {
    look.fill = look.fill.with_opacity(0.45);
    look.label = look.label.with_opacity(0.6);
  } else if (pressed) {
    look.fill = look.fill.with_opacity(0.85);
  } else if (hovered) {
    look.fill = tokens::colors::Colors::lift(look.fill, 0.1);
  }
  const double r = scene::clamp_radius(rect, radius);
  scene.fill_rounded_rect(rect, r, look.fill);
  scene.stroke_rounded_rect(rect, r, 1.0, look.outline);
  const scene::Size size = text.measure_weighted(label, text_size, weight);
  // Centres the label: 60 wide in a 100 wide rect starts 20 in. A wider label gets a negative
  // offset and overhangs both sides equally.
  const scene::Point origin{rect.x0 + (rect.width() - size.width) / 2.0,
                            rect.y0 + (rect.height() - size.height) / 2.0};
  text.draw_text_weighted(scene, label, origin, text_size, weight, look.label);
}

}  // namespace varn_ui::widget::button
