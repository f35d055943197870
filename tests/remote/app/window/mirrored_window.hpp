#pragma once
// The real program in a real window, and a headless copy of the same application fed the same
// input. After every step the window must show exactly the copy's picture: the headless page
// tests vouch for the copy's behaviour, this fixture for the real input path and presentation.
// Coordinates come from the copy's hit regions, never from numbers written in a test.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "remote/app/hit_region.hpp"
#include "tests/remote/app/pages/shell/window.hpp"
#include "tests/remote/app/window/program_window.hpp"
#include "tests/support/scoped_environment.hpp"

namespace remote::app::window_testing {

enum class Key { Down, Up, Enter, Escape, Tab, ShiftTab, Space, Backspace, Slash, ControlN };

class MirroredWindowTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // Starts the program (again) on the scratch store, with a fresh copy that reads the same store.
  void launch(ProgramOptions options);
  // Quits the program with Ctrl+Q and expects a clean exit.
  void quit();

  // The centre (in whole pixels) of the topmost region of the copy's last frame whose target
  // matches; a failure, and a point on no region, when none matches.
  varn_ui::scene::Point point_of(const std::function<bool(const UiTarget&)>& matches, const std::string& what);
  // A press there, then both pointers come to rest.
  void click_on(const std::function<bool(const UiTarget&)>& matches, const std::string& what);
  void click_at(varn_ui::scene::Point at);
  // A press at a point of the copy's last frame that lies on no region.
  void click_on_nothing();
  void press(Key key);
  void type(const std::string& text);

  // The window shows the copy's frame (waiting for the program's frames up to a deadline).
  void expect_same_picture(const std::string& step);

  // The stored connections, once `holds` is true of them (re-read on the program's loop turns
  // until a deadline; read once when no program runs).
  nlohmann::json wait_for_store(const std::function<bool(const nlohmann::json&)>& holds, const std::string& what);

  testing::Window& copy() { return *copy_; }

 private:
  varn_ui::scene::Point point_on_nothing() const;
  // Both pointers rest where no control reacts, so no hover or tooltip differs in timing.
  void rest_pointer();
  void frame_copy();

  // Shared by the program and the copy: no live sessions, the default scale.
  test_support::ScopedEnv no_live_sessions_{"REMOTE_LIVE_SESSIONS", std::nullopt};
  test_support::ScopedEnv default_scale_{"VARN_UI_SCALE", std::nullopt};
  test_support::TempDir home_;
  std::optional<test_support::XvfbServer> xvfb_;
  std::optional<ProgramWindow> program_;
  std::unique_ptr<testing::Window> copy_;
};

// Matchers for click_on.
template <typename Target>
std::function<bool(const UiTarget&)> is() {
  return [](const UiTarget& target) { return std::holds_alternative<Target>(target); };
}
template <typename Target>
std::function<bool(const UiTarget&)> is(const Target& wanted) {
  return [wanted](const UiTarget& target) {
    const auto* held = std::get_if<Target>(&target);
    return held != nullptr && *held == wanted;
  };
}

// The stored profile named `name`, or null.
const nlohmann::json* stored_named(const nlohmann::json& connections, const std::string& name);

}  // namespace remote::app::window_testing
