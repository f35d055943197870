/*
 * Checks the pure geometry behind the session page with exact rectangles: the status card, the
 * remote picture, its pan indicators and the toolbar. The functions under test take areas, sizes
 * and flags and return rectangles, so no app, scene or session is needed. Rectangles are written
 * as left, top, right, bottom in window coordinates, which is why areas that start away from the
 * origin appear among the cases. The card and picture tests run through tables, and the name of a
 * row is printed when it fails.
 */
#include "remote/app/pages/session/session_layout.hpp"

#include <gtest/gtest.h>

namespace remote::app::pages::session {
namespace {

// `button_rects` runs parallel to `buttons`: the same index describes the same button, from left
// to right.
struct CardCase {
  const char* name;
  Rect area;
  std::size_t lines;
  std::vector<CardButton> buttons;
  Rect card;
  std::vector<Rect> button_rects;
};

TEST(CardGeometry, SizeCentringAndButtonRow) {
  // For "back only" the height is 22 * 1 + 336 = 358, so the top is (800 - 358) / 2 = 221. The
  // centre is (64 + 1280) / 2 = 672 and the width 460, giving 442 to 902. Buttons start 92 above
  // the card's bottom and are 38 high. Retry and back take 104 + 12 + 132 = 248, so the row starts
  // at 672 - 124 = 548. In the short area centring would give (300 - 380) / 2 = -40, so the top is
  // held at 16 and the card runs past the bottom.
  const std::vector<CardCase> cases = {
      {"back only",
       {64, 0, 1280, 800},
       1,
       {CardButton::BackToList},
       {442, 221, 902, 579},
       {{606, 487, 738, 525}}},
      {"retry and back",
       {64, 0, 1280, 800},
       2,
       {CardButton::Retry, CardButton::BackToList},
       {442, 210, 902, 590},
       {{548, 498, 652, 536}, {664, 498, 796, 536}}},
      {"narrow and short: 40 narrower than the area, top kept 16 down",
       {0, 0, 400, 300},
       2,
       {CardButton::EditProfile, CardButton::BackToList},
       {20, 16, 380, 396},
       {{76, 304, 180, 342}, {192, 304, 324, 342}}},
      {"offset page area",
       {100, 50, 700, 850},
       0,
       {CardButton::BackToList},
       {170, 282, 630, 618},
       {{334, 526, 466, 564}}},
  };
  for (const CardCase& c : cases) {
    const CardGeometry geometry = card_geometry(c.area, c.lines, c.buttons);
    EXPECT_EQ(geometry.card, c.card) << c.name;
    EXPECT_DOUBLE_EQ(geometry.card.height(), 22.0 * static_cast<double>(c.lines) + 336) << c.name;
    EXPECT_DOUBLE_EQ(geometry.centre_x, (c.card.x0 + c.card.x1) / 2) << c.name;
    // The sizes must match before the loop indexes both lists.
    ASSERT_EQ(geometry.buttons.size(), c.button_rects.size()) << c.name;
    for (std::size_t i = 0; i < c.button_rects.size(); ++i) {
      EXPECT_EQ(geometry.buttons[i].button, c.buttons[i]) << c.name;
      EXPECT_EQ(geometry.buttons[i].rect, c.button_rects[i]) << c.name << " button " << i;
    }
  }
}

struct PictureCase {
  const char* name;
  Rect live;
  std::uint32_t width;
  std::uint32_t height;
  bool fit;
  varn_ui::scene::Point pan;
  Rect drawn;
};

TEST(PictureRect, FitKeepsTheAspectAndOneToOneNeverScales) {
  const Rect live{0, 48, 960, 748};  // 960 x 700 below the toolbar
  const Rect large{0, 0, 1600, 1000};
  // Fit uses the smaller ratio: min(960 / 1920, 700 / 1080) = 0.5 gives 960 x 540, with its top at
  // 48 + (700 - 540) / 2 = 128. At 1:1 the pan is limited to the overhang of each axis: 1920 - 960
  // = 960, so 5000 becomes 960 and -7 becomes 0. An axis that fits is centred and ignores the pan.
  const std::vector<PictureCase> cases = {
      {"1920x1080 fit: 960x540 centred vertically", live, 1920, 1080, true, {}, {0, 128, 960, 668}},
      {"1920x1080 1:1: whole size from the area's corner", live, 1920, 1080, false, {}, {0, 48, 1920, 1128}},
      {"1920x1080 1:1 panned", live, 1920, 1080, false, {500, 100}, {-500, -52, 1420, 1028}},
      {"1920x1080 1:1 panned past the end: held at the edge", live, 1920, 1080, false, {5000, -7},
       {-960, 48, 960, 1128}},
      {"640x480 fit: enlarged to the height", large, 640, 480, true, {}, {800 - 2000.0 / 3, 0, 800 + 2000.0 / 3, 1000}},
      {"640x480 1:1: kept and centred, a pan changes nothing", large, 640, 480, false, {30, 30}, {480, 260, 1120, 740}},
      {"wider than the area only: centred up and down, panned across", Rect{0, 0, 500, 500}, 800, 100, false,
       {120, 120}, {-120, 200, 680, 300}},
      {"an empty picture counts as one pixel", Rect{0, 0, 100, 50}, 0, 0, true, {}, {25, 0, 75, 50}},
  };
  for (const PictureCase& c : cases) {
    const Rect drawn = picture_rect(c.live, c.width, c.height, c.fit, c.pan);
    // A tolerance is needed because edges such as 800 - 2000 / 3 have no exact double value.
    EXPECT_NEAR(drawn.x0, c.drawn.x0, 1e-9) << c.name;
    EXPECT_NEAR(drawn.y0, c.drawn.y0, 1e-9) << c.name;
    EXPECT_NEAR(drawn.x1, c.drawn.x1, 1e-9) << c.name;
    EXPECT_NEAR(drawn.y1, c.drawn.y1, 1e-9) << c.name;
  }
}

// The indicators show which part of the picture the area shows, along the edge of each axis
// that does not fit.
TEST(PanIndicators, ShowThePartInViewOnlyWhereThePictureDoesNotFit) {
  const Rect live{0, 48, 960, 748};
  const PanIndicators none = pan_indicators(live, 640, 480, {});
  EXPECT_FALSE(none.horizontal);
  EXPECT_FALSE(none.vertical);
  // The track is inset by 2 at both ends, 960 - 4 = 956 long, and the bar takes the visible share:
  // 956 * 960 / 1920 = 478.
  const PanIndicators start = pan_indicators(live, 1920, 700, {});
  ASSERT_TRUE(start.horizontal);
  EXPECT_FALSE(start.vertical) << "the height fits";
  EXPECT_DOUBLE_EQ(start.horizontal->x0, 2);
  EXPECT_NEAR(start.horizontal->width(), 956.0 / 2, 1e-9) << "half the picture in view: half the track";
  EXPECT_DOUBLE_EQ(start.horizontal->y1, 746);
  // This is the largest possible pan, 1920 - 960 and 1400 - 700, so both bars must touch the far
  // end of their tracks, 2 short of the area's edge.
  const PanIndicators end = pan_indicators(live, 1920, 1400, {960, 700});
  ASSERT_TRUE(end.horizontal && end.vertical);
  EXPECT_NEAR(end.horizontal->x1, 958, 1e-9);
  EXPECT_NEAR(end.vertical->y1, 746, 1e-9);
  EXPECT_DOUBLE_EQ(end.vertical->x1, 958);
}

TEST(ToolbarGeometry, DisconnectAtTheRightAndPictureControlsLeftOfIt) {
  // The last two arguments are label widths. Fullscreen is 70 + 24 = 94 wide and scale 60 + 24 =
  // 84, laid out leftwards from Disconnect with gaps of 12 and 8.
  const ToolbarGeometry desktop = toolbar_geometry(Rect{64, 0, 1280, 800}, true, 70, 60);
  EXPECT_EQ(desktop.bar, (Rect{64, 0, 1280, 48}));
  EXPECT_EQ(desktop.disconnect, (Rect{1158, 8, 1268, 40}));
  ASSERT_TRUE(desktop.fullscreen && desktop.scale);
  EXPECT_EQ(*desktop.fullscreen, (Rect{1052, 8, 1146, 40}));
  EXPECT_EQ(*desktop.scale, (Rect{960, 8, 1044, 40}));

  const ToolbarGeometry terminal = toolbar_geometry(Rect{64, 0, 1280, 800}, false, 70, 60);
  EXPECT_EQ(terminal.disconnect, desktop.disconnect);
  EXPECT_FALSE(terminal.fullscreen);
  EXPECT_FALSE(terminal.scale);
}

}  // namespace
}  // namespace remote::app::pages::session
