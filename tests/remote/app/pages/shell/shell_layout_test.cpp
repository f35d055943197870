// The window's geometry: the breakpoint, the rail and the page's left edge, the notice toast.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/ui/widget/nav_split.hpp"
#include "remote/app/list_model.hpp"
#include "remote/app/pages/painted_controls.hpp"
#include "tests/support/scoped_environment.hpp"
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
  // The title is looked up under two wordings, the longer one first, and either one gives the same
  // edge because both are taken as drawn 24 in from it.
  const auto* title = scene.find_text("Remote Machines");
  if (title == nullptr) {
    title = scene.find_text("Remote");
  }
  // With neither title drawn the result is -1, which none of the expected edges (0 to 64) equals,
  // so a missing header fails the comparison instead of dereferencing null.
  return title == nullptr ? -1.0 : title->origin.x - 24.0;
}

// Each case gets a fresh window, so no explicit choice or rail position carries over from the one
// before.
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
    // The choice is written into the state before the first frame, so settle() lays out with it in
    // place; nullopt leaves the decision to the layout's default for that width.
    w.app->arrange().navigation.pending = c.pending;
    const auto scene = w.settle();
    EXPECT_EQ(w.app->state().navigation.narrow, c.narrow) << c.width;
    EXPECT_DOUBLE_EQ(page_left(scene), c.left) << c.width;
    EXPECT_EQ(w.app->frame().shell.rail_items[0].has_value(), c.rail_shown) << c.width;
    EXPECT_EQ(w.app->frame().shell.nav_button.has_value(), c.narrow) << c.width;
    // The button exists only when narrow, so it is dereferenced only here. Its 40 width with 12 on
    // either side fills exactly the 64 that the narrow page leaves free.
    if (c.narrow) {
      EXPECT_EQ(*w.app->frame().shell.nav_button, Rect::from_size(12.0, 12.0, 40.0, 40.0));
    }
  }
}

// Closing runs the position from 1 down to 0. The page follows reveal(position) and the rail
// follows slide(position), so each is checked against its own curve in every frame.
TEST(ShellLayout, WideContentMovesWithTheRevealAndTheRailSlides) {
  Window w;
  w.settle();
  w.app->activate(target::ToggleNavigation{});
  // The toggle must record an explicit Closed. The loop below relies on it, since a toggle that
  // did nothing would leave no movement to observe.
  ASSERT_EQ(w.app->state().navigation.open, NavOpen::Closed);
  double previous_left = 64.0;
  int moving_frames = 0;
  // The limit of 100 frames keeps an animation that never ends from hanging the test; the exact
  // position check after the loop then fails instead.
  while (w.app->state().navigation.is_moving() && moving_frames < 100) {
    // The clock moves only by hand: frame() passes `now` to the app's tick, so without this step
    // the position would never advance.
    w.now += std::chrono::milliseconds(16);
    const auto scene = w.frame();
    const double position = w.app->state().navigation.position;
    const double left = page_left(scene);
    // At a reveal of 0.5 the page starts at 32, halfway between the closed 0 and the open 64.
    EXPECT_NEAR(left, FlapState::reveal(position) * 64.0, 1e-9);
    // While closing, the page may stand still for a frame but must never jump back to the right.
    EXPECT_LE(left, previous_left);
    // The item is optional because a closed rail has none. At a slide of 0.5 it would stand at 12
    // - 32 = -20, partly outside the window.
    if (const auto item = w.app->frame().shell.rail_items[0]) {
      // Items sit 12 in from a rail whose left edge is x0 - (1 - slide) * 64.
      EXPECT_NEAR(item->x0, 12.0 - (1.0 - FlapState::slide(position)) * 64.0, 1e-9);
    }
    previous_left = left;
    ++moving_frames;
  }
  EXPECT_GT(moving_frames, 3);  // animated, not snapped
  // Compared exactly, not nearly: the animation has to land on its end value, or the rail would
  // stay a sliver open.
  EXPECT_EQ(w.app->state().navigation.position, 0.0);
  EXPECT_EQ(page_left(w.frame()), 0.0);
  EXPECT_FALSE(w.app->frame().shell.rail_items[0]);
}

