#pragma once
// The navigation rail's state: the user's explicit choice (or the layout's default), the
// breakpoint seen last, a value to apply at the next layout, and the animated openness.
#include <optional>

#include "platform/ui/scene/geometry.hpp"

namespace remote::app {

enum class NavOpen { Closed, Open, Auto };

inline constexpr double kNarrowBreakpoint = 720.0;

struct NavigationState {
  NavOpen open = NavOpen::Auto;
  std::optional<bool> last_narrow;  // none before the first layout
  bool wide_default_open = true;
  std::optional<bool> pending;  // an open/closed value for the next layout
  double position = 1.0;        // 0 hidden .. 1 shown
  bool narrow = false;
  varn_ui::scene::Rect content_rect;

  // Open or Closed as they stand; Auto means closed when narrow, the wide default otherwise.
  bool resolved_open() const;
  double target_position() const { return resolved_open() ? 1.0 : 0.0; }
  bool is_moving() const;

  // Records the content rectangle and settles the state for it.
  void layout(varn_ui::scene::Rect content);
  // Inverts the resolved state and stores it explicitly.
  void toggle();
};

}  // namespace remote::app
