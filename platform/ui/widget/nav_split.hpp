#pragma once
// Curves of a sliding navigation flap. The application animates a position from 0 (hidden) to
// 1 (shown); `reveal` is how much room the flap takes from the content and `slide` how far it
// has moved in, both eased so the motion settles softly.
namespace varn_ui::widget::nav_split {

struct FlapState {
  static double reveal(double position);
  static double slide(double position);
};

}  // namespace varn_ui::widget::nav_split