TEST(ShellLayout, TheRailNeverCoversThePageWhileItMoves) {
  // Closing and opening again in the wide layout: the page makes room before the rail arrives
  // and the rail leaves before the room closes.
  Window w;
  w.settle();
  // The window starts open, so the first toggle closes the rail and the second opens it again; the
  // order of this list has to match that.
  for (const NavOpen wanted : {NavOpen::Closed, NavOpen::Open}) {
    w.app->activate(target::ToggleNavigation{});
    ASSERT_EQ(w.app->state().navigation.open, wanted);
    int frames_with_a_gap = 0;
    for (int frame = 0; frame < 100 && w.app->state().navigation.is_moving(); ++frame) {
      w.now += std::chrono::milliseconds(16);
      const auto scene = w.frame();
      const auto item = w.app->frame().shell.rail_items[0];
      // Without an item no rail is laid out in this frame, so there is nothing that could cover
      // the page.
      if (!item) {
        continue;
      }
      // Taking off the item's inset of 12 gives the rail's left edge, and adding the width of 64
      // its right one: an item at -20 means a rail from -32 to 32, so the page must start at 32 or
      // later.
      const double rail_right = item->x0 - 12.0 + 64.0;
      EXPECT_LE(rail_right, page_left(scene) + 1e-9) << "position " << w.app->state().navigation.position;
      // Only a gap of more than half a unit counts, so rounding is not mistaken for one. Without
      // this count, a rail that stays glued to the page's edge would pass the check above.
      frames_with_a_gap += rail_right < page_left(scene) - 0.5 ? 1 : 0;
    }
    // The loop also ends after 100 frames, so this tells a finished animation from one that was
    // cut off.
    EXPECT_FALSE(w.app->state().navigation.is_moving());
    EXPECT_GT(frames_with_a_gap, 0) << "the rail moved in step with the page";
  }
  EXPECT_EQ(page_left(w.frame()), 64.0);
  EXPECT_EQ(w.app->frame().shell.rail_items[0]->x0, 12.0);
}

// A choice made in one layout must not leak into the other. Crossing 720 in either direction puts
// the state back to Auto, which resolves to closed when narrow and open when wide.
TEST(ShellLayout, CrossingTheBreakpointForgetsAnExplicitChoice) {
  Window w;
  w.settle();
  w.app->activate(target::ToggleNavigation{});  // explicitly closed while wide
  w.settle();
  // resize() only stores the size. The app learns of it in the next frame's layout, so each resize
  // needs a settle() before the state is read.
  w.resize(600.0, 800.0);
  w.settle();
  EXPECT_EQ(w.app->state().navigation.open, NavOpen::Auto);
  EXPECT_FALSE(w.app->state().navigation.resolved_open());
  w.resize(1280.0, 800.0);
  w.settle();
  EXPECT_EQ(w.app->state().navigation.open, NavOpen::Auto);
  // Had the earlier Closed survived both crossings, the rail would rest at 0 here instead of 1.
  EXPECT_EQ(w.app->state().navigation.position, 1.0);  // the wide default again
  EXPECT_TRUE(w.app->frame().shell.rail_items[0]);
}

TEST(ShellLayout, AnimationsOffSnapTheRail) {
  Window w;
  w.settle();
  w.app->set_animations_enabled(false);
  w.app->activate(target::ToggleNavigation{});
  // One frame, with the clock left where it was: the position has to reach its end without any
  // time passing.
  w.frame();
  EXPECT_EQ(w.app->state().navigation.position, 0.0);
  EXPECT_FALSE(w.app->is_animating());
}

TEST(ShellLayout, RailItemsAndTheirTargets) {
  Window w;
  w.settle();
  ASSERT_TRUE(w.app->frame().shell.rail_items[0] && w.app->frame().shell.rail_items[1]);
  // The items are 40 squares with 16 between them: the first spans 72 to 112 down the window, the
  // second 128 to 168. The clicks below at 140 and 90 therefore land in the second and the first.
  EXPECT_EQ(*w.app->frame().shell.rail_items[0], (Rect{12.0, 72.0, 52.0, 112.0}));
  EXPECT_EQ(*w.app->frame().shell.rail_items[1], (Rect{12.0, 128.0, 52.0, 168.0}));
  w.click({30.0, 140.0});
  EXPECT_TRUE(std::holds_alternative<page::Form>(w.app->state().page));
  // The page has just changed, so a frame is laid out before the next click is aimed at the rail.
  w.frame();
  w.click({30.0, 90.0});
  EXPECT_TRUE(std::holds_alternative<page::List>(w.app->state().page));
}

