// The list page: header, filtering and order as shown, keyboard selection, scrolling, empty
// states and the stacked rows.
#include <gtest/gtest.h>

#include "remote/app/pages/list/list_layout.hpp"
#include "remote/app/pages/list/row_metrics.hpp"
#include "remote/app/sample_set.hpp"
#include "remote/app/list_model.hpp"
#include "remote/app/pages/painted_controls.hpp"
#include "tests/remote/app/pages/shell/window.hpp"
#include "tests/support/scoped_environment.hpp"

namespace remote::app {
namespace {

using doc::ConnectionKind;
using testing::profile;
using testing::NamedKey;
using testing::Point;
using testing::Rect;
using testing::Window;

// Checks the list page in two ways. A Window runs the whole app, and the tests read its painted
// scene, its frame with hit regions and row geometry, and its accessibility tree; the last two
// tests also call lay_out_list directly with a fixed rectangle. A Window must settle before its
// first results are read, and after input a new frame is needed before painted rows or the tree
// are read again. Window widths are the page width plus 64 for the rail.
std::vector<std::string> shown_names(const Window& w) {
  std::vector<std::string> names;
  if (const auto* list = w.tree.find("remote.list")) {
    for (const auto& item : list->children) {
      names.push_back(item.name);
    }
  }
  return names;
}

// Numbers from 100 keep the names at three digits for up to 900 rows, so order by name is also
// order of creation: 40 rows run from "row 100" to "row 139".
std::vector<doc::ConnectionProfile> numbered(std::size_t count) {
  std::vector<doc::ConnectionProfile> list;
  for (std::size_t i = 0; i < count; ++i) {
    list.push_back(profile("row " + std::to_string(100 + i), ConnectionKind::Ssh, "h.example", 22));
  }
  return list;
}

TEST(ListPage, Header) {
  struct Case {
    double width;  // of the page: the window minus the 64 of the rail
    std::string title;
    std::string button;
    double min_button_width;
  };
  // The two widths sit on either side of the switch: at 519 the short texts are used, at 520 the
  // long ones.
  const Case cases[] = {{519.0, "Remote", "+ New", 88.0}, {520.0, "Remote Machines", "+ New connection", 150.0}};
  for (const Case& c : cases) {
    Window w(sample_connections());
    w.resize(c.width + 64.0, 700.0);
    const auto scene = w.settle();
    const auto* title = scene.find_text(c.title);
    ASSERT_NE(title, nullptr) << c.width;
    EXPECT_EQ(title->origin, (Point{64.0 + 24.0, 16.0}));
    EXPECT_DOUBLE_EQ(title->size, 22.0);
    EXPECT_EQ(title->weight, varn_ui::scene::FontWeight::Bold);
    ASSERT_NE(scene.find_text(c.button), nullptr) << c.width;
    const Rect button = *pages::painted_bounds(w.app->frame(), target::NewConnection{});
    // The button ends 24 before the page's right edge: for a page of 520 that is 64 + 520 - 24 =
    // 560.
    EXPECT_DOUBLE_EQ(button.x1, 64.0 + c.width - 24.0);
    EXPECT_DOUBLE_EQ(button.height(), 32.0);
    // Only a lower bound, as the button may be wider than its minimum.
    EXPECT_GE(button.width(), c.min_button_width);
  }
}

TEST(ListPage, CountsLine) {
  auto list = numbered(3);
  list[0].presence = doc::Presence::Online;
  {
    // Runs in its own block before the variable is set, so none of the three rows can be connected
    // here.
    Window w(list);
    EXPECT_NE(w.settle().find_text("3 saved · 1 online · 0 connectable here"), nullptr);
  }
  list[2].kind = ConnectionKind::Rdp;  // never connectable
  // Stays set to the end of the test, so it also covers the last window.
  const test_support::ScopedEnv live("REMOTE_LIVE_SESSIONS", "1");
  Window w(list);
  EXPECT_NE(w.settle().find_text("3 saved · 1 online · 2 connectable here"), nullptr);
  // Both rows can be connected, and then the line leaves out the connectable part.
  Window ready(numbered(2));
  EXPECT_NE(ready.settle().find_text("2 saved · 0 online"), nullptr);
}

TEST(ListPage, SearchMatchesEverySshRowThroughItsKind) {
  Window w(sample_connections());
  w.settle();
  // The slash moves the focus to the search field, so the letters that follow go into the query.
  w.key("/");
  w.type("ssh");
  w.frame();
  std::vector<std::string> ssh_names;
  // The expected names come from the list with an empty query, so they do not depend on the filter
  // under test.
  for (const std::size_t i : visible_order(w.app->state().connections, "")) {
    if (w.app->state().connections[i].kind == ConnectionKind::Ssh) {
      ssh_names.push_back(w.app->state().connections[i].name);
    }
  }
  ASSERT_FALSE(ssh_names.empty());
  const auto shown = shown_names(w);
  // Checks only that no SSH row is missing. Other rows may be shown too, since "ssh" can match
  // another of their texts.
  for (const auto& name : ssh_names) {
    EXPECT_NE(std::ranges::find(shown, name), shown.end()) << name;
  }
}

TEST(ListPage, FavouritesFirstThenName) {
  auto beta = profile("beta", ConnectionKind::Ssh, "b", 22);
  auto alpha = profile("Alpha", ConnectionKind::Vnc, "a", 5900);
  auto aardvark = profile("aardvark", ConnectionKind::Ssh, "c", 22);
  beta.favorite = alpha.favorite = true;
  // Given in the reverse of the expected order, so a list left unsorted would fail. By name alone
  // aardvark would come first; not being a favourite puts it last.
  Window w({aardvark, beta, alpha});
  const auto scene = w.settle();
  EXPECT_EQ(shown_names(w), (std::vector<std::string>{"Alpha", "beta", "aardvark"}));
  // Painted in the same order, top to bottom.
  EXPECT_LT(scene.find_text("Alpha")->origin.y, scene.find_text("beta")->origin.y);
  EXPECT_LT(scene.find_text("beta")->origin.y, scene.find_text("aardvark")->origin.y);
}

TEST(ListPage, ArrowKeysMoveThroughVisibleRows) {
  struct Case {
    std::optional<std::size_t> selected;  // visible index, none for no selection
    NamedKey key;
    std::size_t expected;
  };
  // With no selection the keys act as if the first row were selected: Down goes to 1 and Up to 0.
  // At either end the selection stays where it is and does not wrap round.
  const Case cases[] = {
      {std::nullopt, NamedKey::ArrowDown, 1}, {std::nullopt, NamedKey::ArrowUp, 0}, {3, NamedKey::ArrowDown, 4},
      {4, NamedKey::ArrowDown, 4},            {0, NamedKey::ArrowUp, 0},            {3, NamedKey::ArrowUp, 2},
  };
  for (const Case& c : cases) {
    Window w(numbered(5));
    w.settle();
    // Clears whatever selection the app started with, so the cases without one really begin with
    // none.
    w.app->arrange().selected_connection.reset();
    const auto order = visible_order(w.app->state().connections, "");
    if (c.selected) {
      w.app->arrange().selected_connection = w.app->state().connections[order[*c.selected]].id;
    }
    // The key counts as handled even where the selection can't move, as with Down on the last row.
    EXPECT_TRUE(w.key(c.key));
    EXPECT_EQ(w.app->state().selected_connection, w.app->state().connections[order[c.expected]].id);
  }
  Window one(numbered(1));
  one.settle();
  one.app->arrange().selected_connection.reset();
  // Down from no selection would go to index 1, which a single row does not have, so it must stop
  // at 0.
  one.key(NamedKey::ArrowDown);
  EXPECT_EQ(one.app->state().selected_connection, one.app->state().connections[0].id);
}

TEST(ListPage, ScrollingClampsAndKeepsTheSelectionInView) {
  Window w(numbered(40));
  w.resize(1280.0, 600.0);
  w.settle();
  // A reference into the app's frame, so the checks below read the current values after each wheel
  // turn or key.
  const auto& list = w.app->frame().list;
  const double pitch = list.metrics->pitch(false);
  // Forty rows at one pitch each, less the gap of 8 that would follow the last row, less the part
  // that fits in the viewport.
  EXPECT_DOUBLE_EQ(list.scroll_max, pitch * 40.0 - 8.0 - list.viewport.height());
  EXPECT_DOUBLE_EQ(list.list_top, list.viewport.y0);
  w.wheel({600.0, 400.0}, -2.0);
  EXPECT_EQ(list.scroll, 0.0) << "clamped at the top";
  w.wheel({600.0, 400.0}, 1.0);
  // One wheel unit scrolls 48 logical pixels, and positive values move down the list.
  EXPECT_DOUBLE_EQ(list.scroll, 48.0);
  w.wheel({600.0, 400.0}, 1000.0);
  EXPECT_DOUBLE_EQ(list.scroll, list.scroll_max);
  EXPECT_FALSE(w.wheel({600.0, 400.0}, 1.0)) << "no change, no redraw";

  // Back to the top with the keys: each step shows the selected row whole.
  const auto last = w.app->state().connections[visible_order(w.app->state().connections, "").back()].id;
  w.app->arrange().selected_connection = last;
  // From the last of 40 rows, 39 steps reach the first.
  for (int i = 0; i < 39; ++i) {
    w.key(NamedKey::ArrowUp);
    w.frame();
    const auto* row = list.painted(*w.app->state().selected_connection);
    // A null result means the row was not painted, so the selection had gone out of view.
    ASSERT_NE(row, nullptr) << i;
    ASSERT_TRUE(row->card);
    EXPECT_DOUBLE_EQ(row->card->height(), list.metrics->one_line_height) << "whole, not cut";
  }
  EXPECT_EQ(list.scroll, 0.0);
  w.app->arrange().selected_connection.reset();
  // The first Down from no selection lands on index 1, so 39 presses end on index 39, the last
  // row. No frame is painted in between: one frame at the end must bring the row into view.
  for (int i = 0; i < 39; ++i) {
    w.key(NamedKey::ArrowDown);
  }
  w.frame();
  EXPECT_DOUBLE_EQ(list.scroll, list.scroll_max);
  ASSERT_NE(list.painted(last), nullptr);
  EXPECT_TRUE(list.painted(last)->card);
}

TEST(ListPage, OnlyRowsInTheViewportArePainted) {
  Window w(numbered(1000));
  w.resize(1280.0, 600.0);
  w.settle();
  // Whole rows that fit, plus two for rows cut at the top and bottom. With a height of 500 and a
  // pitch of 60, for example, that is 8 + 2 = 10.
  const std::size_t fit = static_cast<std::size_t>(w.app->frame().list.viewport.height() / w.app->frame().list.metrics->pitch(false)) + 2;
  EXPECT_LE(w.app->frame().list.rows.size(), fit);
  EXPECT_EQ(shown_names(w).size(), 1000u) << "the tree still lists every visible row";
}

TEST(ListPage, EmptyStates) {
  {
    Window w;
    const auto scene = w.settle();
    const auto* title = scene.find_text("No machines yet");
    ASSERT_NE(title, nullptr);
    EXPECT_DOUBLE_EQ(title->size, 19.0);
    EXPECT_EQ(title->weight, varn_ui::scene::FontWeight::Bold);
    EXPECT_NE(scene.find_text("Add one to reach it over SSH, VNC, or the Varn relay."), nullptr);
    // The two empty messages exclude each other: this one belongs to a search that finds nothing,
    // not to an empty list.
    EXPECT_EQ(scene.find_text("No machines match your search."), nullptr);
    const std::size_t new_buttons = std::ranges::count_if(
        w.app->frame().hit_regions, [](const HitRegion& r) { return std::holds_alternative<target::NewConnection>(r.target); });
    EXPECT_EQ(new_buttons, 3u) << "header, empty state and rail";
    ASSERT_NE(w.tree.find("remote.list.empty"), nullptr);
    EXPECT_EQ(w.tree.find("remote.list.empty")->name,
              "No machines yet. Add a connection to reach it over SSH, VNC, or the Varn relay.");
  }
  Window w(numbered(30));
  w.resize(1280.0, 500.0);
  w.settle();
  // Scrolls down first; otherwise the check that the search returns the scroll to 0 would pass
  // without proving anything.
  w.wheel({600.0, 400.0}, 5.0);
  ASSERT_GT(w.app->frame().list.scroll, 0.0);
  // No row contains "zzz": the names are "row" and a number, the host is "h.example".
  w.app->control("remote.field:search", varn_ui::widget::SetValue{"zzz"});
  const auto scene = w.frame();
  const auto* message = scene.find_text("No machines match your search.");
  ASSERT_NE(message, nullptr);
  EXPECT_DOUBLE_EQ(message->origin.y, w.app->frame().list.viewport.y0 + 48.0);
  EXPECT_EQ(scene.find_text("No machines yet"), nullptr);
  // An offset left over from the long list would lie beyond the new maximum of 0.
  EXPECT_EQ(w.app->frame().list.scroll, 0.0);
  EXPECT_EQ(w.app->frame().list.scroll_max, 0.0);
  EXPECT_EQ(w.tree.find("remote.list.empty")->name, "No machines match your search.");
}

// The content width is logical, so the choice is the same at every scale: at scale 2 an
// ordinary window keeps one-line rows.
TEST(ListPage, StackedRowsBelow620LogicalPixels) {
  struct Case {
    double page_width;
    double scale;
    bool stacked;
  };
  // The switch is at 620 whatever the scale. 1000 at scale 2 stays on one line, although halving
  // it would give 500; 619 is stacked at both scales.
  const Case cases[] = {{620.0, 1.0, false}, {619.0, 1.0, true}, {1240.0, 2.0, false},
                        {1000.0, 2.0, false}, {620.0, 2.0, false}, {619.0, 2.0, true}};
  for (const Case& c : cases) {
    Window w(numbered(3));
    w.scale = c.scale;
    w.resize(c.page_width + 64.0, 700.0);
    w.settle();
    EXPECT_EQ(w.app->frame().list.rows_stacked, c.stacked) << c.page_width << " at " << c.scale;
    const auto& metrics = *w.app->frame().list.metrics;
    EXPECT_DOUBLE_EQ(metrics.scale, c.scale);
    const auto& row = w.app->frame().list.rows.front();
    EXPECT_DOUBLE_EQ(row.card->height(), metrics.row_height(c.stacked));
    if (c.stacked) {
      // Actions on a second line, right edge 12 in from the card.
      EXPECT_DOUBLE_EQ(row.edit->x1 + 12.0 + metrics.action_width, row.card->x1 - 12.0);
      // The buttons start below the text, so the two lines of a stacked row can't overlap.
      EXPECT_GE(row.edit->y0, row.card->y0 + metrics.content_height);
    } else {
      // Edit leaves a gap of 12 and one action width to its right. The margin to the card's edge
      // is 16 here, against 12 on a stacked row.
      EXPECT_DOUBLE_EQ(row.edit->x1 + 12.0 + metrics.action_width, row.card->x1 - 16.0);
    }
  }
}

TEST(ListPage, TheGroupGivesWayToTheLastUsedTimeInANarrowRow) {
  // The sample Edge Gateway: its group ran under "3d ago" in a 700-wide window.
  doc::ConnectionProfile edge = profile("Edge Gateway", ConnectionKind::Ssh, "edge-gw.prod.example", 2222);
  edge.user = "root";
  edge.group = "prod";
  edge.last_used = "3d ago";
  const std::vector<doc::ConnectionProfile> connections{edge};
  const std::vector<std::size_t> order{0};
  const varn_ui::text_render::TextRenderer text;
  const auto metrics = pages::list::RowMetrics::measure(text, 1.0);
  struct Case {
    double width;
    bool group_shown;
  };
  // 620 is the narrowest page that still has one-line rows, so it leaves the least room for the
  // group.
  for (const Case& c : {Case{1192.0, true}, Case{620.0, false}}) {
    SCOPED_TRACE(c.width);
    const auto layout =
        pages::list::lay_out_list({connections, order, Rect{0.0, 0.0, c.width, 600.0}, 1.0, 0.0}, metrics, text);
    // The time and the group compete for space on a one-line row, so a stacked layout would make
    // the checks below meaningless.
    ASSERT_FALSE(layout.stacked);
    ASSERT_EQ(layout.rows.size(), 1u);
    const auto& row = layout.rows.front();
    ASSERT_TRUE(row.last_used_at);
    EXPECT_EQ(row.group_at.has_value(), c.group_shown);
    if (row.group_at) {
      // Measured with its leading dot, as that is part of the painted text. The group must end at
      // least 12 before the time.
      const double group_end = row.group_at->x + text.measure("· prod", pages::list::size::group).width;
      EXPECT_LE(group_end, row.last_used_at->x - 12.0);
    }
  }
}

// Long texts are cut with "…" before whatever follows them on the row: the last-used time on a
// one-line row, the card's edge on a stacked one. The star still follows the name, and assistive
// tools get the whole name.
TEST(ListPage, LongTextsAreCutBeforeTheRowControls) {
  doc::ConnectionProfile wordy = profile("Primary build and release coordination server for the mobile team",
                                         ConnectionKind::Ssh, "build-coordinator-01.eu-west-2.internal.example.org", 2222);
  wordy.user = "deployment-automation";
  wordy.group = "Release engineering and continuous delivery";
  wordy.last_used = "3d ago";
  const std::vector<doc::ConnectionProfile> connections{wordy};
  const std::vector<std::size_t> order{0};
  const varn_ui::text_render::TextRenderer text;
  const auto metrics = pages::list::RowMetrics::measure(text, 1.0);
  namespace size = pages::list::size;
  const auto width_of = [&](const std::string& line, double at, varn_ui::scene::FontWeight weight) {
    return text.measure_weighted(line, at, weight).width;
  };
  // Removes the ellipsis by its size in bytes, which is more than one in UTF-8, and requires the
  // rest to be the start of the full text: "Primary bu…" passes for "Primary build".
  const auto is_cut_from = [](const std::string& shown, const std::string& whole) {
    return shown.ends_with("…") && whole.starts_with(shown.substr(0, shown.size() - std::string("…").size()));
  };
  struct Case {
    double width;
    bool cut;  // whether the name and address must be cut at this width
  };
  // The first width has room for everything, 636 is a tight one-line row just above the switch at
  // 620, and 560 is stacked.
  for (const auto& [width, cut] : {Case{1192.0, false}, Case{636.0, true}, Case{560.0, true}}) {
    SCOPED_TRACE(width);
    const auto layout =
        pages::list::lay_out_list({connections, order, Rect{0.0, 0.0, width, 600.0}, 1.0, 0.0}, metrics, text);
    ASSERT_EQ(layout.rows.size(), 1u);
    const auto& row = layout.rows.front();
    // The limit for the texts. The last-used position is read only for a one-line row, where the
    // time stands to the right of them.
    const double end = layout.stacked ? row.card.x1 - 16.0 : row.last_used_at->x - 12.0;
    const std::string address = "deployment-automation@" + wordy.host + ":2222";
    // Where there is room, the text must be complete; shortening it needlessly fails as well.
    EXPECT_TRUE(cut ? is_cut_from(row.name, wordy.name) : row.name == wordy.name) << row.name;
    EXPECT_TRUE(cut ? is_cut_from(row.address, address) : row.address == address) << row.address;
    EXPECT_LE(row.star.x1, end) << "the star after the name";
    EXPECT_LE(row.address_at.x + width_of(row.address, size::address, varn_ui::scene::FontWeight::Regular), end);
    // The group may be left out altogether, and then there is nothing to measure.
    if (row.group_at) {
      EXPECT_LE(row.group_at->x + width_of(row.group, size::group, varn_ui::scene::FontWeight::Regular), end);
    }
    // The time is the limit for the other texts, so it needs a check of its own: it must end
    // before the Edit button.
    if (!layout.stacked) {
      EXPECT_LE(row.last_used_at->x + width_of("3d ago", size::last_used, varn_ui::scene::FontWeight::Regular),
                row.edit.x0);
    }
  }

  Window w({wordy});
  // 700 less the rail of 64 gives a page of 636, a width at which the painted name was cut above,
  // yet the tree must hold the full name.
  w.resize(700.0, 600.0);
  w.settle();
  const auto* item = w.tree.find("remote.connection:" + wordy.id.to_string() + ":select");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->name, wordy.name);
}

}  // namespace
}  // namespace remote::app
