#pragma once
// A segmented selector: one rounded track split into equal segments, one of them selected.
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/scene/scene.hpp"
#include "platform/ui/text_render/text_renderer.hpp"
#include "platform/ui/tokens/colors.hpp"

namespace varn_ui::widget::toggle_group {

struct ToggleGroup {
  std::vector<std::string> segments;
  std::optional<std::size_t> selected;
  std::optional<std::size_t> hovered;
  double radius = 8.0;
  double text_size = 13.0;

  // Equal-width segment rectangles covering `rect`, in order.
  std::vector<scene::Rect> segment_rects(scene::Rect rect) const;
  // The segment under a point, if any.
  std::optional<std::size_t> segment_at(scene::Rect rect, scene::Point point) const;

  void draw(scene::Scene& scene, const text_render::TextRenderer& text, const tokens::colors::Colors& colors,
            scene::Rect rect) const;
};

}  // namespace varn_ui::widget::toggle_group