// At 1280 the content is 1216 wide and 1184 after the margins, so the cap of 520 applies and the
// toast starts at 744. At 400 the remaining 304 is below the cap, so the toast starts at 80, which
// is the page's edge plus 16.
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
    // The accessible node is named after the message, not the fixed title, so the name tells what
    // happened.
    const auto* node = w.tree.find("remote.action.notice");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->name, "That saved connection no longer exists.");
  }
}

// The comparisons are strict, so rectangles that merely touch do not overlap: one ending at 100
// and one starting at 100 are apart.
bool overlaps(Rect a, Rect b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; }

// Numbering from 100 keeps three digits for up to 900 rows, so sorting the names as text gives the
// same order as counting. A count of zero gives an empty list.
std::vector<doc::ConnectionProfile> rows(std::size_t count) {
  std::vector<doc::ConnectionProfile> list;
  for (std::size_t i = 0; i < count; ++i) {
    list.push_back(testing::profile("row " + std::to_string(100 + i), doc::ConnectionKind::Ssh, "h.example", 22));
  }
  return list;
}

constexpr char kLongNotice[] =
    "Control characters cannot be entered into a field; nothing was changed. The text you pasted held a tab and "
    "two line feeds, which a one-line field cannot keep.";

// Nothing of the page shows through the notice: over the form's buttons and over an empty list
// its card has the same pixels.
TEST(ShellLayout, TheNoticeIsOpaque) {
  // Scale 2 repeats the check with four times the pixels, where edges fall on other pixel
  // positions.
  for (const double scale : {1.0, 2.0}) {
    SCOPED_TRACE(scale);
    // Returns the window together with its pixels, because the card and the hit regions are read
    // from its app after the lambda has returned.
    const auto shown_over = [&](bool form) {
      auto w = std::make_unique<Window>(rows(form ? 1 : 0));
      w->scale = scale;
      w->resize(700.0, 460.0);
      if (form) {
        w->app->activate(target::NewConnection{});
      }
      w->app->arrange().notice = kLongNotice;
      auto pixels = w->pixels(w->settle());
      return std::pair{std::move(w), std::move(pixels)};
    };
    const auto [form, over_form] = shown_over(true);
    const auto [list, over_list] = shown_over(false);
    const auto card = form->app->frame().shell.notice;
    ASSERT_TRUE(card);
    // Both cards must lie in the same place, or the loop below would compare different parts of
    // them.
    ASSERT_EQ(card, list->app->frame().shell.notice);
    const auto& regions = form->app->frame().hit_regions;
    // The notice's own close button is left out, since it sits on the card and would satisfy this
    // condition with nothing of the form underneath.
    ASSERT_TRUE(std::ranges::any_of(regions, [&](const HitRegion& region) {
      return !std::holds_alternative<target::DismissNotice>(region.target) && overlaps(region.rect, *card);
    })) << "none of the form's controls is under the notice: nothing is tested";
    std::size_t differing = 0;
    // Inside the rounded corners (radius 10), where the card is all that is drawn.
    for (int y = static_cast<int>((card->y0 + 10) * scale); y < static_cast<int>((card->y1 - 10) * scale); ++y) {
      // The card is measured in layout units and the image in pixels, so the bounds are multiplied
      // by the scale after the inset is applied.
      for (int x = static_cast<int>((card->x0 + 10) * scale); x < static_cast<int>((card->x1 - 10) * scale); ++x) {
        // The comparison adds 0 or 1, so a failure reports once, with the number of differing
        // pixels, instead of once for each pixel.
        differing += over_form.pixel_at(x, y) != over_list.pixel_at(x, y);
      }
    }
    EXPECT_EQ(differing, 0u) << "pixels of the page show through the notice";
  }
}

