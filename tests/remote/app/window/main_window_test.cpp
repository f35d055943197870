// The main window of the real program: the favourite star reaches the store and outlives the
// process, the search filters as typed, the arrows move the selection, Enter asks before it
// connects and Ctrl+N opens the form.
#include <algorithm>

#include "remote/app/list_model.hpp"
#include "tests/remote/app/window/mirrored_window.hpp"

namespace remote::app::window_testing {
namespace {

using doc::ConnectionKind;

class MainWindow : public MirroredWindowTest {};
// At scale 2 the pointer arrives in device pixels and must land on the control drawn there.
class MainWindowAtScale : public MirroredWindowTest, public ::testing::WithParamInterface<double> {};

// The names of the rows the copy's list shows, top to bottom.
std::vector<std::string> shown_names(testing::Window& copy) {
  std::vector<std::string> names;
  for (const auto& row : copy.app->frame().list.rows) {
    names.push_back(copy.app->find(row.id)->name);
  }
  return names;
}

TEST_P(MainWindowAtScale, TheStarStoresAFavouriteThatOutlivesTheProgram) {
  ASSERT_NO_FATAL_FAILURE(launch({.sample = true, .scale = GetParam()}));
  const auto& rows = copy().app->frame().list.rows;
  const auto plain = std::find_if(rows.begin(), rows.end(), [&](const auto& row) {
    return !copy().app->find(row.id)->favorite;
  });
  ASSERT_NE(plain, rows.end()) << "the sample set has no row that is not a favourite";
  const auto id = plain->id;
  const std::string name = copy().app->find(id)->name;
  const auto stored_as_favourite = [&](const nlohmann::json& connections) {
    const auto* stored = stored_named(connections, name);
    return stored != nullptr && stored->value("favorite", false);
  };
  const auto before = wait_for_store([&](const auto& c) { return stored_named(c, name) != nullptr; }, name);
  ASSERT_FALSE(stored_as_favourite(before));
  const std::string stored_id = stored_named(before, name)->value("id", "");

  click_on(is(target::ToggleFavorite{id}), "the star of " + name);
  EXPECT_TRUE(copy().app->find(id)->favorite);
  expect_same_picture("star pressed");
  wait_for_store(stored_as_favourite, name + " as a favourite");

  quit();
  ASSERT_NO_FATAL_FAILURE(launch({.sample = true, .scale = GetParam()}));  // the store wins over the samples
  const auto& restarted = copy().app->state().connections;
  const auto again = std::find_if(restarted.begin(), restarted.end(), [&](const auto& p) { return p.name == name; });
  ASSERT_NE(again, restarted.end());
  EXPECT_TRUE(again->favorite) << "the copy reads the program's store";
  EXPECT_EQ(again->id.to_string(), stored_id);
}

INSTANTIATE_TEST_SUITE_P(OneAndTwo, MainWindowAtScale, ::testing::Values(1.0, 2.0));

TEST_F(MainWindow, SearchFiltersArrowsSelectEnterAsksToConnect) {
  ASSERT_NO_FATAL_FAILURE(launch({.sample = true}));
  const std::size_t all_rows = copy().app->frame().list.rows.size();

  // "/" focuses the search field without reaching it; the kind label matches every device row.
  press(Key::Slash);
  type("varn");
  const auto names = shown_names(copy());
  EXPECT_EQ(names, (std::vector<std::string>{"Studio Node", "Workshop Laptop"}));
  EXPECT_EQ(copy().app->state().search_text, "varn");
  EXPECT_LT(names.size(), all_rows);
  expect_same_picture("search typed");

  // The arrows move the selection once the field has lost its focus (the filter stays).
  click_on_nothing();
  ASSERT_FALSE(copy().app->state().focused_field);
  struct Step {
    Key key;
    const char* selected;
  };
  const Step steps[] = {{Key::Down, "Workshop Laptop"}, {Key::Up, "Studio Node"}, {Key::Down, "Workshop Laptop"}};
  for (const Step& step : steps) {
    press(step.key);
    ASSERT_TRUE(copy().app->state().selected_connection);
    EXPECT_EQ(copy().app->find(*copy().app->state().selected_connection)->name, step.selected);
    expect_same_picture(std::string("selection on ") + step.selected);
  }

  // A device profile is ready without live sessions: Enter opens the connect confirmation.
  press(Key::Enter);
  ASSERT_TRUE(copy().app->state().pending_confirmation);
  EXPECT_TRUE(std::holds_alternative<confirmation::Connect>(*copy().app->state().pending_confirmation));
  expect_same_picture("connect confirmation");
  press(Key::Escape);
  EXPECT_FALSE(copy().app->state().pending_confirmation);
  expect_same_picture("confirmation cancelled");
}

// Typing a search selects the first row it shows, so Enter opens that row and never one the
// filter hid; from the search the arrows walk the rows and Tab walks into the rows' buttons.
TEST_F(MainWindow, TheSearchSelectsWhatItShowsAndTheKeyboardWalksOnFromIt) {
  ASSERT_NO_FATAL_FAILURE(launch({.sample = true}));
  const auto named = [&](const std::string& name) {
    const auto& all = copy().app->state().connections;
    const auto found = std::find_if(all.begin(), all.end(), [&](const auto& p) { return p.name == name; });
    return found == all.end() ? varn_base::Uuid{} : found->id;
  };
  ASSERT_NE(copy().app->state().selected_connection, named("Pi Cluster Head"));

  press(Key::Slash);
  type("pi");
  EXPECT_EQ(shown_names(copy()), (std::vector<std::string>{"Pi Cluster Head"}));
  EXPECT_EQ(copy().app->state().selected_connection, named("Pi Cluster Head"));
  expect_same_picture("pi typed");
  press(Key::Enter);  // an SSH row without live sessions opens the page that says why
  EXPECT_EQ(copy().app->state().page, Page{page::Session{named("Pi Cluster Head")}});
  expect_same_picture("the row shown was opened");
  press(Key::Escape);
  ASSERT_EQ(copy().app->state().page, Page{page::List{}});

  press(Key::Slash);
  press(Key::Backspace);
  press(Key::Backspace);
  type("o");
  const auto names = shown_names(copy());
  ASSERT_GE(names.size(), 3u);
  press(Key::Down);
  EXPECT_EQ(copy().app->state().focused_field, std::optional<std::size_t>(kSearchField)) << "the search keeps focus";
  EXPECT_EQ(copy().app->state().search_text, "o");
  EXPECT_EQ(copy().app->state().selected_connection, named(names[1]));
  expect_same_picture("down from the search");

  press(Key::Tab);
  EXPECT_EQ(copy().app->state().row_focus, (RowFocus{named(names[1]), RowControl::Favorite}));
  expect_same_picture("the selected row's star focused");
  press(Key::Tab);
  press(Key::Space);  // the focused Edit, pressed
  EXPECT_EQ(copy().app->state().page, Page{page::Form{true}});
  EXPECT_EQ(copy().app->state().form.name, names[1]);
  expect_same_picture("edit opened from the keyboard");
  press(Key::Escape);
  press(Key::ShiftTab);  // nothing focused: the search
  EXPECT_EQ(copy().app->state().focused_field, std::optional<std::size_t>(kSearchField));
  press(Key::ShiftTab);  // back from the search: the selected row's last button
  EXPECT_TRUE(copy().app->state().row_focus);
  expect_same_picture("back into the rows");
}

// A refused action's notice sits over the list without hiding it, and goes with its close
// button or with Escape.
TEST_F(MainWindow, TheNoticeIsReadableAndGoesWithItsButtonOrEscape) {
  ASSERT_NO_FATAL_FAILURE(launch({.sample = true}));
  for (const bool with_escape : {false, true}) {
    SCOPED_TRACE(with_escape ? "Escape" : "close button");
    press(Key::Slash);
    type("studio");  // a device row, ready without live sessions: Enter asks first
    press(Key::Enter);
    ASSERT_TRUE(copy().app->state().pending_confirmation);
    press(Key::Escape);  // cancelled: the notice says nothing changed
    ASSERT_TRUE(copy().app->state().notice);
    click_on_nothing();
    expect_same_picture("notice shown");
    if (with_escape) {
      press(Key::Escape);
    } else {
      click_on(is<target::DismissNotice>(), "the notice's close button");
    }
    EXPECT_FALSE(copy().app->state().notice);
    expect_same_picture("notice dismissed");
    press(Key::Slash);
    press(Key::Escape);  // clears the search
  }
}

TEST_F(MainWindow, ControlNOpensTheNewConnectionForm) {
  ASSERT_NO_FATAL_FAILURE(launch({.sample = true}));
  press(Key::ControlN);
  EXPECT_EQ(copy().app->state().page, Page{page::Form{false}});
  EXPECT_EQ(copy().app->state().focused_field, std::optional<std::size_t>(1));
  expect_same_picture("new connection form");
}

}  // namespace
}  // namespace remote::app::window_testing
