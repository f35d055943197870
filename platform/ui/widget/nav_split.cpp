#include "platform/ui/widget/nav_split.hpp"

#include <algorithm>

namespace varn_ui::widget::nav_split {
namespace {

double ease_out_cubic(double t) {
  const double u = 1.0 - t;
  return 1.0 - u * u * u;
}

// The share of the animation the slide waits before it starts moving.
constexpr double kSlideDelay = 0.2;

}  // namespace

double FlapState::reveal(double position) { return ease_out_cubic(std::clamp(position, 0.0, 1.0)); }

// The same easing over the last part of the position only: for every position the slide's
// argument is at most the reveal's, so slide(p) <= reveal(p).
double FlapState::slide(double position) {
  return ease_out_cubic(std::clamp((position - kSlideDelay) / (1.0 - kSlideDelay), 0.0, 1.0));
}

}  // namespace varn_ui::widget::nav_split