// The message wraps inside the card short of the close button; the list keeps every row's
// buttons above the card, even scrolled to the end; the close button and its id dismiss it.
TEST(ShellLayout, TheNoticeWrapsKeepsRowsAboveItAndCanBeDismissed) {
  const test_support::ScopedEnv live("REMOTE_LIVE_SESSIONS", "1");  // rows with Connect buttons
  for (const double width : {1280.0, 700.0}) {
    SCOPED_TRACE(width);
    Window w(rows(40));
    w.resize(width, 600.0);
    w.app->arrange().notice = kLongNotice;
    auto scene = w.settle();
    const auto card = w.app->frame().shell.notice;
    const auto close = pages::painted_bounds(w.app->frame(), target::DismissNotice{});
    ASSERT_TRUE(card && close);
    const auto* message = scene.find_text(kLongNotice);
    ASSERT_NE(message, nullptr);
    EXPECT_GT(message->wrap_width, 0.0);
    EXPECT_GT(message->measured.height, 20.0) << "a message this long takes more than one line";
    EXPECT_LE(message->origin.x + message->measured.width, close->x0);
    EXPECT_LE(message->origin.y + message->measured.height, card->y1);
    EXPECT_EQ(w.tree.find("remote.action.notice")->bounds, card);

    // A thousand lines is far more than 40 rows can scroll, so the list stops at its end; the
    // frame that follows lays out the rows there.
    w.wheel(w.app->frame().list.viewport.center(), 1000.0);
    w.frame();
    // With no rows laid out, the loop below would pass without checking anything.
    ASSERT_FALSE(w.app->frame().list.rows.empty());
    for (const auto& row : w.app->frame().list.rows) {
      for (const auto& control : {row.star, row.edit, row.connect}) {
        ASSERT_TRUE(control);
        EXPECT_FALSE(overlaps(*control, *card)) << "a row button lies under the notice";
      }
    }
    // visible_order yields indexes into the connections, so its last entry leads to the connection
    // whose row must come last.
    const auto order = visible_order(w.app->state().connections, "");
    EXPECT_EQ(w.app->frame().list.rows.back().id, w.app->state().connections[order.back()].id)
        << "the last row is reachable";

    w.click(close->center());
    EXPECT_FALSE(w.app->state().notice);
    // invoke() works on the accessibility tree of the last frame, so a frame is needed for the
    // dismissed notice to leave it.
    w.frame();
    EXPECT_FALSE(w.invoke("remote.action.notice.dismiss")) << "no notice, no close button";
    // A second notice is raised because the click has used up the first, and dismissing by id
    // needs one of its own.
    w.app->arrange().notice = "again";
    w.frame();
    EXPECT_TRUE(w.invoke("remote.action.notice.dismiss"));
    EXPECT_FALSE(w.app->state().notice);
  }
}

// Where in the scene's drawing order the first command matching `matches` is; the end when none.
template <typename Command>
std::size_t drawn_at(const varn_ui::scene::Scene& scene, const std::function<bool(const Command&)>& matches) {
  // Callers name Command themselves, as it cannot be deduced from a lambda. Commands of other
  // kinds give a null pointer and are skipped before `matches` is called.
  const auto& commands = scene.commands();
  for (std::size_t i = 0; i < commands.size(); ++i) {
    if (const auto* command = std::get_if<Command>(&commands[i]); command != nullptr && matches(*command)) {
      return i;
    }
  }
  return commands.size();
}

