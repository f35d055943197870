/*
 * Runs the application's layout and paint to produce a scene, and in a separate call turns a scene
 * into pixels at the input's scale over the background colour.
 */
#include "platform/ui/launch/frame_painter.hpp"

namespace varn_ui::launch {

scene::Scene paint_scene(app::App& app, const text_render::TextRenderer& text,
                         const tokens::colors::Colors& colors, const FrameInput& input) {
  // Layout runs before paint on every call, so paint works with this frame's size.
  app.layout(scene::Rect{0.0, 0.0, input.width, input.height},
             app::WindowMetrics{input.width, input.height, input.scale});
  scene::Scene scene;
  app.paint(scene, text, colors, app::Theme{input.scale, input.reduced_motion});
  return scene;
}

void rasterize(raster::Rasterizer& rasterizer, const scene::Scene& scene,
               const tokens::colors::Colors& colors, const FrameInput& input, raster::Frame& frame) {
  rasterizer.render(scene, frame, input.scale, colors.background);
}

}  // namespace varn_ui::launch
