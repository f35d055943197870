/*
 * Computes the rectangles of the session page from sizes alone, keeping no state. The card and
 * toolbar functions place controls inside a given area, while the picture functions place the
 * remote image in the live area. Picture placement and the pan indicators both build on the same
 * pan limit, which input handling also uses, so drawing, thumbs and dragging agree on how far the
 * view can move.
 */
#include "remote/app/pages/session/session_layout.hpp"

#include <algorithm>

namespace remote::app::pages::session {
namespace {

constexpr double kCardMaxWidth = 460;
constexpr double kCardTextMargin = 24;
// Height of a card with no detail lines. It has to stay in step with kFirstLineTop and the button
// row: the buttons end 230 + 14 + 38 = 282 below the top plus the lines, which leaves 54 beneath
// them.
constexpr double kCardBaseHeight = 336;
constexpr double kLineHeight = 22;
constexpr double kFirstLineTop = 230;
constexpr double kButtonHeight = 38;
constexpr double kButtonGap = 12;
constexpr double kToolbarButtonHeight = 32;

}  // namespace

// card_geometry's starting offsets are worked out from these two widths, so they must change
// together.
double card_button_width(CardButton button) { return button == CardButton::BackToList ? 132 : 104; }

// Leaves 20 on either side until the area is 500 wide, then stays at 460. An area of 400 gives
// 360.
double card_width(const Rect& area) { return std::min(area.width() - 40, kCardMaxWidth); }

double card_text_width(const Rect& area) { return card_width(area) - 2 * kCardTextMargin; }

// Each detail line adds 22 to the height and pushes the buttons down by the same amount, so the
// lines and the row do not overlap.
CardGeometry card_geometry(const Rect& area, std::size_t lines, const std::vector<CardButton>& buttons) {
  const double width = card_width(area);
  const double height = kLineHeight * static_cast<double>(lines) + kCardBaseHeight;
  const double left = area.x0 + (area.width() - width) / 2;
  // Centred vertically, but at least 16 below the area's top. Two lines make a height of 380: in
  // an area 600 high the card starts at 110, in one 400 high at 16 instead of 10.
  const double top = area.y0 + std::max((area.height() - height) / 2, 16.0);
  CardGeometry geometry{Rect::from_size(left, top, width, height), left + width / 2, top, {}};

  const double buttons_top = top + kFirstLineTop + kLineHeight * static_cast<double>(lines) + 14;
  // Half the row's width: 132 / 2 = 66 for "Back to list" alone, and (104 + 12 + 132) / 2 = 124
  // for one other button beside it.
  double x = geometry.centre_x - (buttons.size() == 1 ? 66 : 124);
  for (const CardButton button : buttons) {
    const double button_width = card_button_width(button);
    geometry.buttons.push_back({button, Rect::from_size(x, buttons_top, button_width, kButtonHeight)});
    x += button_width + kButtonGap;
  }
  return geometry;
}

// Lays the buttons out from the right edge leftwards, each placed from the one before. With the
// right edge at 1000, Disconnect spans 878 to 988 and Fullscreen ends at 866.
ToolbarGeometry toolbar_geometry(const Rect& area, bool picture_controls, double fullscreen_label_width,
                                 double scale_label_width) {
  ToolbarGeometry geometry;
  geometry.bar = Rect{area.x0, area.y0, area.x1, area.y0 + kToolbarHeight};
  const double button_top = area.y0 + (kToolbarHeight - kToolbarButtonHeight) / 2;
  geometry.disconnect = Rect::from_size(area.x1 - 12 - 110, button_top, 110, kToolbarButtonHeight);
  // Without picture controls both optionals stay empty, so callers must check them before use.
  if (picture_controls) {
    const double fullscreen_width = fullscreen_label_width + 24;
    const double scale_width = scale_label_width + 24;
    const double fullscreen_right = geometry.disconnect.x0 - 12;
    geometry.fullscreen =
        Rect::from_size(fullscreen_right - fullscreen_width, button_top, fullscreen_width, kToolbarButtonHeight);
    geometry.scale = Rect::from_size(geometry.fullscreen->x0 - 8 - scale_width, button_top, scale_width,
                                     kToolbarButtonHeight);
  }
  return geometry;
}

// A picture 1920 wide in an area 1280 wide can move by 640; one that fits gives 0, not a negative
// value.
varn_ui::scene::Point pan_limit(const Rect& live, std::uint32_t width, std::uint32_t height) {
  return {std::max(static_cast<double>(width) - live.width(), 0.0),
          std::max(static_cast<double>(height) - live.height(), 0.0)};
}

Rect picture_rect(const Rect& live, std::uint32_t width, std::uint32_t height, bool scale_to_fit,
                  varn_ui::scene::Point pan) {
  // At least 1, so an empty picture does not cause a division by zero in the scale.
  const double w = std::max<std::uint32_t>(width, 1);
  const double h = std::max<std::uint32_t>(height, 1);
  if (scale_to_fit) {
    // The smaller ratio makes both axes fit. 1920x1080 in 1280x800 scales by 2/3 to 1280x720,
    // leaving 40 above and below.
    const double scale = std::min(live.width() / w, live.height() / h);
    return Rect::from_size(live.x0 + (live.width() - w * scale) / 2, live.y0 + (live.height() - h * scale) / 2,
                           w * scale, h * scale);
  }
  const varn_ui::scene::Point limit = pan_limit(live, width, height);
  // Places one axis on its own. In a width of 1280, a picture 800 wide starts 240 in, while one
  // 1920 wide with pan 100 starts 100 before the area.
  const auto start = [](double from, double room, double length, double limit_here, double pan_here) {
    return length <= room ? from + (room - length) / 2 : from - std::clamp(pan_here, 0.0, limit_here);
  };
  return Rect::from_size(start(live.x0, live.width(), w, limit.x, pan.x),
                         start(live.y0, live.height(), h, limit.y, pan.y), w, h);
}

PanIndicators pan_indicators(const Rect& live, std::uint32_t width, std::uint32_t height, varn_ui::scene::Point pan) {
  constexpr double kThickness = 4;
  constexpr double kInset = 2;
  PanIndicators indicators;
  const varn_ui::scene::Point limit = pan_limit(live, width, height);
  // A positive limit means the picture is wider than the area, which also keeps the divisions by
  // width and limit.x away from zero.
  if (limit.x > 0) {
    const double track = live.width() - 2 * kInset;
    // The thumb takes the visible share of the track, but at least 24 so it stays visible. For
    // 1280 of 1920 the track is 1276 and the thumb about 851.
    const double thumb = std::max(track * live.width() / width, 24.0);
    // The thumb travels only the track left over beside it, so at full pan it ends exactly at the
    // track's end.
    const double left = live.x0 + kInset + (track - thumb) * std::clamp(pan.x, 0.0, limit.x) / limit.x;
    indicators.horizontal = Rect{left, live.y1 - kInset - kThickness, left + thumb, live.y1 - kInset};
  }
  if (limit.y > 0) {
    const double track = live.height() - 2 * kInset;
    const double thumb = std::max(track * live.height() / height, 24.0);
    const double top = live.y0 + kInset + (track - thumb) * std::clamp(pan.y, 0.0, limit.y) / limit.y;
    indicators.vertical = Rect{live.x1 - kInset - kThickness, top, live.x1 - kInset, top + thumb};
  }
  return indicators;
}

}  // namespace remote::app::pages::session
