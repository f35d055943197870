/*
 * Drives a TooltipHost with made-up times, so the hover delay is checked without sleeping, then
 * draws one tip into a scene. The pointer's target goes in through on_pointer, with nullopt for
 * none, and tick moves time on. In these cases both return true when the visible tip changes.
 */
#include "platform/ui/widget/tooltip.hpp"

#include <gtest/gtest.h>

namespace varn_ui::widget::tooltip {
namespace {

using std::chrono::milliseconds;

class TooltipHostTest : public ::testing::Test {
 protected:
  Clock::time_point at(int ms) const { return start + milliseconds(ms); }
  const Clock::time_point start = Clock::time_point() + std::chrono::hours(1);
  const Tip add{"Add connection (Ctrl+N)", {0, 0, 40, 40}};
  const Tip list{"Connections", {0, 50, 40, 90}};
  TooltipHost host;
};

TEST_F(TooltipHostTest, ShowsAfterTheDelayOnTheSameTarget) {
  EXPECT_EQ(host.delay(), milliseconds(500));
  EXPECT_FALSE(host.on_pointer(add, at(0)));
  EXPECT_TRUE(host.is_pending());
  EXPECT_FALSE(host.on_pointer(add, at(300)));  // resting on the same target keeps the timer
  EXPECT_FALSE(host.tick(at(499)));
  EXPECT_EQ(host.visible(), nullptr);
  EXPECT_TRUE(host.tick(at(500)));
  ASSERT_NE(host.visible(), nullptr);
  EXPECT_EQ(host.visible()->text, "Add connection (Ctrl+N)");
  EXPECT_FALSE(host.is_pending());
  EXPECT_FALSE(host.tick(at(900)));
}

TEST_F(TooltipHostTest, LeavingOrChangingTargetHidesAndRestarts) {
  host.on_pointer(add, at(0));
  host.tick(at(600));
  // Hides the old tip at once and starts a new delay at 700, so 1100 is 400 ms in and 1200 is
  // exactly due.
  EXPECT_TRUE(host.on_pointer(list, at(700)));
  EXPECT_EQ(host.visible(), nullptr);
  EXPECT_FALSE(host.tick(at(1100)));
  EXPECT_TRUE(host.tick(at(1200)));
  EXPECT_EQ(host.visible()->text, "Connections");
  EXPECT_TRUE(host.on_pointer(std::nullopt, at(1300)));
  EXPECT_FALSE(host.is_pending());
  EXPECT_FALSE(host.tick(at(5000)));
}

TEST_F(TooltipHostTest, DismissHidesUntilThePointerReachesAnotherTarget) {
  host.on_pointer(add, at(0));
  EXPECT_FALSE(host.dismiss());  // pending only: nothing was visible
  // Dismissing a pending tip cancels its timer too: otherwise it would have been due at 500.
  EXPECT_FALSE(host.tick(at(1000)));
  host.on_pointer(list, at(1000));
  host.tick(at(1500));
  EXPECT_TRUE(host.dismiss());
  // The dismissed target stays quiet while the pointer remains on it; moving to the other one
  // starts a fresh delay.
  EXPECT_FALSE(host.on_pointer(list, at(1600)));
  EXPECT_FALSE(host.tick(at(3000)));
  EXPECT_EQ(host.visible(), nullptr);
  host.on_pointer(add, at(3000));
  EXPECT_TRUE(host.tick(at(3500)));
}

TEST_F(TooltipHostTest, DrawnTipStaysInsideTheWindow) {
  const text_render::TextRenderer text;
  const auto colors = tokens::colors::Colors::dark();
  const scene::Rect window{0, 0, 300, 200};
  // The anchor touches the right and bottom edges of the window, which leaves no room for the tip
  // below it.
  const Tip near_corner{"Remove from favourites", {280, 180, 300, 200}};
  scene::Scene scene;
  draw_hover_tooltip(scene, text, colors, near_corner, window);
  const scene::TextRun* run = scene.find_text("Remove from favourites");
  ASSERT_NE(run, nullptr);
  EXPECT_GE(run->origin.x, window.x0);
  EXPECT_LE(run->origin.x + run->measured.width, window.x1);
  EXPECT_LT(run->origin.y + run->measured.height, near_corner.anchor.y0);  // flipped above
}

}  // namespace
}  // namespace varn_ui::widget::tooltip
