#pragma once
// Live sessions in the real window: a program under Xvfb on a store written before it starts,
// driven with xdotool, observed through its control socket (status and accessibility tree) and
// screenshots, against real peers on loopback. Every position a test clicks comes from the
// bounds the tree reports, so the picture, the hit regions and the tree are checked together.
#include <gtest/gtest.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/ui/scene/geometry.hpp"
#include "remote/doc/connection_profile.hpp"
#include "remote/vt/terminal_screen.hpp"
#include "tests/remote/app/window/picture.hpp"
#include "tests/remote/app/window/program_window.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/xvfb/xvfb_server.hpp"
#include "tools/remote-ctl/control_client.hpp"

namespace remote::app::window_testing {

using varn_ui::scene::Rect;

std::optional<Rect> bounds_of(const nlohmann::json& node);

// The part of `picture` inside `area` (whole pixels, clipped to the picture).
Picture crop(const Picture& picture, const Rect& area);

struct Rgb {
  int r = 0, g = 0, b = 0;
};
Rgb rgb_of(std::uint32_t pixel);
// Every channel within `tolerance`.
bool near(std::uint32_t pixel, Rgb colour, int tolerance);

// `screen` painted into `live` and rasterized headless, in a width x height window, the way the
// window paints its terminal.
Picture headless_terminal_picture(const Rect& live, int width, int height, const vt::TerminalScreen& screen);

// How often `needle` occurs in the file, read in blocks so a core dump never sits whole in memory.
std::size_t occurrences_in_file(const std::filesystem::path& path, std::string_view needle);

class SessionWindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  // Ends the program, then the display, and checks that no child process of the test is left.
  void TearDown() override;

  // Writes the profiles into the scratch store the program opens.
  void store(const std::vector<doc::ConnectionProfile>& profiles);
  // The real program (bin/remote) on the scratch store.
  void launch();
  // Another program built on the real launch (an empty path: bin/remote): it gets the
  // environment bin/remote gets plus `extra_env`.
  void launch_program(const std::filesystem::path& program, std::vector<std::string> extra_env = {});

  ProgramWindow& window() { return *window_; }
  const test_support::TempDir& home() const { return home_; }

  // One control request's result; a test failure and null when it is refused or unanswered.
  nlohmann::json ask(const std::string& request);
  std::string session_state();  // "connecting", "connected", ... or "none"
  std::string page();
  // A fresh tree's node for `key`, if it is there.
  std::optional<nlohmann::json> node(std::string_view key);
  // Waits until the node is painted (it has bounds), then clicks its centre.
  void click_node(std::string_view key);
  bool wait_for_session(std::string_view state, std::chrono::milliseconds deadline = std::chrono::seconds(15));

  // The list row's Connect, then the confirmation's Confirm.
  void connect(const doc::ConnectionProfile& profile);
  // A first connect to an SSH server: it stops at the unknown host key, which is trusted
  // through the card's button and the dialog; the session then reconnects by itself.
  void connect_trusting_the_key(const doc::ConnectionProfile& profile);
  // The live surface's bounds once the session is connected and its surface painted.
  Rect live_surface();
  // A core dump of the running program (gcore), written under the home; a test failure and an
  // empty path when it cannot be made.
  std::filesystem::path dump_core();
  // Whether dump_core can be used: a sanitizer build reserves terabytes of shadow memory, which
  // gcore would try to write out.
  static constexpr bool kCanDumpCore =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
      false;
#else
      true;
#endif
  // Waits until `key`'s node is there and named `name`.
  bool wait_for_node_named(std::string_view key, std::string_view name,
                           std::chrono::milliseconds deadline = std::chrono::seconds(15));

 private:
  void connect_control();

  test_support::TempDir home_;
  test_support::ScopedEnv live_sessions_{"REMOTE_LIVE_SESSIONS", ""};
  test_support::ScopedEnv control_socket_{"REMOTE_CONTROL_SOCKET", (home_ / "control.sock").string()};
  std::optional<test_support::XvfbServer> xvfb_;
  std::optional<ProgramWindow> window_;
  std::optional<remote::control::ControlClient> control_;
};

// Where a picture pixel lands in the window, given the rectangle the picture is drawn in.
varn_ui::scene::Point window_point(const Rect& drawn, double picture_width, double picture_height, double x, double y);

// Fit keeps the aspect ratio and may enlarge; 1:1 never enlarges and compresses each axis on
// its own; centred either way. Written out here from the rule, not taken from the page's code.
Rect expected_picture_rect(const Rect& live, double width, double height, bool scale_to_fit);

}  // namespace remote::app::window_testing
