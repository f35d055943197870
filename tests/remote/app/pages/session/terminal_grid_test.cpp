// The terminal's grid from the window: how many cells an area holds, where the area is for each
// layout, and when a new size is passed on.
#include <gtest/gtest.h>

#include "remote/app/pages/session/terminal/grid_geometry.hpp"
#include "remote/app/pages/session/terminal/resize_follower.hpp"
#include "remote/app/pages/session/terminal_view.hpp"
#include "remote/app/update/update.hpp"
#include "tests/remote/app/app_fixture.hpp"
#include "tests/support/scoped_environment.hpp"

namespace remote::app::pages::session::terminal {
namespace {

using varn_ui::scene::Rect;
using namespace std::chrono_literals;

// The inset comes off both sides, what is left is divided by the cell pitch and rounded down, and
// the result is held between 20 x 5 and 65535 each way. One pixel short, 839 / 8.4 is 99.9 and 503
// / 21 is 23.95, so the grid is 99 x 23.
TEST(TerminalGrid, WholeCellsInsideTheInsetWithAFloor) {
  struct Case {
    const char* name;
    Rect live;
    double inset;
    // Empty braces in the cases mean the default pitch, 8.4 wide and 21 high.
    CellPitch pitch;
    ssh::PtySize grid;
  };
  // In the first case the width holds only ten cells, yet 20 columns are expected because the
  // column floor wins; its 10 rows are above the row floor of 5 and stand.
  const std::vector<Case> cases = {
      // 32 of inset, then 84 = 10 cells of 8.4 exactly, 210 = 10 rows of 21.
      {"exact fit", Rect::from_size(0, 0, 84 + 32, 210 + 32), 16, {}, {20, 10}},
      {"exact multiple counts the last cell", Rect::from_size(0, 0, 840 + 32, 504 + 32), 16, {}, {100, 24}},
      {"a pixel short of a cell drops it", Rect::from_size(0, 0, 840 + 31, 504 + 31), 16, {}, {99, 23}},
      {"the origin does not matter", Rect::from_size(300, 148, 840 + 32, 504 + 32), 16, {}, {100, 24}},
      {"a tiny area still gets 20 x 5", Rect::from_size(0, 0, 50, 40), 16, {}, {20, 5}},
      {"an empty area too", Rect{10, 10, 10, 10}, 16, {}, {20, 5}},
      {"a larger pitch holds fewer cells", Rect::from_size(0, 0, 1000, 1000), 0, {16.8, 42}, {59, 23}},
      {"no more than a pseudo-terminal can be told", Rect::from_size(0, 0, 1e7, 1e7), 0, {}, {65535, 65535}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(grid_for_area(c.live, c.inset, c.pitch), c.grid) << c.name;
  }
}

// Rect holds edges, not a size: {64, 48, 1280, 800} starts 64 from the left and 48 from the top
// and ends at the window's corner. The right and bottom edges stay put in each layout; just the
// left and top move.
TEST(TerminalGrid, AreaFollowsTheRailTheToolbarAndFullscreen) {
  AppState state;
  state.navigation.layout(Rect{0, 0, 1280, 800});  // wide: the rail shows
  // Set by hand after the layout, so the expected left edge rests on this value: 1 gives the rail
  // its 64, 0 gives none.
  state.navigation.position = 1.0;
  state.page = page::Session{varn_base::Uuid{}};
  EXPECT_EQ(terminal_area(state), (Rect{64, 48, 1280, 800})) << "right of the rail, below the toolbar";
  state.navigation.position = 0.0;
  EXPECT_EQ(terminal_area(state), (Rect{0, 48, 1280, 800})) << "a hidden rail gives its room";
  state.navigation.position = 1.0;
  state.session_display.fullscreen = true;
  EXPECT_EQ(terminal_area(state), (Rect{0, 0, 1280, 800})) << "fullscreen: the whole content";
  // The fullscreen flag stays set here, so the 64 and 48 come back because of the page alone.
  state.page = page::List{};
  EXPECT_EQ(terminal_area(state), (Rect{64, 48, 1280, 800})) << "fullscreen is the session page's only";
}

// The follower gets the wanted size, the terminal's present size and the time, and returns a size
// once it has been wanted unchanged for 100 ms. The steps share one follower and must run in
// order: big is first seen at 150 ms, so 249 ms is too early and 250 ms is due.
TEST(TerminalResizeFollower, PassesOnOnlyASizeThatStoodStill) {
  using Clock = ResizeFollower::Clock;
  // Time is an argument, so the test picks its own instants and never sleeps.
  const Clock::time_point t0{};
  const ssh::PtySize small{80, 24};
  const ssh::PtySize mid{100, 30};
  const ssh::PtySize big{120, 40};
  struct Step {
    const char* name;
    ssh::PtySize wanted;
    // Counted from t0, not from the step before.
    Clock::duration at;
    bool immediate;
    std::optional<ssh::PtySize> applied;
  };
  // The terminal has `small` throughout, except where a step applied a size.
  const std::vector<Step> steps = {
      {"the same size is nothing to do", small, 0ms, false, std::nullopt},
      {"a new size waits", mid, 0ms, false, std::nullopt},
      {"still waiting just short of the settle time", mid, 99ms, false, std::nullopt},
      {"another size starts the wait again", big, 150ms, false, std::nullopt},
      {"100 ms after the first sight of mid would have been due, but big came since", big, 249ms, false,
       std::nullopt},
      {"big stood still for 100 ms", big, 250ms, false, big},
      {"once applied nothing waits", big, 400ms, false, std::nullopt},
  };
  ResizeFollower follower;
  ssh::PtySize current = small;
  for (const Step& step : steps) {
    const auto applied = follower.observe(step.wanted, current, t0 + step.at, step.immediate);
    EXPECT_EQ(applied, step.applied) << step.name;
    if (applied) {
      // Plays the terminal taking the new size. The 400 ms step then compares big with big and has
      // nothing to wait for.
      current = *applied;
    }
  }
  EXPECT_FALSE(follower.waiting());

  // Going back to the size the terminal has cancels the wait; with nothing running, at once.
  ResizeFollower back;
  EXPECT_EQ(back.observe(mid, small, t0, false), std::nullopt);
  EXPECT_TRUE(back.waiting());
  EXPECT_EQ(back.observe(small, small, t0 + 50ms, false), std::nullopt);
  EXPECT_FALSE(back.waiting());
  // Long after mid's 100 ms would have run out, so a cancelled size must not turn up late.
  EXPECT_EQ(back.observe(small, small, t0 + 500ms, false), std::nullopt);
  // With the immediate flag the settle time is skipped: big is first seen in this call and
  // returned by it.
  EXPECT_EQ(back.observe(big, small, t0 + 501ms, true), big);
}

// The size is kept in the state even without a session, so a later start can hand it to the new
// shell; with a session active, a changed size also becomes an effect. Each take() empties the
// list, so every check sees only what came since the last one.
TEST(TerminalResizeUpdate, NewSizeStartsTheNextShellAndResizesTheRunningOne) {
  // Declared first so that the variable stays set through all the updates below.
  test_support::ScopedEnv live_sessions{"REMOTE_LIVE_SESSIONS", "1"};
  const auto server = testing::profile("build", doc::ConnectionKind::Ssh, "build.example", 22);
  AppState state;
  state.connections = {server};
  Effects effects;
  update(state, target::TerminalResized{{132, 43}}, effects);
  EXPECT_TRUE(effects.take().empty()) << "no session: only the state remembers";
  EXPECT_EQ(state.terminal_size, (ssh::PtySize{132, 43}));

  update(state, target::StartSession{server.id}, effects);
  const auto started = effects.take();
  // These two checks stop the test on failure, because the next line indexes the list and reads
  // that alternative.
  ASSERT_EQ(started.size(), 1u);
  ASSERT_TRUE(std::holds_alternative<effect::StartTransport>(started[0]));
  EXPECT_EQ(std::get<effect::StartTransport>(started[0]).terminal_size, (ssh::PtySize{132, 43}));

  update(state, target::TerminalResized{{90, 20}}, effects);
  EXPECT_EQ(effects.take(), (std::vector<Effect>{effect::ResizeTerminal{*state.sessions.active, {90, 20}}}));
  update(state, target::TerminalResized{{90, 20}}, effects);
  EXPECT_TRUE(effects.take().empty()) << "the same size again sends nothing";
}

// Step 1 enlarges, -1 shrinks and 0 returns to 14. The size carries over between rows: 14 to 16,
// up to the limit of 32, reset to 14, down to 12, on to the limit of 8, reset again.
TEST(TerminalZoom, StepsWithinEightToThirtyTwoAndTheGridFollows) {
  AppState state;
  Effects effects;
  struct Step {
    int step;
    int times;
    double size;
  };
  const std::vector<Step> steps = {
      {1, 1, 16}, {1, 20, 32} /* never past 32 */, {0, 1, 14}, {-1, 1, 12}, {-1, 20, 8} /* never under 8 */,
      {0, 1, 14},
  };
  for (const Step& s : steps) {
    for (int i = 0; i < s.times; ++i) {
      update(state, target::ZoomTerminal{s.step}, effects);
    }
    EXPECT_DOUBLE_EQ(state.session_display.terminal_text_size, s.size) << s.step << " x" << s.times;
  }
  // Nothing was taken during the loop, so this one check covers every zoom above.
  EXPECT_TRUE(effects.take().empty()) << "the grid, not the zoom, tells the remote";

  // Twice the text size: half the cells each way (less the inset, which does not scale).
  const Rect live = Rect::from_size(0, 0, 1680 + 32, 840 + 32);
  const TerminalMetrics usual{14};
  const TerminalMetrics doubled{28};
  // 1680 x 840 remains after the inset: cells of 8.4 x 21 give 200 x 40, and 16.8 x 42 give 100 x
  // 20.
  EXPECT_EQ(grid_for_area(live, 16, {usual.cell_width(), usual.cell_height()}), (ssh::PtySize{200, 40}));
  EXPECT_EQ(grid_for_area(live, 16, {doubled.cell_width(), doubled.cell_height()}), (ssh::PtySize{100, 20}));
}

}  // namespace
}  // namespace remote::app::pages::session::terminal
