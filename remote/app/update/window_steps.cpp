// Focus, and the rail's easing with the frame clock.
#include <algorithm>
#include <cmath>
#include <utility>

#include "remote/app/update/steps.hpp"

namespace remote::app::steps {

void focus(AppState& state, std::size_t field) {
  // Checked before blur, so an out-of-range field leaves the current focus alone.
  if (field >= kFieldCount) {
    return;
  }
  // The old field must be blurred before focused_field is overwritten, or it would never be marked
  // touched.
  blur(state);
  state.focused_field = field;
}

void blur(AppState& state) {
  state.row_focus.reset();
  if (!state.focused_field) {
    return;
  }
  const std::size_t field = *std::exchange(state.focused_field, std::nullopt);
  if (std::holds_alternative<page::Form>(state.page)) {
    state.form.name_touched |= field == kNameField;
    state.form.host_touched |= field == kHostField;
    state.form.port_touched |= field == kPortField;
  }
}

void advance_clock(AppState& state, const target::ClockAdvanced& clock) {
  NavigationState& navigation = state.navigation;
  const double target = navigation.target_position();
  if (!clock.animate) {
    navigation.position = target;
    return;
  }
  const double dt = std::clamp(clock.seconds, 0.0, 0.1);
  // Closes a share of the gap that depends on elapsed time, not on frame count: 0.05 s covers
  // about half (1 - e^-0.7), and two such steps equal one of 0.1 s.
  navigation.position += (1.0 - std::exp(-14.0 * dt)) * (target - navigation.position);
  // The easing only approaches its target, so the last bit is snapped.
  if (std::abs(target - navigation.position) < 0.001) {
    navigation.position = target;
  }
}

}  // namespace remote::app::steps
