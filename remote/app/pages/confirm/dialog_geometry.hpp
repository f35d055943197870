#pragma once
// Where every part of the confirmation dialog goes for one content rectangle. Computed once per
// frame; the picture, the hit regions and the accessibility node all read the same rectangles.
#include "platform/ui/scene/geometry.hpp"

namespace remote::app::pages::confirm {

struct DialogGeometry {
  varn_ui::scene::Rect window;  // the whole content rectangle, scrim and dialog node bounds
  varn_ui::scene::Rect card;
  varn_ui::scene::Point title;
  varn_ui::scene::Point address;
  varn_ui::scene::Point body;
  double text_width = 0.0;  // title and body wrap here
  varn_ui::scene::Rect cancel;
  varn_ui::scene::Rect confirm;
};

inline constexpr double kCardRadius = 14.0;

// The card is 280 to 460 wide (16 clear of each side when there is room), 224 high or taller
// when the body needs more than its 74 (`body_height`), and centred on the window, even when
// that makes it stick out of a very narrow window.
DialogGeometry dialog_geometry(varn_ui::scene::Rect window, double body_height = 0.0);

// The body's width at this window, before the height is known.
double dialog_text_width(varn_ui::scene::Rect window);

}  // namespace remote::app::pages::confirm
