// Live sessions through the real window against real peers: an OpenSSH server, a TigerVNC
// server and a VNC server that stalls after its handshake. Input is real X input (xdotool);
// what arrives is read from the peer, the accessibility tree and the window's pixels.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <sstream>

#include "platform/ui/raster/rasterizer.hpp"
#include "platform/ui/text_render/text_renderer.hpp"
#include "platform/ui/tokens/colors.hpp"
#include "remote/app/pages/session/terminal_view.hpp"
#include "tests/remote/app/app_fixture.hpp"
#include "tests/remote/app/window/session_window.hpp"
#include "tests/remote/rfb/scripted_peer.hpp"
#include "tests/remote/ssh/session_helpers.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/sshd/sshd_server.hpp"
#include "tests/support/xvnc/xvnc_server.hpp"

namespace remote::app::window_testing {
namespace {

using namespace std::chrono_literals;
using doc::ConnectionKind;
using remote::ssh::testing::eventually;
using test_support::ScopedEnv;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// The row of the last screen line that is exactly `line`.
std::optional<std::size_t> last_row_showing(const std::string& screen, std::string_view line) {
  const auto lines = lines_of(screen);
  for (std::size_t row = lines.size(); row-- > 0;) {
    if (lines[row] == line) {
      return row;
    }
  }
  return std::nullopt;
}

// The terminal's cells with `text` at column 0 of `row` and the cursor far away, painted and
// rasterized headless the way the window paints its live surface.
Picture headless_terminal(const Rect& live, int width, int height, std::size_t row, const std::string& text) {
  vt::TerminalScreen screen(80, row + 3);
  screen.feed("\x1b[" + std::to_string(row + 1) + ";1H" + text + "\x1b[" + std::to_string(row + 3) + ";80H");
  return headless_terminal_picture(live, width, height, screen);
}

// The cells of one row from column 0 to `columns`, in window pixels.
Rect cells_of(const Rect& live, std::size_t row, std::size_t columns) {
  using namespace pages::session;
  const double top = live.y0 + kGridInset + kCellHeight * static_cast<double>(row);
  return Rect{live.x0 + kGridInset, top, live.x0 + kGridInset + kCellWidth * static_cast<double>(columns),
              top + kCellHeight};
}

class SessionWindow : public SessionWindowTest {
 protected:
  std::string terminal_text() {
    const auto surface = node("remote.session.surface");
    return surface ? surface->value("value", "") : "";
  }
  bool terminal_shows_line(std::string_view line, std::chrono::milliseconds deadline) {
    return eventually([&] { return last_row_showing(terminal_text(), line).has_value(); }, deadline);
  }
  std::optional<bool> scale_to_fit() {
    const auto scale = node("remote.session.scale");
    if (!scale || !scale->contains("states")) {
      return std::nullopt;
    }
    return (*scale)["states"].value("checked", false);
  }
  void type_line(const std::string& text) {
    ASSERT_TRUE(window().type(text));
    ASSERT_TRUE(window().key("Return"));
  }
  // An Xvnc desktop of this size, saved as a profile and connected through the window.
  void connect_to_desktop(std::uint16_t width, std::uint16_t height) {
    auto server = test_support::XvncServer::start({.width = width, .height = height, .password = std::nullopt});
    ASSERT_TRUE(server) << server.error();
    desktop_ = std::move(*server);
    const auto profile = testing::profile("xvnc", ConnectionKind::Vnc, "127.0.0.1", desktop_->port());
    ASSERT_NO_FATAL_FAILURE(store({profile}));
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(connect(profile));
    ASSERT_TRUE(wait_for_session("connected")) << ask("status").dump();
  }
  // Whether the desktop's own pointer comes to rest at (x, y); what it says otherwise.
  bool desktop_pointer_reaches(int x, int y, std::string& location) {
    return eventually([&] {
      const auto output =
          test_support::run_program({"xdotool", "getmouselocation"}, {"DISPLAY=" + desktop_->display()});
      location = output.value_or(output.error());
      return location.starts_with("x:" + std::to_string(x) + " y:" + std::to_string(y) + " ");
    }, 5s);
  }

