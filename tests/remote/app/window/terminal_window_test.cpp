// The terminal in the real window against the real sshd: the grid follows the window, the
// scrollback, selection and paste, with real X input (xdotool) and the real X selections.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "remote/ssh/known_hosts.hpp"
#include "tests/remote/app/app_fixture.hpp"
#include "tests/remote/app/window/session_window.hpp"
#include "tests/remote/ssh/session_helpers.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/sshd/sshd_server.hpp"

namespace remote::app::window_testing {
namespace {

using namespace std::chrono_literals;
using doc::ConnectionKind;
using remote::ssh::testing::eventually;
using test_support::ScopedEnv;

class TerminalWindow : public SessionWindowTest {
 protected:
  // A shell on the real sshd, its key trusted beforehand, connected through the window.
  void connect_to_shell() {
    auto server = test_support::SshdServer::start();
    ASSERT_TRUE(server) << server.error();
    sshd_ = std::move(*server);
    const auto known_hosts = home() / "known-hosts.json";
    ASSERT_TRUE(ssh::trust_host_key(known_hosts, "127.0.0.1", sshd_->port(),
                                    ssh::testing::identity_of_public_key(sshd_->host_public_key())));
    known_hosts_.emplace("REMOTE_SSH_KNOWN_HOSTS", known_hosts.string());
    password_.emplace("REMOTE_SSH_PASSWORD", test_support::SshdServer::kPassword);
    auto profile = testing::profile("sshd", ConnectionKind::Ssh, "127.0.0.1", sshd_->port());
    profile.user = test_support::SshdServer::kUser;
    ASSERT_NO_FATAL_FAILURE(store({profile}));
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(connect(profile));
    ASSERT_TRUE(wait_for_session("connected")) << ask("status").dump();
    ASSERT_TRUE(eventually([&] { return terminal_text().find_first_not_of(" \n") != std::string::npos; }, 10s))
        << "no prompt";
  }

  std::string terminal_text() {
    const auto surface = node("remote.session.surface");
    return surface ? surface->value("value", "") : "";
  }
  bool terminal_shows_line(std::string_view line, std::chrono::milliseconds deadline = 10s) {
    return eventually([&] {
      std::istringstream in(terminal_text());
      for (std::string row; std::getline(in, row);) {
        if (row == line) {
          return true;
        }
      }
      return false;
    }, deadline);
  }
  void type_line(const std::string& text) {
    ASSERT_TRUE(window().type(text));
    ASSERT_TRUE(window().key("Return"));
  }
  // "rows columns" as `stty size` prints them, from the control status.
  std::string status_grid() {
    const nlohmann::json status = ask("status");
    if (!status.contains("terminal")) {
      return "none";
    }
    return std::to_string(status["terminal"].value("rows", 0)) + " " +
           std::to_string(status["terminal"].value("columns", 0));
  }

  // The server stops before the fixture checks that no child process is left.
  void TearDown() override {
    sshd_.reset();
    SessionWindowTest::TearDown();
  }

  std::unique_ptr<test_support::SshdServer> sshd_;
  std::optional<ScopedEnv> known_hosts_;
  std::optional<ScopedEnv> password_;
};

// Whole cells of 8.4 x 21 inside 16 of padding on every side.
std::string grid_for(const Rect& live) {
  const int columns = std::max(20, static_cast<int>(std::floor((live.width() - 32) / 8.4 + 1e-9)));
  const int rows = std::max(5, static_cast<int>(std::floor((live.height() - 32) / 21 + 1e-9)));
  return std::to_string(rows) + " " + std::to_string(columns);
}

TEST_F(TerminalWindow, GridFollowsTheWindowAndTheShellIsToldItsSize) {
  ASSERT_NO_FATAL_FAILURE(connect_to_shell());
  const std::string first = grid_for(live_surface());
  EXPECT_NE(first, "24 80") << "the window's grid, not a fixed one";
  EXPECT_EQ(status_grid(), first);
  ASSERT_NO_FATAL_FAILURE(type_line("clear; stty size"));
  EXPECT_TRUE(terminal_shows_line(first)) << terminal_text();

  struct Case {
    int width;
    int height;
  };
  for (const Case c : {Case{900, 600}, Case{700, 420}}) {  // wide with the rail, then narrow without
    ASSERT_TRUE(window().resize(c.width, c.height));
    std::string expected;
    ASSERT_TRUE(eventually([&] {
      const auto surface = node("remote.session.surface");
      const auto live = surface ? bounds_of(*surface) : std::nullopt;
      expected = live ? grid_for(*live) : "";
      return live && live->x1 == c.width && status_grid() == expected;
    }, 10s)) << "status " << status_grid() << " for " << expected;
    ASSERT_NO_FATAL_FAILURE(type_line("clear; stty size"));
    EXPECT_TRUE(terminal_shows_line(expected)) << c.width << "x" << c.height << "\n" << terminal_text();
  }
}

}  // namespace
}  // namespace remote::app::window_testing
