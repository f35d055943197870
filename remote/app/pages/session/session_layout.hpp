#pragma once
// The session page's geometry as plain rectangles: the status card with its buttons, the
// toolbar of a live session, and where the remote picture goes in fit and 1:1. Pure functions of
// sizes, so the picture, the hit regions and the accessibility bounds all come from one place.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/ui/scene/geometry.hpp"

namespace remote::app::pages::session {

using varn_ui::scene::Rect;

// The buttons a card may show, in their row order; "Back to list" is always last.
enum class CardButton : std::uint8_t { Retry, TrustKey, ForgetKey, EditProfile, BackToList };

struct CardButtonSlot {
  CardButton button = CardButton::BackToList;
  Rect rect;
};

struct CardGeometry {
  Rect card;
  double centre_x = 0;
  double top = 0;
  std::vector<CardButtonSlot> buttons;
};

// The card's width in `area`, and the width its detail lines may take: the card less a margin
// on either side.
double card_width(const Rect& area);
double card_text_width(const Rect& area);

// `lines` detail lines; `buttons` in row order, ending with BackToList.
CardGeometry card_geometry(const Rect& area, std::size_t lines, const std::vector<CardButton>& buttons);
double card_button_width(CardButton button);

inline constexpr double kToolbarHeight = 48;

struct ToolbarGeometry {
  Rect bar;
  Rect disconnect;
  std::optional<Rect> fullscreen;  // not for SSH
  std::optional<Rect> scale;
};

// Label widths come from the text renderer (size 13, weight 2), so they are passed in.
ToolbarGeometry toolbar_geometry(const Rect& area, bool picture_controls, double fullscreen_label_width,
                                 double scale_label_width);

// Where a width x height picture is drawn in `live`: fit keeps the aspect ratio and may grow or
// shrink, centred. 1:1 never scales: an axis that fits is centred, an axis longer than the area
// starts `pan` into the picture (clamped), and the picture is cut to the area when painted.
Rect picture_rect(const Rect& live, std::uint32_t width, std::uint32_t height, bool scale_to_fit,
                  varn_ui::scene::Point pan = {});

// How far a 1:1 picture can move on each axis (0 where it fits).
varn_ui::scene::Point pan_limit(const Rect& live, std::uint32_t width, std::uint32_t height);

// The thin indicators of a 1:1 view into a larger picture: a thumb along the bottom edge for a
// wider picture and along the right edge for a taller one, placed and sized as the view is.
struct PanIndicators {
  std::optional<Rect> horizontal;
  std::optional<Rect> vertical;
};
PanIndicators pan_indicators(const Rect& live, std::uint32_t width, std::uint32_t height, varn_ui::scene::Point pan);

}  // namespace remote::app::pages::session
