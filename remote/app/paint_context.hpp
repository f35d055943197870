#pragma once
// What a page needs to paint one frame: the scene to draw into, the text renderer and colours,
// the scale, the window's content rectangle and the page area inside it (right of the rail).
#include "platform/ui/scene/scene.hpp"
#include "platform/ui/text_render/text_renderer.hpp"
#include "platform/ui/tokens/colors.hpp"

namespace remote::app {

struct PaintContext {
  varn_ui::scene::Scene& scene;
  const varn_ui::text_render::TextRenderer& text;
  const varn_ui::tokens::colors::Colors& colors;
  double scale = 1.0;
  varn_ui::scene::Rect window;  // the whole content rectangle
  varn_ui::scene::Rect area;    // where the page draws
};

}  // namespace remote::app
