/*
 * Keeps painted controls and their accessibility nodes in step through the frame's list of hit
 * regions. Painting appends to the list with register_control; painted_bounds and control_node
 * search it afterwards, so they see only what has been registered by then.
 */
#include "remote/app/pages/painted_controls.hpp"

#include "remote/app/control_ids.hpp"

namespace remote::app::pages {
namespace {

// Two controls may share a target (the rail's "Add connection" and the list's "New connection"):
// a label, when given, tells them apart.
const HitRegion* registered(const shell::Frame& frame, const UiTarget& target, const std::string* label = nullptr) {
  // The first match wins. Without a label, controls that share a target cannot be told apart.
  for (const HitRegion& region : frame.hit_regions) {
    if (region.target == target && (label == nullptr || region.label == *label)) {
      return &region;
    }
  }
  return nullptr;
}

}  // namespace

void register_control(shell::Frame& frame, varn_ui::scene::Rect rect, UiTarget target, varn_ui::a11y::Role role,
                      std::string label) {
  frame.hit_regions.push_back(HitRegion{std::move(target), rect, role, std::move(label)});
}

std::optional<varn_ui::scene::Rect> painted_bounds(const shell::Frame& frame, const UiTarget& target) {
  const HitRegion* region = registered(frame, target);
  return region != nullptr ? std::optional(region->rect) : std::nullopt;
}

varn_ui::a11y::AccessNode control_node(const shell::Frame& frame, const UiTarget& target, varn_ui::a11y::Role role,
                                       std::string label) {
  const auto id = control_id(target);
  const HitRegion* region = registered(frame, target, &label);
  // Nothing registered under this target and label: the caller's role is used and no bounds are
  // set. A target without a control id gets an empty one.
  if (region == nullptr) {
    return varn_ui::a11y::AccessNode::control(role, id.value_or(std::string()), std::move(label));
  }
  varn_ui::a11y::AccessNode node = varn_ui::a11y::AccessNode::control(region->role, id.value_or(std::string()), label);
  node.with_bounds(region->rect);
  return node;
}

}  // namespace remote::app::pages
