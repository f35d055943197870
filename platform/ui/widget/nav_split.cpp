#include "platform/ui/widget/nav_split.hpp"

#include <algorithm>

namespace varn_ui::widget::nav_split {
namespace {

double ease_out_cubic(double t) {
  const double u = 1.0 - t;
  return 1.0 - u * u * u;
}

}  // namespace

double FlapState::reveal(double position) {
  return ease_out_cubic(std::clamp(position, 0.0, 1.0));
}

double FlapState::slide(double position) {
  return ease_out_cubic(std::clamp(position, 0.0, 1.0));
}

}  // namespace varn_ui::widget::nav_split
