/*
 * Paints the session page without a window and picks results out of what was painted. paint_page
 * returns the scene but leaves the hit regions in the app's frame, so region_of is meaningful
 * after a paint and describes the latest one. The event builders make pointer input at a given
 * point for tests that drive the page directly.
 */
#pragma once
// One painted frame of the session page, headless: the scene, the hit regions and the
// accessibility subtree all come from the same paint.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/scene/scene.hpp"
#include "platform/ui/text_render/text_renderer.hpp"
#include "platform/ui/tokens/colors.hpp"
#include "remote/app/pages/session/session_page.hpp"
#include "remote/app/pages/view.hpp"
#include "remote/app/remote_app.hpp"

namespace remote::app::pages::session::testing {

// One renderer, built on first use, serves all callers in the program, so text is measured the
// same way in each painted frame.
inline const varn_ui::text_render::TextRenderer& text_renderer() {
  static const varn_ui::text_render::TextRenderer renderer;
  return renderer;
}

// Paints the page into `area` (the window is the area unless given).
inline varn_ui::scene::Scene paint_page(RemoteApp& app, varn_ui::scene::Rect area,
                                        std::optional<varn_ui::scene::Rect> window = std::nullopt) {
  varn_ui::scene::Scene scene;
  // Without this, region_of could find a region left by an earlier paint.
  app.frame().hit_regions.clear();
  const varn_ui::tokens::colors::Colors colors = varn_ui::tokens::colors::Colors::dark();
  const PaintContext context{scene, text_renderer(), colors, 1.0, window.value_or(area), area};
  paint(app.view(), context);
  return scene;
}

inline std::vector<std::string> texts(const varn_ui::scene::Scene& scene) {
  std::vector<std::string> out;
  for (const varn_ui::scene::TextRun* run : scene.text_runs()) {
    out.push_back(run->text);
  }
  return out;
}

inline bool shows(const varn_ui::scene::Scene& scene, std::string_view text) {
  return scene.find_text(text) != nullptr;
}

// Pass false to build the matching release at the same point.
inline varn_ui::input::PointerPress press(varn_ui::scene::Point at, bool pressed = true) {
  varn_ui::input::PointerPress event;
  event.position = at;
  event.pressed = pressed;
  return event;
}

inline varn_ui::input::Wheel wheel(varn_ui::scene::Point at) {
  varn_ui::input::Wheel event;
  event.position = at;
  event.dy = 1;
  return event;
}

// Returns the first region whose target holds the given type, or null when there is none. The
// pointer refers into the app's frame, so the next paint_page call invalidates it.
template <typename Target>
const HitRegion* region_of(const RemoteApp& app) {
  const auto found = std::ranges::find_if(
      app.frame().hit_regions, [](const HitRegion& region) { return std::holds_alternative<Target>(region.target); });
  return found == app.frame().hit_regions.end() ? nullptr : &*found;
}

}  // namespace remote::app::pages::session::testing
