#pragma once
// A painted push button. Pages say which role a button has and the toolkit decides how that
// role looks.
#include <cstdint>
#include <string>

#include "platform/ui/scene/scene.hpp"
#include "platform/ui/text_render/text_renderer.hpp"
#include "platform/ui/tokens/colors.hpp"

namespace varn_ui::widget::button {

enum class Style : std::uint8_t {
  Primary,
  Secondary,
  DestructiveQuiet,  // outlined in the danger colour
  Destructive,       // filled with the danger colour
};

struct Button {
  std::string label;
  Style style = Style::Primary;
  double text_size = 13.0;
  scene::FontWeight weight = scene::FontWeight::Semibold;
  double radius = 8.0;
  bool hovered = false;
  bool pressed = false;
  bool enabled = true;

  void draw(scene::Scene& scene, const text_render::TextRenderer& text, const tokens::colors::Colors& colors,
            scene::Rect rect) const;
};

}  // namespace varn_ui::widget::button
