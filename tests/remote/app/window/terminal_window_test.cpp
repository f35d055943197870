// The terminal in the real window against the real sshd: the grid follows the window, the
// scrollback, selection and paste, with real X input (xdotool) and the real X selections.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "platform/ui/raster/rasterizer.hpp"
#include "platform/ui/text_render/text_renderer.hpp"
#include "platform/ui/tokens/colors.hpp"
#include "remote/app/pages/session/terminal_view.hpp"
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

// The terminal with `text` at the top left and the cursor far away, painted and rasterized
// headless the way the window paints its live surface.
Picture headless_top_line(const Rect& live, int width, int height, const std::string& text) {
  vt::TerminalScreen screen(80, 5);
  screen.feed(text + "\x1b[5;80H");
  return headless_terminal_picture(live, width, height, screen);
}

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

  // Zoom: two steps larger (18 pt) holds fewer cells of 8.4 x 21 scaled by 18/14; Ctrl+0 returns.
  const Rect live = live_surface();
  const auto zoomed_grid = [&](double size) {
    const double scale = size / 14;
    const int columns = std::max(20, static_cast<int>(std::floor((live.width() - 32) / (8.4 * scale) + 1e-9)));
    const int rows = std::max(5, static_cast<int>(std::floor((live.height() - 32) / (21 * scale) + 1e-9)));
    return std::to_string(rows) + " " + std::to_string(columns);
  };
  ASSERT_TRUE(window().key("ctrl+equal"));
  ASSERT_TRUE(window().key("ctrl+equal"));
  EXPECT_TRUE(eventually([&] { return status_grid() == zoomed_grid(18); }, 10s)) << status_grid();
  ASSERT_NO_FATAL_FAILURE(type_line("clear; stty size"));
  EXPECT_TRUE(terminal_shows_line(zoomed_grid(18))) << terminal_text();
  ASSERT_TRUE(window().key("ctrl+0"));
  EXPECT_TRUE(eventually([&] { return status_grid() == zoomed_grid(14); }, 10s)) << status_grid();
}

TEST_F(TerminalWindow, ShiftHomeShowsTheFirstLineOfALongOutputAndTypingReturns) {
  ASSERT_NO_FATAL_FAILURE(connect_to_shell());
  const Rect live = live_surface();
  ASSERT_NO_FATAL_FAILURE(type_line("clear; seq 1 5000"));
  ASSERT_TRUE(terminal_shows_line("5000", 20s)) << terminal_text();
  ASSERT_TRUE(window().key("shift+Home"));
  ASSERT_TRUE(eventually([&] { return terminal_text().starts_with("1\n2\n3\n"); }, 10s)) << terminal_text();

  // The top row's pixels are those of "1" painted headless.
  const Rect first_cells{live.x0 + 16, live.y0 + 16, live.x0 + 16 + 8.4 * 4, live.y0 + 16 + 21};
  Difference difference{.pixels = 1};
  ASSERT_TRUE(eventually([&] {
    const auto shot = window().capture();
    if (!shot) {
      return false;
    }
    difference = compare(crop(*shot, first_cells),
                         crop(headless_top_line(live, shot->width, shot->height, "1"), first_cells));
    return difference.none();
  }, 5s)) << difference.describe();

  // Shift+PageDown moves a page towards the end; typing returns to the bottom.
  ASSERT_TRUE(window().key("shift+Next"));
  ASSERT_TRUE(eventually([&] { return !terminal_text().starts_with("1\n"); }, 5s));
  EXPECT_EQ(terminal_text().find("5000"), std::string::npos) << "still far from the end";
  ASSERT_NO_FATAL_FAILURE(type_line("echo typed"));
  EXPECT_TRUE(terminal_shows_line("typed")) << terminal_text();
}

// The row of the last screen line that is exactly `line`.
std::optional<std::size_t> last_row_of(const std::string& screen, std::string_view line) {
  std::istringstream in(screen);
  std::optional<std::size_t> found;
  std::size_t row = 0;
  for (std::string text; std::getline(in, text); ++row) {
    if (text == line) {
      found = row;
    }
  }
  return found;
}

// The centre of a cell in window coordinates.
std::pair<int, int> cell_centre(const Rect& live, std::size_t row, std::size_t column) {
  return {static_cast<int>(std::lround(live.x0 + 16 + 8.4 * (static_cast<double>(column) + 0.5))),
          static_cast<int>(std::lround(live.y0 + 16 + 21 * (static_cast<double>(row) + 0.5)))};
}

