#pragma once
// A painted push button. Looks are chosen by style index, so pages say which role a button
// has and the toolkit decides how that role looks.
#include <string>

#include "platform/ui/scene/scene.hpp"
#include "platform/ui/text_render/text_renderer.hpp"
#include "platform/ui/tokens/colors.hpp"

namespace varn_ui::widget::button {

// Style indexes.
inline constexpr int primary = 0;
inline constexpr int secondary = 1;
inline constexpr int destructive_quiet = 2;  // outlined in the danger colour
inline constexpr int destructive = 3;        // filled with the danger colour

struct Button {
  std::string label;
  int style = primary;
  double text_size = 13.0;
  int weight = 2;
  double radius = 8.0;
  bool hovered = false;
  bool pressed = false;
  bool enabled = true;

  void draw(scene::Scene& scene, const text_render::TextRenderer& text, const tokens::colors::Colors& colors,
            scene::Rect rect) const;
};

}  // namespace varn_ui::widget::button
