// The window's geometry: the breakpoint, the rail and the page's left edge, the notice toast.
#include <gtest/gtest.h>

#include "platform/ui/widget/nav_split.hpp"
#include "tests/remote/app/pages/shell/window.hpp"

namespace remote::app {
namespace {

using testing::NamedKey;
using testing::Point;
using testing::Rect;
using testing::Window;
using varn_ui::widget::nav_split::FlapState;

// The page's left edge, read from where the list header's title is drawn (24 in from it).
double page_left(const varn_ui::scene::Scene& scene) {
  const auto* title = scene.find_text("Remote Machines");
  if (title == nullptr) {
    title = scene.find_text("Remote");
  }
  return title == nullptr ? -1.0 : title->origin.x - 24.0;
}

TEST(ShellLayout, BreakpointAndWhereThePageStarts) {
  struct Case {
    double width;
    std::optional<bool> pending;  // the preview states' explicit choice
    bool narrow;
    double left;
    bool rail_shown;
  };
  const Case cases[] = {
      {720.0, std::nullopt, false, 64.0, true},  // 720 itself is wide; the rail is open by default
      {719.9, std::nullopt, true, 64.0, false},  // narrow: closed, still 64 in for the button
      {719.9, true, true, 64.0, true},           // narrow and open: the rail covers, the page stays
      {720.0, false, false, 0.0, false},         // wide and closed: the page takes the whole width
  };
  for (const Case& c : cases) {
    Window w;
    w.resize(c.width, 600.0);
    w.app->arrange().navigation.pending = c.pending;
    const auto scene = w.settle();
    EXPECT_EQ(w.app->state().navigation.narrow, c.narrow) << c.width;
    EXPECT_DOUBLE_EQ(page_left(scene), c.left) << c.width;
    EXPECT_EQ(w.app->frame().shell.rail_items[0].has_value(), c.rail_shown) << c.width;
    EXPECT_EQ(w.app->frame().shell.nav_button.has_value(), c.narrow) << c.width;
    if (c.narrow) {
      EXPECT_EQ(*w.app->frame().shell.nav_button, Rect::from_size(12.0, 12.0, 40.0, 40.0));
    }
  }
}

TEST(ShellLayout, WideContentMovesWithTheRevealAndTheRailSlides) {
  Window w;
  w.settle();
  w.app->activate(target::ToggleNavigation{});
  ASSERT_EQ(w.app->state().navigation.open, NavOpen::Closed);
  double previous_left = 64.0;
  int moving_frames = 0;
  while (w.app->state().navigation.is_moving() && moving_frames < 100) {
    w.now += std::chrono::milliseconds(16);
    const auto scene = w.frame();
    const double position = w.app->state().navigation.position;
    const double left = page_left(scene);
    EXPECT_NEAR(left, FlapState::reveal(position) * 64.0, 1e-9);
    EXPECT_LE(left, previous_left);
    if (const auto item = w.app->frame().shell.rail_items[0]) {
      // Items sit 12 in from a rail whose left edge is x0 - (1 - slide) * 64.
      EXPECT_NEAR(item->x0, 12.0 - (1.0 - FlapState::slide(position)) * 64.0, 1e-9);
    }
    previous_left = left;
    ++moving_frames;
  }
  EXPECT_GT(moving_frames, 3);  // animated, not snapped
  EXPECT_EQ(w.app->state().navigation.position, 0.0);
  EXPECT_EQ(page_left(w.frame()), 0.0);
  EXPECT_FALSE(w.app->frame().shell.rail_items[0]);
}

TEST(ShellLayout, TheRailNeverCoversThePageWhileItMoves) {
  // Closing and opening again in the wide layout: the page makes room before the rail arrives
  // and the rail leaves before the room closes.
  Window w;
  w.settle();
  for (const NavOpen wanted : {NavOpen::Closed, NavOpen::Open}) {
    w.app->activate(target::ToggleNavigation{});
    ASSERT_EQ(w.app->state().navigation.open, wanted);
    int frames_with_a_gap = 0;
    for (int frame = 0; frame < 100 && w.app->state().navigation.is_moving(); ++frame) {
      w.now += std::chrono::milliseconds(16);
      const auto scene = w.frame();
      const auto item = w.app->frame().shell.rail_items[0];
      if (!item) {
        continue;
      }
      const double rail_right = item->x0 - 12.0 + 64.0;
      EXPECT_LE(rail_right, page_left(scene) + 1e-9) << "position " << w.app->state().navigation.position;
      frames_with_a_gap += rail_right < page_left(scene) - 0.5 ? 1 : 0;
    }
    EXPECT_FALSE(w.app->state().navigation.is_moving());
    EXPECT_GT(frames_with_a_gap, 0) << "the rail moved in step with the page";
  }
  EXPECT_EQ(page_left(w.frame()), 64.0);
  EXPECT_EQ(w.app->frame().shell.rail_items[0]->x0, 12.0);
}

TEST(ShellLayout, CrossingTheBreakpointForgetsAnExplicitChoice) {
  Window w;
  w.settle();
  w.app->activate(target::ToggleNavigation{});  // explicitly closed while wide
  w.settle();
  w.resize(600.0, 800.0);
  w.settle();
  EXPECT_EQ(w.app->state().navigation.open, NavOpen::Auto);
  EXPECT_FALSE(w.app->state().navigation.resolved_open());
  w.resize(1280.0, 800.0);
  w.settle();
  EXPECT_EQ(w.app->state().navigation.open, NavOpen::Auto);
  EXPECT_EQ(w.app->state().navigation.position, 1.0);  // the wide default again
  EXPECT_TRUE(w.app->frame().shell.rail_items[0]);
}

TEST(ShellLayout, AnimationsOffSnapTheRail) {
  Window w;
  w.settle();
  w.app->set_animations_enabled(false);
  w.app->activate(target::ToggleNavigation{});
  w.frame();
  EXPECT_EQ(w.app->state().navigation.position, 0.0);
  EXPECT_FALSE(w.app->is_animating());
}

TEST(ShellLayout, RailItemsAndTheirTargets) {
  Window w;
  w.settle();
  ASSERT_TRUE(w.app->frame().shell.rail_items[0] && w.app->frame().shell.rail_items[1]);
  EXPECT_EQ(*w.app->frame().shell.rail_items[0], (Rect{12.0, 72.0, 52.0, 112.0}));
  EXPECT_EQ(*w.app->frame().shell.rail_items[1], (Rect{12.0, 128.0, 52.0, 168.0}));
  w.click({30.0, 140.0});
  EXPECT_TRUE(std::holds_alternative<page::Form>(w.app->state().page));
  w.frame();
  w.click({30.0, 90.0});
  EXPECT_TRUE(std::holds_alternative<page::List>(w.app->state().page));
}

TEST(ShellLayout, NoticeToast) {
  struct Case {
    double width;
    double toast_left;  // content right - 16 - min(content width - 32, 520)
  };
  // Wide: the page starts at 64; narrow: also at 64, so a 400 window leaves 336 of content.
  const Case cases[] = {{1280.0, 1280.0 - 16.0 - 520.0}, {400.0, 400.0 - 16.0 - (336.0 - 32.0)}};
  for (const Case& c : cases) {
    Window w;
    w.resize(c.width, 600.0);
    w.app->arrange().notice = "That saved connection no longer exists.";
    const auto scene = w.settle();
    const auto* title = scene.find_text("Action needs review");
    const auto* message = scene.find_text("That saved connection no longer exists.");
    ASSERT_TRUE(title && message) << c.width;
    EXPECT_DOUBLE_EQ(title->origin.x, c.toast_left + 12.0) << c.width;
    EXPECT_DOUBLE_EQ(title->origin.y, 600.0 - 70.0 + 9.0);
    EXPECT_DOUBLE_EQ(title->size, 12.5);
    EXPECT_EQ(title->weight, varn_ui::scene::FontWeight::Semibold);
    EXPECT_DOUBLE_EQ(message->origin.y, 600.0 - 70.0 + 27.0);
    EXPECT_DOUBLE_EQ(message->size, 12.0);
    EXPECT_EQ(message->color, w.colors.muted);
    const auto* node = w.tree.find("remote.action.notice");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->name, "That saved connection no longer exists.");
  }
}

TEST(ShellAccessibility, TopLevelFollowsTheLayout) {
  struct Case {
    double width;
    std::optional<bool> pending;
    bool has_button;
    std::string button_name;
    std::size_t toolbar_children;
  };
  const Case cases[] = {
      {1280.0, std::nullopt, false, "", 2},
      {600.0, std::nullopt, true, "Open navigation", 0},
      {600.0, true, true, "Close navigation", 2},
  };
  for (const Case& c : cases) {
    Window w;
    w.resize(c.width, 700.0);
    w.app->arrange().navigation.pending = c.pending;
    w.settle();
    const auto* button = w.tree.find("remote.nav.toggle");
    ASSERT_EQ(button != nullptr, c.has_button) << c.width;
    if (button != nullptr) {
      EXPECT_EQ(button->name, c.button_name);
      EXPECT_EQ(button->description, "Show Connections and Add connection");
      EXPECT_EQ(button->states.expanded, c.pending.value_or(false));
      EXPECT_EQ(button->bounds, w.app->frame().shell.nav_button);
      EXPECT_EQ(w.tree.children.front().key_string, "remote.nav.toggle");  // first at the top level
    }
    const auto* toolbar = w.tree.find("remote.nav");
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->name, "Remote navigation");
    ASSERT_EQ(toolbar->children.size(), c.toolbar_children);
    if (c.toolbar_children == 2) {
      EXPECT_EQ(toolbar->children[0].name, "Connections");
      EXPECT_EQ(toolbar->children[0].bounds, w.app->frame().shell.rail_items[0]);
      EXPECT_EQ(toolbar->children[1].name, "Add connection");
      EXPECT_EQ(toolbar->children[1].bounds, w.app->frame().shell.rail_items[1]);
    }
  }
}

}  // namespace
}  // namespace remote::app
