/*
 * Splits a track into equal segments and uses the same rectangles for hit testing and painting, so
 * a hit matches what is drawn. The selected and hovered indexes are plain fields that the caller
 * sets; the methods here only read them.
 */
#include "platform/ui/widget/toggle_group.hpp"

namespace varn_ui::widget::toggle_group {

std::vector<scene::Rect> ToggleGroup::segment_rects(scene::Rect rect) const {
  std::vector<scene::Rect> rects;
  // Returning early avoids dividing by a count of zero.
  if (segments.empty()) {
    return rects;
  }
  // A track 90 wide with three segments gives starts at 0, 30 and 60 from its left edge.
  const double width = rect.width() / static_cast<double>(segments.size());
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const double x0 = rect.x0 + width * static_cast<double>(i);
    // The last segment ends exactly at the track's edge, whatever the rounding.
    const double x1 = i + 1 == segments.size() ? rect.x1 : x0 + width;
    rects.push_back(scene::Rect{x0, rect.y0, x1, rect.y1});
  }
  return rects;
}

// Pass the same rect as to draw, or the answer will not match the screen. The lowest matching
// index wins.
std::optional<std::size_t> ToggleGroup::segment_at(scene::Rect rect, scene::Point point) const {
  const auto rects = segment_rects(rect);
  for (std::size_t i = 0; i < rects.size(); ++i) {
    if (rects[i].contains(point)) {
      return i;
    }
  }
  return std::nullopt;
}

void ToggleGroup::draw(scene::Scene& scene, const text_render::TextRenderer& text,
                       const tokens::colors::Colors& colors, scene::Rect rect) const {
  using tokens::colors::Colors;
  const double r = scene::clamp_radius(rect, radius);
  scene.fill_rounded_rect(rect, r, colors.background);
  scene.stroke_rounded_rect(rect, r, 1.0, Colors::lift(colors.panel, 0.14));
  const auto rects = segment_rects(rect);
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const scene::Rect inner = rects[i].inset(3.0, 3.0);
    // An empty optional equals no index, so nothing is highlighted when selected is unset.
    // Selection takes precedence over hover.
    const bool is_selected = selected == i;
    if (is_selected) {
      // Taking 3 off the radius matches the inset of 3, so the inner corners follow the track: 8
      // becomes 5.
      scene.fill_rounded_rect(inner, scene::clamp_radius(inner, r - 3.0), colors.accent.with_opacity(0.22));
      scene.stroke_rounded_rect(inner, scene::clamp_radius(inner, r - 3.0), 1.0,
                                colors.accent.with_opacity(0.8));
    } else if (hovered == i) {
      scene.fill_rounded_rect(inner, scene::clamp_radius(inner, r - 3.0), Colors::lift(colors.panel, 0.08));
    }
    const scene::FontWeight weight = is_selected ? scene::FontWeight::Semibold : scene::FontWeight::Regular;
    // Measured in the weight it is drawn with, since a semibold label can differ in width and
    // would sit off centre.
    const scene::Size size = text.measure_weighted(segments[i], text_size, weight);
    text.draw_text_weighted(scene, segments[i],
                            {rects[i].x0 + (rects[i].width() - size.width) / 2.0,
                             rects[i].y0 + (rects[i].height() - size.height) / 2.0},
                            text_size, weight, is_selected ? colors.text : colors.muted);
  }
}

}  // namespace varn_ui::widget::toggle_group