TEST_F(TerminalWindow, DragSelectsForPrimaryAndCtrlShiftCCopiesToTheClipboard) {
  ASSERT_NO_FATAL_FAILURE(connect_to_shell());
  const Rect live = live_surface();
  ASSERT_NO_FATAL_FAILURE(type_line("clear; echo 'pick me@host.example:22/path_x-1 please'"));
  const std::string line = "pick me@host.example:22/path_x-1 please";
  ASSERT_TRUE(terminal_shows_line(line)) << terminal_text();
  const auto row = last_row_of(terminal_text(), line);
  ASSERT_TRUE(row);
  const auto clipboard = [&](const std::string& selection) {
    return test_support::run_program({"xclip", "-o", "-selection", selection}, {window().display_variable()});
  };

  // A drag from the first to the last character of "me@host.example:22/path_x-1" (columns 5-31).
  const auto [x0, y0] = cell_centre(live, *row, 5);
  const auto [x1, y1] = cell_centre(live, *row, 31);
  ASSERT_TRUE(window().move_to(x0, y0));
  ASSERT_TRUE(window().xdotool({"mousedown", "1"}));
  ASSERT_TRUE(window().move_to((x0 + x1) / 2, y0));
  ASSERT_TRUE(window().move_to(x1, y1));
  ASSERT_TRUE(window().xdotool({"mouseup", "1"}));
  std::string primary;
  ASSERT_TRUE(eventually([&] {
    primary = clipboard("primary").value_or("");
    return primary == "me@host.example:22/path_x-1";
  }, 5s)) << "primary: " << primary;

  ASSERT_TRUE(window().key("ctrl+shift+c"));
  std::string copied;
  EXPECT_TRUE(eventually([&] {
    copied = clipboard("clipboard").value_or("");
    return copied == "me@host.example:22/path_x-1";
  }, 5s)) << "clipboard: " << copied;

  // A double click takes the whole word under it: the same address from a cell in its middle.
  ASSERT_NO_FATAL_FAILURE(type_line("clear"));
  ASSERT_TRUE(eventually([&] { return !last_row_of(terminal_text(), line).has_value(); }, 5s));
  ASSERT_NO_FATAL_FAILURE(type_line("echo 'again me@host.example:22/path_x-1 too'"));
  ASSERT_TRUE(terminal_shows_line("again me@host.example:22/path_x-1 too")) << terminal_text();
  const auto again = last_row_of(terminal_text(), "again me@host.example:22/path_x-1 too");
  ASSERT_TRUE(again);
  const auto [wx, wy] = cell_centre(live, *again, 20);
  ASSERT_TRUE(window().move_to(wx, wy));
  ASSERT_TRUE(window().xdotool({"click", "--repeat", "2", "--delay", "50", "1"}));
  ASSERT_TRUE(window().key("ctrl+shift+c"));
  EXPECT_TRUE(eventually([&] {
    copied = clipboard("clipboard").value_or("");
    return copied == "me@host.example:22/path_x-1";
  }, 5s)) << "clipboard after a double click: " << copied;
}

TEST_F(TerminalWindow, PasteWithBracketedPasteSendsTheMarkersOnceAndTheLinesIntact) {
  ASSERT_NO_FATAL_FAILURE(connect_to_shell());
  // cat -v shows the markers the terminal sends around the paste (ESC as ^[); no echo, so each
  // line shows once, as cat printed it.
  ASSERT_NO_FATAL_FAILURE(type_line("clear; stty -echo; printf '\\033[?2004h'; echo RE''ADY; cat -v"));
  ASSERT_TRUE(terminal_shows_line("READY")) << terminal_text();
  // xclip owns the clipboard (in the foreground, until the test ends it).
  auto owner = test_support::ChildProcess::spawn({.argv = {"xclip", "-quiet", "-selection", "clipboard"},
                                                   .extra_env = {window().display_variable()},
                                                   .stdin_text = std::string("one\ntwo\nthree")});
  ASSERT_TRUE(owner) << owner.error();
  ASSERT_TRUE(eventually([&] {
    return test_support::run_program({"xclip", "-o", "-selection", "clipboard"}, {window().display_variable()})
               .value_or("") == "one\ntwo\nthree";
  }, 5s));
  ASSERT_TRUE(window().key("ctrl+shift+v"));
  ASSERT_TRUE(window().key("Return"));  // cat prints the last line once it ends
  ASSERT_TRUE(terminal_shows_line("three^[[201~")) << terminal_text();
  const std::string text = terminal_text();
  const auto first = last_row_of(text, "^[[200~one");
  ASSERT_TRUE(first) << text;
  EXPECT_EQ(last_row_of(text, "two"), *first + 1) << text;
  EXPECT_EQ(last_row_of(text, "three^[[201~"), *first + 2) << text;
  EXPECT_EQ(ssh::testing::count_of(text, "^[[200~"), 1u) << text;
  EXPECT_EQ(ssh::testing::count_of(text, "^[[201~"), 1u) << text;
  ASSERT_TRUE(window().key("ctrl+c"));
}

}  // namespace
}  // namespace remote::app::window_testing
