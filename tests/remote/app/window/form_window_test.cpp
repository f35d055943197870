// The connection form of the real program: typed into with xdotool, saved into the store, edited
// in place, and left with Escape without saving anything.
#include "tests/remote/app/window/mirrored_window.hpp"

namespace remote::app::window_testing {
namespace {

class FormWindow : public MirroredWindowTest {};

constexpr std::size_t kName = 1, kHost = 2, kPort = 3, kUser = 4, kGroup = 5;

bool holds_one(const nlohmann::json& connections, const std::string& name, const std::string& host, int port) {
  const auto* stored = stored_named(connections, name);
  return connections.size() == 1 && stored != nullptr && stored->value("host", "") == host &&
         stored->value("port", -1) == port && stored->value("kind", "") == "SSH";
}

TEST_F(FormWindow, ANewProfileIsSavedSelectedAndEditedInPlace) {
  ASSERT_NO_FATAL_FAILURE(launch({}));
  press(Key::ControlN);
  type("Lab box");
  press(Key::Tab);
  type("lab.example");
  press(Key::Tab);
  ASSERT_EQ(copy().app->state().focused_field, std::optional<std::size_t>(kPort));
  press(Key::Backspace);
  press(Key::Backspace);  // the new form's port is "22"
  type("2200");
  expect_same_picture("fields typed");

  // Tab walks the SSH order and wraps around to the name.
  for (const std::size_t field : {kUser, kGroup, kName, kHost, kPort}) {
    press(Key::Tab);
    EXPECT_EQ(copy().app->state().focused_field, std::optional<std::size_t>(field));
    expect_same_picture("tab to field " + std::to_string(field));
  }

  press(Key::Enter);  // Save
  ASSERT_EQ(copy().app->state().page, Page{page::List{}});
  ASSERT_EQ(copy().app->state().connections.size(), 1u);
  const auto id = copy().app->state().connections.front().id;
  EXPECT_EQ(copy().app->state().selected_connection, id);
  expect_same_picture("saved and selected");
  wait_for_store([](const auto& c) { return holds_one(c, "Lab box", "lab.example", 2200); },
                 "Lab box at lab.example:2200");

  click_on(is(target::Edit{id}), "the row's Edit button");
  click_on(is(target::Focus{kPort}), "the port field");
  for (int i = 0; i < 4; ++i) {
    press(Key::Backspace);
  }
  type("2201");
  expect_same_picture("port changed");
  click_on(is<target::Save>(), "Save");
  EXPECT_EQ(copy().app->state().selected_connection, id);
  expect_same_picture("edit saved");
  wait_for_store([](const auto& c) { return holds_one(c, "Lab box", "lab.example", 2201); },
                 "the one profile with port 2201");
}

TEST_F(FormWindow, EscapeLeavesTheFormWithoutSaving) {
  ASSERT_NO_FATAL_FAILURE(launch({}));
  press(Key::ControlN);
  type("Never saved");
  press(Key::Tab);
  type("nowhere.example");
  press(Key::Escape);
  EXPECT_EQ(copy().app->state().page, Page{page::List{}});
  EXPECT_TRUE(copy().app->state().connections.empty());
  // The list page with its empty state proves the Escape was taken; only then read the store.
  expect_same_picture("back on the empty list");
  const auto stored = wait_for_store([](const auto&) { return true; }, "a readable store");
  EXPECT_TRUE(stored.empty()) << stored.dump(1);
}

}  // namespace
}  // namespace remote::app::window_testing
