#pragma once
// The shared surface looks: cards, pills, the selection emphasis and outlines. Pages decide
// where; these decide how it looks, so every page looks the same.
#include "platform/ui/scene/scene.hpp"
#include "platform/ui/tokens/colors.hpp"

namespace varn_ui::surface {

using scene::Color;
using scene::Rect;
using scene::Scene;

// A raised card: the fill plus a faint top-lit rim.
void card(Scene& scene, Rect rect, double radius, Color fill);

// A rounded badge: `tone` at `fill_opacity` with a 1-pixel border at `border_opacity`,
// fully rounded unless a radius is given.
void pill(Scene& scene, Rect rect, Color tone, double fill_opacity = 0.18, double border_opacity = 0.0,
          double radius = -1.0);

// The selection emphasis derived from a panel colour.
Color edge_on_color(Color panel, const tokens::colors::Colors& colors);
void edge_on(Scene& scene, Rect rect, double radius, Color panel, const tokens::colors::Colors& colors);

// A 1-pixel outline inside the rectangle.
void edge_outline(Scene& scene, Rect rect, double radius, Color color);
// The outline colour used for hover and selection outlines.
Color edge_outline_color(const tokens::colors::Colors& colors);

}  // namespace varn_ui::surface