  // The desktop stops before the fixture checks that no child process is left.
  void TearDown() override {
    desktop_.reset();
    SessionWindowTest::TearDown();
  }

  std::unique_ptr<test_support::XvncServer> desktop_;
};

TEST_F(SessionWindow, SshTrustedThroughTheWindowRunsTypedCommandsAndControlCInterrupts) {
  auto server = test_support::SshdServer::start();
  ASSERT_TRUE(server) << server.error();
  ScopedEnv known_hosts("REMOTE_SSH_KNOWN_HOSTS", (home() / "known-hosts.json").string());
  ScopedEnv password("REMOTE_SSH_PASSWORD", test_support::SshdServer::kPassword);
  auto profile = testing::profile("sshd", ConnectionKind::Ssh, "127.0.0.1", (*server)->port());
  profile.user = test_support::SshdServer::kUser;
  ASSERT_NO_FATAL_FAILURE(store({profile}));
  ASSERT_NO_FATAL_FAILURE(launch());

  // First contact: the unknown key fails the connect and the card offers to trust it.
  ASSERT_NO_FATAL_FAILURE(connect_trusting_the_key(profile));
  ASSERT_TRUE(wait_for_session("connected")) << ask("status").dump();
  const Rect live = live_surface();
  ASSERT_TRUE(eventually([&] { return terminal_text().find_first_not_of(" \n") != std::string::npos; }, 10s))
      << "no prompt";

  ASSERT_NO_FATAL_FAILURE(type_line("echo hello"));
  ASSERT_TRUE(terminal_shows_line("hello", 10s)) << terminal_text();

  // The same cells in the window's pixels as in a headless paint of that row. The screen may
  // still change (a prompt being redrawn), so the picture is compared once the text held still
  // around the capture.
  std::string compared;
  Difference difference{.pixels = 1};
  ASSERT_TRUE(eventually([&] {
    const std::string before = terminal_text();
    const auto shot = window().capture();
    if (!shot || terminal_text() != before) {
      return false;
    }
    const auto row = last_row_showing(before, "hello");
    if (!row) {
      return false;
    }
    const Rect cells = cells_of(live, *row, 5);
    const Picture expected = headless_terminal(live, shot->width, shot->height, *row, "hello");
    difference = compare(crop(*shot, cells), crop(expected, cells));
    compared = before;
    return difference.none();
  }, 5s)) << difference.describe() << "\nscreen:\n" << compared;

  // Ctrl+C typed as keys ends a running command: the next command runs long before it would
  // have ended by itself.
  ASSERT_NO_FATAL_FAILURE(type_line("sleep 30"));
  ASSERT_TRUE(eventually([&] { return terminal_text().find("sleep 30") != std::string::npos; }, 5s));
  ASSERT_TRUE(window().key("ctrl+c"));
  ASSERT_NO_FATAL_FAILURE(type_line("echo after"));
  EXPECT_TRUE(terminal_shows_line("after", 10s)) << terminal_text();
}

TEST_F(SessionWindow, VncDesktopShowsAPaintedRectangleInFitAndOneToOneAndClicksMoveThePointer) {
  constexpr std::uint16_t width = 320;
  constexpr std::uint16_t height = 240;
  ASSERT_NO_FATAL_FAILURE(connect_to_desktop(width, height));
  const Rect live = live_surface();

  // Painted while the session runs, so it reaches the window as an update.
  const Rect painted{40, 30, 120, 90};
  constexpr std::uint32_t red = 0xE01010;
  ASSERT_TRUE(desktop_->fill_rectangle(40, 30, 80, 60, red));

  struct Case {
    const char* name;
    bool scale_to_fit;
    varn_ui::scene::Point desktop_click;
  };
  const Case cases[] = {{"fit", true, {200, 150}}, {"1:1", false, {75, 210}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(scale_to_fit().has_value());
    if (*scale_to_fit() != c.scale_to_fit) {
      ASSERT_NO_FATAL_FAILURE(click_node("remote.session.scale"));
    }
    ASSERT_TRUE(eventually([&] { return scale_to_fit() == c.scale_to_fit; }, 5s));
    const Rect drawn = expected_picture_rect(live, width, height, c.scale_to_fit);
    const auto top_left = window_point(drawn, width, height, painted.x0, painted.y0);
    const auto bottom_right = window_point(drawn, width, height, painted.x1, painted.y1);
    // Inside by a few pixels (scaling blends the edges), and as far outside.
    const Rect inside{top_left.x + 3, top_left.y + 3, bottom_right.x - 3, bottom_right.y - 3};
    const Rect around{top_left.x - 3, top_left.y - 3, bottom_right.x + 3, bottom_right.y + 3};
    std::string seen;
    EXPECT_TRUE(eventually([&] {
      const auto shot = window().capture();
      if (!shot) {
        return false;
      }
      const auto at = [&](double x, double y) { return shot->at(int(std::floor(x)), int(std::floor(y))); };
      const Rgb colour = rgb_of(red);
      std::ostringstream out;
      bool matches = true;
      for (const auto& [x, y] : {std::pair{inside.x0, inside.y0}, {inside.x1, inside.y0}, {inside.x0, inside.y1},
                                 {inside.x1, inside.y1}, {inside.center().x, inside.center().y}}) {
        matches = matches && near(at(x, y), colour, 8);
        out << std::hex << at(x, y) << " ";
      }
      for (const auto& [x, y] : {std::pair{around.x0, around.y0}, {around.x1, around.y1},
                                 {around.x0, inside.center().y}, {around.x1, inside.center().y}}) {
        matches = matches && !near(at(x, y), colour, 64);
        out << std::hex << at(x, y) << " ";
      }
      seen = out.str();
      return matches;
    }, 10s)) << "corners, centre, then outside: " << seen;

    // A click inside the desktop moves the server's pointer to the mapped desktop pixel.
    const auto click = window_point(drawn, width, height, c.desktop_click.x, c.desktop_click.y);
    const int px = static_cast<int>(std::lround(click.x));
    const int py = static_cast<int>(std::lround(click.y));
    const int fx = static_cast<int>((px - drawn.x0) / drawn.width() * width);
    const int fy = static_cast<int>((py - drawn.y0) / drawn.height() * height);
    ASSERT_TRUE(window().click_at(px, py));
    std::string location;
    EXPECT_TRUE(desktop_pointer_reaches(fx, fy, location))
        << "expected " << fx << "," << fy << ", the server says " << location;
  }
}

// At 1:1 a desktop larger than the area is shown unscaled; the wheel and Shift+wheel pan to its
// far corner, and a click there lands on the very desktop pixel under the pointer.
TEST_F(SessionWindow, OneToOneShowsALargerDesktopUnscaledAndPansToItsFarCorner) {
  constexpr std::uint16_t width = 1800;
  constexpr std::uint16_t height = 1100;
  ASSERT_NO_FATAL_FAILURE(connect_to_desktop(width, height));
  const Rect live = live_surface();
  ASSERT_LT(live.width(), width);
  ASSERT_LT(live.height(), height);
  ASSERT_NO_FATAL_FAILURE(click_node("remote.session.scale"));
  ASSERT_TRUE(eventually([&] { return scale_to_fit() == false; }, 5s));

  const Rect painted{1700, 1000, 1760, 1060};  // out of view until the view moves
  constexpr std::uint32_t red = 0xE01010;
  ASSERT_TRUE(desktop_->fill_rectangle(1700, 1000, 60, 60, red));

  // Each wheel step moves 40; more steps than needed end at the far edge.
  ASSERT_TRUE(window().move_to(static_cast<int>(live.center().x), static_cast<int>(live.center().y)));
  ASSERT_TRUE(window().xdotool({"click", "--repeat", "40", "--delay", "10", "5"}));
  ASSERT_TRUE(window().xdotool({"keydown", "shift"}));
  ASSERT_TRUE(window().xdotool({"click", "--repeat", "40", "--delay", "10", "5"}));
  ASSERT_TRUE(window().xdotool({"keyup", "shift"}));

  const double left = live.x0 - (width - live.width());
  const double top = live.y0 - (height - live.height());
  const Rect inside{left + painted.x0 + 2, top + painted.y0 + 2, left + painted.x1 - 3, top + painted.y1 - 3};
  const Rect around{left + painted.x0 - 3, top + painted.y0 - 3, left + painted.x1 + 2, top + painted.y1 + 2};
  std::string seen;
  EXPECT_TRUE(eventually([&] {
    const auto shot = window().capture();
    if (!shot) {
      return false;
    }
    const auto at = [&](double x, double y) { return shot->at(int(std::floor(x)), int(std::floor(y))); };
    std::ostringstream out;
    bool matches = true;
    // Unscaled: the square's edges are where its pixels are, give or take nothing.
    for (const auto& [x, y] : {std::pair{inside.x0, inside.y0}, {inside.x1, inside.y1}, {inside.center().x, inside.center().y}}) {
      matches = matches && near(at(x, y), rgb_of(red), 8);
      out << std::hex << at(x, y) << " ";
    }
    for (const auto& [x, y] : {std::pair{around.x0, around.y0}, {around.x1, around.y1}}) {
      matches = matches && !near(at(x, y), rgb_of(red), 64);
      out << std::hex << at(x, y) << " ";
    }
    seen = out.str();
    return matches;
  }, 10s)) << "inside corners and centre, then outside: " << seen;

  const int px = static_cast<int>(left + 1731);
  const int py = static_cast<int>(top + 1029);
  ASSERT_TRUE(window().click_at(px, py));
  std::string location;
  EXPECT_TRUE(desktop_pointer_reaches(1731, 1029, location)) << "the server says " << location;
}

TEST_F(SessionWindow, AStalledVncServerLeavesTheWindowResponsiveAndDisconnectImmediate) {
  std::atomic<bool> release{false};
  rfb_test::ScriptedServer stalled([&](int fd) {
    rfb_test::serve_handshake(fd, 320, 240);
    // From here on the server neither writes nor reads until the test ends.
    rfb_test::wait_until([&] { return release.load(); }, 60s);
  });
  struct Release {
    std::atomic<bool>& flag;
    ~Release() { flag = true; }
  } release_at_end{release};
  const auto profile = testing::profile("stalled", ConnectionKind::Vnc, "127.0.0.1", stalled.port());
  ASSERT_NO_FATAL_FAILURE(store({profile}));
  ASSERT_NO_FATAL_FAILURE(launch());
  ASSERT_NO_FATAL_FAILURE(connect(profile));
  ASSERT_TRUE(wait_for_session("connected")) << ask("status").dump();

  // Frames keep coming: hovering the scale button lifts its fill.
  const auto scale = node("remote.session.scale");
  ASSERT_TRUE(scale);
  const auto button = bounds_of(*scale);
  ASSERT_TRUE(button);
  ASSERT_TRUE(window().move_to(static_cast<int>(button->center().x), static_cast<int>(button->y1) + 200));
  std::optional<Picture> resting;
  ASSERT_TRUE(eventually([&] {
    const auto shot = window().capture();
    const auto again = window().capture();
    if (shot && again && compare(crop(*shot, *button), crop(*again, *button)).none()) {
      resting = crop(*shot, *button);
    }
    return resting.has_value();
  }, 5s));
  ASSERT_TRUE(window().move_to(static_cast<int>(button->center().x), static_cast<int>(button->center().y)));
  EXPECT_TRUE(eventually([&] {
    const auto shot = window().capture();
    return shot && !compare(crop(*shot, *button), *resting).none();
  }, 5s)) << "the hovered button never changed";

  // Disconnect returns to the list at once although the server never answers.
  const auto disconnect = node("remote.session.disconnect");
  ASSERT_TRUE(disconnect && bounds_of(*disconnect));
  const auto centre = bounds_of(*disconnect)->center();
  ASSERT_TRUE(window().click_at(static_cast<int>(centre.x), static_cast<int>(centre.y)));
  EXPECT_TRUE(eventually([&] { return page() == "list" && session_state() == "none"; }, 1s)) << ask("status").dump();
}

}  // namespace
}  // namespace remote::app::window_testing
