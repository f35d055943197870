#pragma once
// Curves of a sliding navigation flap. The application animates one position from 0 (hidden)
// to 1 (shown) and asks these pure functions for the two things drawn from it: `reveal`, how
// much of its width the flap takes from the content, and `slide`, how far the flap itself has
// moved in. The slide trails the reveal, so the content makes room before the flap arrives and
// the flap leaves before the room closes: the flap never covers content that a wide layout has
// not yet moved aside. Both are eased so the motion settles softly, and both run from exactly 0
// to exactly 1.
namespace varn_ui::widget::nav_split {

struct FlapState {
  static double reveal(double position);
  static double slide(double position);
};

}  // namespace varn_ui::widget::nav_split
