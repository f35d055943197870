#pragma once
// A painted control: its rectangle, what a press on it activates, and what its accessibility
// node says (role and label). Rebuilt at every paint; later regions lie on top of earlier ones.
// Pages register controls through pages/painted_controls.hpp, so the hit region, the bounds and
// the accessible name of a control come from one call.
#include <optional>
#include <span>
#include <string>

#include "platform/ui/a11y/access_node.hpp"
#include "platform/ui/scene/geometry.hpp"
#include "remote/app/ui_target.hpp"

namespace remote::app {

struct HitRegion {
  UiTarget target;
  varn_ui::scene::Rect rect;
  varn_ui::a11y::Role role = varn_ui::a11y::Role::Button;
  std::string label;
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
