/*
 * Works out whether the rail is open and where its animated position should head. layout records
 * the width first, since `narrow` decides what Auto means; a pending value and the first layout
 * set the position at once, while crossing the breakpoint alone leaves it to be animated.
 */
#include "remote/app/navigation_state.hpp"

#include <cmath>

namespace remote::app {

bool NavigationState::resolved_open() const {
  switch (open) {
    case NavOpen::Open:
      return true;
    case NavOpen::Closed:
      return false;
    case NavOpen::Auto:
      break;
  }
  return !narrow && wide_default_open;
}

// A gap under 0.001 counts as arrived: 0.9995 on the way to 1 no longer moves.
bool NavigationState::is_moving() const { return std::abs(target_position() - position) >= 0.001; }

void NavigationState::layout(varn_ui::scene::Rect content) {
  content_rect = content;
  narrow = content.width() < kNarrowBreakpoint;
  if (pending) {
    open = *pending ? NavOpen::Open : NavOpen::Closed;
    position = *pending ? 1.0 : 0.0;
    pending.reset();
  }
  if (!last_narrow) {
    last_narrow = narrow;
    position = target_position();
  } else if (*last_narrow != narrow) {
    // Crossing the breakpoint forgets an explicit choice; the rail then animates to the default.
    open = NavOpen::Auto;
    last_narrow = narrow;
  }
}

void NavigationState::toggle() { open = resolved_open() ? NavOpen::Closed : NavOpen::Open; }

}  // namespace remote::app
