#pragma once
// A painted control's rectangle and what a press on it activates. Rebuilt at every paint;
// later regions lie on top of earlier ones.
#include <optional>
#include <span>

#include "platform/ui/scene/geometry.hpp"
#include "remote/app/ui_target.hpp"

namespace remote::app {

struct HitRegion {
  UiTarget target;
  varn_ui::scene::Rect rect;
};

// The topmost region containing the point (half-open rectangles).
inline const HitRegion* hit_test(std::span<const HitRegion> regions, varn_ui::scene::Point point) {
  for (auto it = regions.rbegin(); it != regions.rend(); ++it) {
    if (it->rect.contains(point)) {
      return &*it;
    }
  }
  return nullptr;
}

}  // namespace remote::app
