#pragma once
// One frame: layout, paint into a fresh scene, rasterize. Shared by the window loop and the
// offscreen render so both draw exactly the same picture.
#include "platform/ui/app/app.hpp"
#include "platform/ui/raster/rasterizer.hpp"
#include "platform/ui/scene/scene.hpp"
#include "platform/ui/text_render/text_renderer.hpp"
#include "platform/ui/tokens/colors.hpp"

namespace varn_ui::launch {

struct FrameInput {
  double width = 0.0;   // logical
  double height = 0.0;  // logical
  double scale = 1.0;
  bool reduced_motion = false;
};

// Lays out and paints the application; the scene is returned for inspection.
scene::Scene paint_scene(app::App& app, const text_render::TextRenderer& text,
                         const tokens::colors::Colors& colors, const FrameInput& input);

void rasterize(raster::Rasterizer& rasterizer, const scene::Scene& scene,
               const tokens::colors::Colors& colors, const FrameInput& input, raster::Frame& frame);

}  // namespace varn_ui::launch
