// Confirmation dialogs in the real program: while one is open, clicks on the page or the rail
// and Ctrl+N do nothing; Enter confirms and Escape cancels, also when a form field had focus;
// a delete confirmed in the window leaves the store without the profile.
#include "tests/remote/app/window/mirrored_window.hpp"

namespace remote::app::window_testing {
namespace {

using varn_ui::scene::Point;

class ConfirmationWindow : public MirroredWindowTest {
 protected:
  // Presses that must do nothing while a dialog is open: each checked by the picture (and the
  // copy) staying the same, and again after the dialog closes, where a wrongly taken press
  // would show.
  void press_everything_but_the_dialog(const std::vector<Point>& points) {
    for (const Point& at : points) {
      const HitRegion* under = hit_test(copy().app->frame().hit_regions, at);
      ASSERT_TRUE(under == nullptr || !(std::holds_alternative<target::Confirm>(under->target) ||
                                        std::holds_alternative<target::CancelConfirmation>(under->target)))
          << "the point lies on the dialog's own button";
      click_at(at);
      expect_same_picture("press at " + std::to_string(at.x) + ", " + std::to_string(at.y) + " ignored");
    }
    press(Key::ControlN);
    press(Key::Down);
    ASSERT_TRUE(copy().app->state().pending_confirmation);
    expect_same_picture("keys ignored");
  }
};

TEST_F(ConfirmationWindow, TheListIsInertUnderAConnectDialogUntilEscape) {
  ASSERT_NO_FATAL_FAILURE(launch({.sample = true}));
  press(Key::Slash);
  type("varn");
  click_on_nothing();
  press(Key::Down);
  const auto selected = copy().app->state().selected_connection;
  ASSERT_TRUE(selected);
  const auto& rows = copy().app->frame().list.rows;
  const auto other = std::find_if(rows.begin(), rows.end(), [&](const auto& row) { return row.id != *selected; });
  ASSERT_NE(other, rows.end());
  const std::vector<Point> page_and_rail{point_of(is(target::Select{other->id}), "another row"),
                                         point_of(is(target::ToggleFavorite{other->id}), "its star"),
                                         point_of(is<target::NewConnection>(), "the rail's +"),
                                         point_of(is<target::ShowList>(), "the rail's list item")};

  press(Key::Enter);
  ASSERT_TRUE(copy().app->state().pending_confirmation);
  expect_same_picture("connect dialog");
  press_everything_but_the_dialog(page_and_rail);

  press(Key::Escape);
  EXPECT_FALSE(copy().app->state().pending_confirmation);
  EXPECT_EQ(copy().app->state().selected_connection, selected);
  EXPECT_EQ(copy().app->state().notice, std::optional<std::string>("Action cancelled. No connection or profile was changed."));
  expect_same_picture("cancelled, the list as it was");
}

TEST_F(ConfirmationWindow, EnterConfirmsADeleteStartedWhileAFormFieldHadFocus) {
  ASSERT_NO_FATAL_FAILURE(launch({.sample = true}));
  const auto id = copy().app->frame().list.rows.front().id;
  const std::string name = copy().app->find(id)->name;
  wait_for_store([&](const auto& c) { return stored_named(c, name) != nullptr; }, name);

  click_on(is(target::Edit{id}), "the Edit button of " + name);
  click_on(is(target::Focus{3}), "the port field");
  ASSERT_EQ(copy().app->state().focused_field, std::optional<std::size_t>(3));
  const std::vector<Point> form_and_rail{point_of(is(target::Focus{1}), "the name field"),
                                         point_of(is<target::Save>(), "Save"),
                                         point_of(is<target::NewConnection>(), "the rail's +"),
                                         point_of(is<target::ShowList>(), "the rail's list item")};

  click_on(is(target::Delete{id}), "the form's Delete button");
  ASSERT_TRUE(copy().app->state().pending_confirmation);
  expect_same_picture("delete dialog");
  press_everything_but_the_dialog(form_and_rail);

  // The Escape first: it cancels the dialog, not the form under it.
  press(Key::Escape);
  EXPECT_EQ(copy().app->state().page, (Page{page::Form{true}}));
  expect_same_picture("delete cancelled, the form still open");

  click_on(is(target::Focus{1}), "the name field");
  click_on(is(target::Delete{id}), "the form's Delete button");
  press(Key::Enter);
  EXPECT_FALSE(copy().app->state().pending_confirmation);
  EXPECT_EQ(copy().app->find(id), nullptr);
  expect_same_picture("deleted");
  const auto stored = wait_for_store([&](const auto& c) { return stored_named(c, name) == nullptr; },
                                     "the store without " + name);
  EXPECT_EQ(stored.size(), copy().app->state().connections.size());
}

}  // namespace
}  // namespace remote::app::window_testing
