// The scrollback view: which lines it shows, how far it may move, how it holds its place while
// output arrives, its indicator, and what the wheel does on each screen.
#include <gtest/gtest.h>

#include "remote/app/pages/session/terminal/scroll_view.hpp"
#include "remote/app/pages/session/terminal/view_lines.hpp"

namespace remote::app::pages::session::terminal {
namespace {

using varn_ui::scene::Rect;

// Lines "1" .. "n" printed on a 10 x 4 screen: the last three are on the screen with the cursor
// on the empty fourth row, the rest in the scrollback.
vt::TerminalScreen numbered(int n) {
  vt::TerminalScreen screen(10, 4);
  for (int i = 1; i <= n; ++i) {
    screen.feed(std::to_string(i) + "\r\n");
  }
  return screen;
}

TEST(TerminalViewLines, OffsetShowsTheScrollbackAboveTheScreen) {
  const auto screen = numbered(10);
  ASSERT_EQ(screen.scrollback_size(), 7u);
  struct Case {
    std::size_t offset;
    std::string text;
  };
  const std::vector<Case> cases = {
      {0, "8\n9\n10\n"},
      {1, "7\n8\n9\n10"},
      {4, "4\n5\n6\n7"},
      {7, "1\n2\n3\n4"},
      {100, "1\n2\n3\n4"},  // no further than the oldest line
  };
  for (const Case& c : cases) {
    EXPECT_EQ(visible_text(ViewLines(screen, c.offset)), c.text) << c.offset;
  }
  auto alternate = numbered(10);
  alternate.feed("\x1b[?1049h");
  EXPECT_EQ(max_scroll_offset(alternate), 0u) << "the alternate screen has no scrollback";
  EXPECT_EQ(ViewLines(alternate, 5).offset(), 0u);
}

TEST(TerminalViewLines, WideCharactersOnceAndLinesFromAWiderScreen) {
  vt::TerminalScreen screen(12, 2);
  screen.feed("a界b\r\n0123456789AB\r\nx");
  screen.resize(6, 2);
  // The scrollback line was 12 wide; the view cuts it to the screen.
  EXPECT_EQ(visible_text(ViewLines(screen, 1)), "a界b\n012345");
}

TEST(TerminalScrollView, ScrollingIsClamped) {
  struct Case {
    const char* name;
    std::size_t from;
    std::ptrdiff_t by;
    std::size_t most;
    std::size_t to;
  };
  const std::vector<Case> cases = {
      {"back", 0, 5, 100, 5},
      {"forward", 10, -4, 100, 6},
      {"past the bottom stops at it", 3, -10, 100, 0},
      {"past the oldest line stops at it", 90, 20, 100, 100},
      {"nothing to scroll", 0, 5, 0, 0},
  };
  for (const Case& c : cases) {
    ScrollView view;
    view.offset = c.from;
    view.scroll_by(c.by, c.most);
    EXPECT_EQ(view.offset, c.to) << c.name;
  }
}

TEST(TerminalScrollView, ScrolledBackItHoldsItsLinesAndRaisesTheChip) {
  auto screen = numbered(10);
  ScrollView view;
  view.follow(screen.scrollback_size(), screen.change_count(), max_scroll_offset(screen));
  view.scroll_by(4, max_scroll_offset(screen));
  const std::string shown = visible_text(ViewLines(screen, view.offset));
  ASSERT_EQ(shown, "4\n5\n6\n7");

  screen.feed("11\r\n12\r\n");  // two more lines scroll off
  view.follow(screen.scrollback_size(), screen.change_count(), max_scroll_offset(screen));
  EXPECT_EQ(visible_text(ViewLines(screen, view.offset)), shown) << "the view did not move";
  EXPECT_TRUE(view.new_output);

  screen.feed("x");  // output without scrolling
  view.follow(screen.scrollback_size(), screen.change_count(), max_scroll_offset(screen));
  EXPECT_EQ(visible_text(ViewLines(screen, view.offset)), shown);

  view.to_bottom();
  EXPECT_FALSE(view.new_output) << "back at the bottom the chip goes";
  screen.feed("13\r\n");
  view.follow(screen.scrollback_size(), screen.change_count(), max_scroll_offset(screen));
  EXPECT_EQ(view.offset, 0u) << "at the bottom the view follows the output";
  EXPECT_FALSE(view.new_output);

  // Switching to the alternate screen takes the view to the bottom.
  view.scroll_by(3, max_scroll_offset(screen));
  screen.feed("\x1b[?1049h");
  view.follow(screen.scrollback_size(), screen.change_count(), max_scroll_offset(screen));
  EXPECT_EQ(view.offset, 0u);
  EXPECT_FALSE(view.new_output);
}

TEST(TerminalScrollView, IndicatorShowsWhereTheViewIs) {
  const Rect live{0, 0, 500, 406};  // a track of 400 between margins of 3
  EXPECT_FALSE(scroll_indicator(live, 20, 180, 0)) << "none at the bottom";
  const auto oldest = scroll_indicator(live, 20, 180, 180);
  ASSERT_TRUE(oldest);
  EXPECT_DOUBLE_EQ(oldest->y0, 3);
  EXPECT_DOUBLE_EQ(oldest->height(), 40) << "20 of 200 lines: a tenth of the track";
  EXPECT_DOUBLE_EQ(oldest->x1, 497);
  const auto middle = scroll_indicator(live, 20, 180, 90);
  ASSERT_TRUE(middle);
  EXPECT_DOUBLE_EQ(middle->y0, 3 + 360.0 / 2);
  const auto newest = scroll_indicator(live, 20, 180, 1);
  ASSERT_TRUE(newest);
  EXPECT_NEAR(newest->y1, 403 - 2.0, 1e-9) << "one line back: just above the bottom";
  const auto huge = scroll_indicator(live, 20, 100'000, 100'000);
  ASSERT_TRUE(huge);
  EXPECT_DOUBLE_EQ(huge->height(), 16) << "never thinner than a thumb can be seen";
}

TEST(TerminalScrollView, WheelScrollsTheMainScreenAndSendsArrowsOnlyWhereAsked) {
  struct Case {
    const char* name;
    std::string_view modes;
    WheelUse use;
  };
  const std::vector<Case> cases = {
      {"main screen", "", WheelUse::scroll},
      {"main screen, even with alternate scroll", "\x1b[?1007h", WheelUse::scroll},
      {"alternate screen without alternate scroll", "\x1b[?1049h", WheelUse::nothing},
      {"alternate screen with alternate scroll", "\x1b[?1049h\x1b[?1007h", WheelUse::arrow_keys},
      {"mouse reporting takes the wheel from alternate scroll", "\x1b[?1049h\x1b[?1007h\x1b[?1000h",
       WheelUse::nothing},
  };
  for (const Case& c : cases) {
    vt::TerminalScreen screen(10, 4);
    screen.feed(c.modes);
    EXPECT_EQ(wheel_use(screen.modes()), c.use) << c.name;
  }
}

}  // namespace
}  // namespace remote::app::pages::session::terminal