// The open rail must not hide the button that closes it: the button, with its "‹", is drawn last.
TEST(ShellLayout, TheNarrowNavigationButtonIsDrawnOverTheOpenRail) {
  // At 600 the layout is narrow, and the pending choice opens the rail, so the rail and the button
  // share the same corner.
  Window w;
  w.resize(600.0, 700.0);
  w.app->arrange().navigation.pending = true;
  const auto scene = w.settle();
  const auto button = w.app->frame().shell.nav_button;
  ASSERT_TRUE(button);
  // The rail is recognised by its shape alone: a fill from 0 to 64 across that begins at the top
  // of the window.
  const std::size_t rail = drawn_at<varn_ui::scene::FillRoundRect>(
      scene, [](const auto& fill) { return fill.rect.x0 == 0.0 && fill.rect.x1 == 64.0 && fill.rect.y0 == 0.0; });
  const std::size_t button_fill =
      drawn_at<varn_ui::scene::FillRoundRect>(scene, [&](const auto& fill) { return fill.rect == *button; });
  const std::size_t glyph = drawn_at<varn_ui::scene::TextRun>(scene, [](const auto& run) { return run.text == "‹"; });
  // An absent command counts as the end of the list, so the chain rail, fill, glyph, end proves
  // that all three are drawn as well as their order.
  ASSERT_LT(rail, scene.commands().size());
  EXPECT_LT(rail, button_fill);
  EXPECT_LT(button_fill, glyph);
  EXPECT_LT(glyph, scene.commands().size()) << "the close state is not drawn";
  EXPECT_EQ(w.tree.find("remote.nav.toggle")->name, "Close navigation");
}

// WCAG contrast of two opaque colours.
double contrast(varn_ui::scene::Color a, varn_ui::scene::Color b) {
  // Each channel, from 0 to 1, is made linear before weighting. Alpha is ignored, so a translucent
  // colour has to be blended with its ground first.
  const auto luminance = [](varn_ui::scene::Color c) {
    const auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
  };
  const double la = luminance(a) + 0.05;
  const double lb = luminance(b) + 0.05;
  // Dividing the larger by the smaller makes the order of the arguments irrelevant. White on black
  // gives 1.05 / 0.05 = 21, equal colours give 1.
  return std::max(la, lb) / std::min(la, lb);
}

varn_ui::scene::Color over(varn_ui::scene::Color top, varn_ui::scene::Color ground) {
  const double a = top.a;
  return {top.r * a + ground.r * (1 - a), top.g * a + ground.g * (1 - a), top.b * a + ground.b * (1 - a), 1.0};
}

// A hovered rail item must read at least as well as text should (4.5:1 against its fill).
TEST(ShellLayout, AHoveredRailGlyphIsLegible) {
  Window w;
  w.settle();
  const auto item = w.app->frame().shell.rail_items[1];  // "Add connection", never active on the list
  ASSERT_TRUE(item);
  // The pointer move only changes the hover state; the fill is looked for in the frame drawn
  // afterwards.
  w.move(item->center());
  const auto scene = w.frame();
  const std::size_t fill_at =
      drawn_at<varn_ui::scene::FillRoundRect>(scene, [&](const auto& fill) { return fill.rect == *item; });
  ASSERT_LT(fill_at, scene.commands().size()) << "no hover fill";
  const auto fill = std::get<varn_ui::scene::FillRoundRect>(scene.commands()[fill_at]).color;
  const auto* glyph = scene.find_text("+");
  ASSERT_NE(glyph, nullptr);
  // The hover fill may be translucent, so what the glyph is read against is the fill blended onto
  // the panel colour.
  EXPECT_GE(contrast(glyph->color, over(fill, w.colors.panel)), 4.5);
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
    // Checks both directions, a missing button and an unexpected one, so a null below can only
    // mean the wide case.
    ASSERT_EQ(button != nullptr, c.has_button) << c.width;
    if (button != nullptr) {
      EXPECT_EQ(button->name, c.button_name);
      EXPECT_EQ(button->description, "Show Connections and Add connection");
      // Only narrow cases get here, and there an unset choice means closed, hence false as the
      // fallback.
      EXPECT_EQ(button->states.expanded, c.pending.value_or(false));
      EXPECT_EQ(button->bounds, w.app->frame().shell.nav_button);
      EXPECT_EQ(w.tree.children.front().key_string, "remote.nav.toggle");  // first at the top level
    }
    const auto* toolbar = w.tree.find("remote.nav");
    // The toolbar stays in the tree while the rail is closed; it only loses its children, so the
    // node is required in every case.
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->name, "Remote navigation");
    ASSERT_EQ(toolbar->children.size(), c.toolbar_children);
    // The assertion on the count above makes these two indexes valid.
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
