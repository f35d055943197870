#pragma once
// Registering a painted control in one call, and building its accessibility node from that
// registration: the hit region a press lands in, the bounds assistive tools report and the
// accessible name cannot drift apart. A control the last frame did not paint (a row scrolled
// away, a page not shown) still gets its node, from the role and label its page gives, without
// bounds.
#include <optional>
#include <string>

#include "platform/ui/a11y/access_node.hpp"
#include "platform/ui/scene/geometry.hpp"
#include "remote/app/pages/shell/frame.hpp"
#include "remote/app/ui_target.hpp"

namespace remote::app::pages {

void register_control(shell::Frame& frame, varn_ui::scene::Rect rect, UiTarget target, varn_ui::a11y::Role role,
                      std::string label);

// Where the control for `target` was painted in the last frame (its first registration).
std::optional<varn_ui::scene::Rect> painted_bounds(const shell::Frame& frame, const UiTarget& target);

// The node of the control for `target` named `label`, keyed by its control id: role and bounds
// as registered when it was painted, otherwise `role` without bounds. A control painted under
// another name than its node gives is not found, so a name that drifts shows as missing bounds.
varn_ui::a11y::AccessNode control_node(const shell::Frame& frame, const UiTarget& target, varn_ui::a11y::Role role,
                                       std::string label);

}  // namespace remote::app::pages
