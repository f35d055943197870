// Pointer rules, hover tooltips and the wheel while a dialog is open.
#include <gtest/gtest.h>

#include "remote/app/pages/painted_controls.hpp"
#include "tests/remote/app/pages/shell/window.hpp"

namespace remote::app {
namespace {

using doc::ConnectionKind;
using testing::profile;
using testing::NamedKey;
using testing::Point;
using testing::Rect;
using testing::Window;

// Counting from 100 keeps the numbers at three digits, so sorting the names as text gives the same
// order as the index: "row 109" comes before "row 110".
std::vector<doc::ConnectionProfile> rows(std::size_t count) {
  std::vector<doc::ConnectionProfile> list;
  for (std::size_t i = 0; i < count; ++i) {
    list.push_back(profile("row " + std::to_string(100 + i), ConnectionKind::Ssh, "h.example", 22));
  }
  return list;
}

// A control that was not drawn has no rectangle. The point (-1, -1) lies outside the window, so
// such a case misses everything and fails its check instead of reading an empty value.
Point centre_of(const std::optional<Rect>& rect) { return rect ? rect->center() : Point{-1.0, -1.0}; }

TEST(Pointer, Tooltips) {
  auto list = rows(2);
  list[0].favorite = true;
  struct Case {
    std::string name;
    double width;
    std::function<Point(Window&)> where;
    std::optional<std::string> tip;
  };
  // The positions are functions because the rectangles exist only after the window has settled at
  // the case's width. The navigation button needs the narrow window, as the wide layout does not
  // draw it.
  const Case cases[] = {
      {"rail list item", 1280.0, [](Window& w) { return centre_of(w.app->frame().shell.rail_items[0]); }, "Connections"},
      {"rail add item", 1280.0, [](Window& w) { return centre_of(w.app->frame().shell.rail_items[1]); },
       "Add connection (Ctrl+N)"},
      {"star of a favourite", 1280.0, [](Window& w) { return centre_of(w.app->frame().list.rows[0].star); },
       "Remove from favourites"},
      {"star of another row", 1280.0, [](Window& w) { return centre_of(w.app->frame().list.rows[1].star); },
       "Add to favourites"},
      {"navigation button, closed", 600.0, [](Window& w) { return centre_of(w.app->frame().shell.nav_button); },
       "Open navigation"},
      {"an Edit button has none", 1280.0, [](Window& w) { return centre_of(w.app->frame().list.rows[0].edit); },
       std::nullopt},
      {"nothing under the pointer", 1280.0, [](Window&) { return Point{700.0, 790.0}; }, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window w(list);
    w.resize(c.width, 800.0);
    w.settle();
    w.move(c.where(w));
    // The tooltip depends on how long the pointer rests. The test moves its own clock forward by
    // 600 ms after the move, and the next frame then shows the tip.
    w.now += std::chrono::milliseconds(600);
    const auto scene = w.frame();
    const auto* tip = w.app->frame().tooltip.visible();
    // This compares presence in both directions, so the cases that expect no tooltip are decided
    // here and skip the block below.
    ASSERT_EQ(tip != nullptr, c.tip.has_value());
    if (tip != nullptr) {
      EXPECT_EQ(tip->text, *c.tip);
      EXPECT_NE(scene.find_text(*c.tip), nullptr);
      // A key press dismisses it.
      w.key(NamedKey::ArrowDown);
      EXPECT_EQ(w.app->frame().tooltip.visible(), nullptr);
    }
  }
}

TEST(Pointer, NarrowOpenNavigationClosesOnAPressOutside) {
  struct Case {
    Point at;
    bool closes;
  };
  // The last two points fix the edge of the open navigation at 64: a press at 63.9 is still inside
  // and keeps it open, while one at exactly 64.0 counts as outside and closes it.
  const Case cases[] = {{{300.0, 300.0}, true}, {{30.0, 500.0}, false}, {{63.9, 300.0}, false}, {{64.0, 300.0}, true}};
  for (const Case& c : cases) {
    Window w(rows(3));
    w.resize(600.0, 700.0);
    // The navigation is asked to open through the pending flag, and settling carries that out
    // before the click.
    w.app->arrange().navigation.pending = true;
    w.settle();
    // The press at (300, 300) could otherwise reach the list behind the navigation, so the
    // selection is remembered to show that closing does not also act on what lies beneath.
    const auto selected = w.app->state().selected_connection;
    w.click(c.at);
    EXPECT_EQ(w.app->state().navigation.open == NavOpen::Closed, c.closes) << c.at.x;
    EXPECT_EQ(w.app->state().selected_connection, selected) << "the closing press is consumed";
  }
}

TEST(Pointer, PressOnNothingBlursAndOnAFieldFocuses) {
  Window w(rows(2));
  w.settle();
  w.click(centre_of(pages::painted_bounds(w.app->frame(), target::Focus{kSearchField})));
  EXPECT_EQ(w.app->state().focused_field, kSearchField);
  // A frame is drawn between the clicks so that the second one meets the layout with the search
  // focused.
  w.frame();
  w.click({700.0, 795.0});
  EXPECT_FALSE(w.app->state().focused_field);
}

TEST(Pointer, ADialogMakesTheRestInert) {
  Window w(rows(30));
  // Thirty rows in a window 500 high leave the list something to scroll. With a list that fits, an
  // unchanged scroll position would prove nothing about the dialog.
  w.resize(1280.0, 500.0);
  w.settle();
  // The row's rectangles are copied before the dialog opens, so the clicks below aim at where the
  // card was drawn while it still reacted.
  const auto second = w.app->frame().list.rows[1];
  w.app->activate(target::Delete{w.app->state().connections[0].id});
  ASSERT_TRUE(w.app->state().pending_confirmation);
  w.frame();
  const auto selected = w.app->state().selected_connection;
  w.click(centre_of(second.card));
  EXPECT_EQ(w.app->state().selected_connection, selected);
  // The wheel must report that it was not used, and the scroll position is checked separately to
  // confirm that nothing moved.
  EXPECT_FALSE(w.wheel(centre_of(second.card), 3.0));
  EXPECT_EQ(w.app->frame().list.scroll, 0.0);
  // The rail stays drawn under the scrim, so the window keeps its shape, but it does not react.
  ASSERT_TRUE(w.app->frame().shell.rail_items[1]) << "the rail vanished under the dialog";
  // This is the item that adds a connection, so a click that got through would open the form. The
  // dialog must also survive the click and stay pending.
  w.click(centre_of(*w.app->frame().shell.rail_items[1]));
  EXPECT_EQ(w.app->state().page, Page{page::List{}});
  EXPECT_TRUE(w.app->state().pending_confirmation);
}

TEST(Pointer, RowClicksActivateTheirTargets) {
  Window w(rows(3));
  w.settle();
  // A copy is kept so that the row's id remains usable for finding it after the later frames.
  const auto row = w.app->frame().list.rows[2];
  w.click(centre_of(row.card));
  EXPECT_EQ(w.app->state().selected_connection, row.id);
  w.frame();
  // The rectangles are read again after each frame, because selecting a row or starring it may
  // change what is drawn and where.
  w.click(centre_of(w.app->frame().list.rows[2].star));
  w.frame();
  EXPECT_TRUE(w.app->find(row.id)->favorite) << "stored through the document";
  w.click(centre_of(w.app->frame().list.rows[1].edit));
  EXPECT_EQ(w.app->state().page, Page{page::Form{true}});
}

}  // namespace
}  // namespace remote::app
