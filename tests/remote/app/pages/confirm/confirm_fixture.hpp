#pragma once
// Paints whole frames of a test RemoteApp the way the window does (layout, then paint), so the
// dialog's picture, hit regions and accessibility node come from one real frame.
#include <algorithm>
#include <vector>

#include "platform/ui/text_render/text_renderer.hpp"
#include "platform/ui/tokens/colors.hpp"
#include "tests/remote/app/app_fixture.hpp"

namespace remote::app::testing {

class FramePainter {
 public:
  varn_ui::scene::Scene paint(RemoteApp& app, varn_ui::scene::Rect content = {0, 0, 1280, 800}) {
    app.layout(content, varn_ui::app::WindowMetrics{content.width(), content.height(), 1.0});
    varn_ui::scene::Scene scene;
    app.paint(scene, text, colors, varn_ui::app::Theme{});
    return scene;
  }

  // The filled rounded rectangles drawn exactly at `rect`, in drawing order.
  static std::vector<varn_ui::scene::FillRoundRect> fills_at(const varn_ui::scene::Scene& scene,
                                                             const varn_ui::scene::Rect& rect) {
    std::vector<varn_ui::scene::FillRoundRect> found;
    for (const auto& command : scene.commands()) {
      if (const auto* fill = std::get_if<varn_ui::scene::FillRoundRect>(&command); fill && fill->rect == rect) {
        found.push_back(*fill);
      }
    }
    return found;
  }

  varn_ui::text_render::TextRenderer text;
  varn_ui::tokens::colors::Colors colors = varn_ui::tokens::colors::Colors::dark();
};

}  // namespace remote::app::testing
