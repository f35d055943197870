// A device session through the real window: the real launch with the loopback fabric behind a
// recorder (the recording-device-program), so the moving test pattern is seen in the window's
// pixels and the input a click or a key sends is read back from the recorder's file.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "platform/ui/fabric/loopback_fabric.hpp"
#include "platform/ui/fabric/test_pattern.hpp"
#include "remote/app/sample_set.hpp"
#include "tests/remote/app/app_fixture.hpp"
#include "tests/remote/app/session_program/recorded_input.hpp"
#include "tests/remote/app/window/session_window.hpp"
#include "tests/remote/ssh/session_helpers.hpp"

namespace remote::app::window_testing {
namespace {

using namespace std::chrono_literals;
using remote::ssh::testing::eventually;
using session_program::recorded_line;
namespace fabric = varn_ui::fabric;

// Colours survive the codec only approximately.
constexpr int kCodecTolerance = 24;

std::vector<std::string> recorded(const std::filesystem::path& log) {
  std::vector<std::string> lines;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// The recorded lines from `from` on, pointer moves left out.
std::vector<std::string> without_moves(const std::vector<std::string>& lines, std::size_t from) {
  std::vector<std::string> kept;
  for (std::size_t i = from; i < lines.size(); ++i) {
    if (!lines[i].starts_with("move ")) {
      kept.push_back(lines[i]);
    }
  }
  return kept;
}

Rgb pattern_colour(const std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t x, std::uint32_t y) {
  const std::size_t at = (std::size_t{y} * width + x) * 4;
  return {rgba[at], rgba[at + 1], rgba[at + 2]};
}

class DeviceWindow : public SessionWindowTest {
 protected:
  // The recording program with one loopback device, connected through the window; what the
  // device receives is written to log().
  void connect_to_recorded_device() {
    const DiscoveredDevice device = sample_devices()[0];
    const auto profile =
        testing::profile("studio", doc::ConnectionKind::Varn, device.endpoint_id, 0, doc::AuthMethod::DeviceIdentity);
    ASSERT_NO_FATAL_FAILURE(store({profile}));
    ASSERT_NO_FATAL_FAILURE(launch_program(RECORDING_DEVICE_PROGRAM, {"REMOTE_LOOPBACK_DEVICES=" + device.endpoint_id,
                                                                      "REMOTE_TEST_DEVICE_INPUT_LOG=" + log().string()}));
    ASSERT_NO_FATAL_FAILURE(connect(profile));
    ASSERT_TRUE(wait_for_session("connected")) << ask("status").dump();
  }
  std::filesystem::path log() const { return home() / "device-input.log"; }
};

TEST_F(DeviceWindow, TheMovingPatternIsShownAndClicksAndKeysReachTheFabric) {
  ASSERT_NO_FATAL_FAILURE(connect_to_recorded_device());
  const auto log = this->log();
  const Rect live = live_surface();

  // What a loopback device streams: its default size and pattern.
  const fabric::LoopbackDevice source;
  const fabric::TestPattern pattern(source.width, source.height);
  const double width = source.width;
  const double height = source.height;
  const Rect drawn = expected_picture_rect(live, width, height, true);
  const auto first_frame = pattern.render(0);

  // The eight bars above the square, and where the square is on the middle row of its band.
  const auto shows_pattern = [&](const Picture& shot, double& square_centre, std::string& seen) {
    std::ostringstream out;
    bool bars = true;
    for (std::uint32_t bar = 0; bar < 8; ++bar) {
      const std::uint32_t x = (2 * bar + 1) * source.width / 16;
      const std::uint32_t y = pattern.square_top() / 2;
      const auto at = window_point(drawn, width, height, x + 0.5, y + 0.5);
      const std::uint32_t pixel = shot.at(static_cast<int>(at.x), static_cast<int>(at.y));
      bars = bars && near(pixel, pattern_colour(first_frame, source.width, x, y), kCodecTolerance);
      out << "bar " << bar << " " << std::hex << pixel << std::dec << "; ";
    }
    const double row = window_point(drawn, width, height, 0, pattern.square_top() + pattern.square_side() / 2.0).y;
    double sum = 0;
    int count = 0;
    for (int x = static_cast<int>(std::ceil(drawn.x0)); x < static_cast<int>(drawn.x1); ++x) {
      if (near(shot.at(x, static_cast<int>(row)), Rgb{255, 128, 0}, kCodecTolerance)) {
        sum += x;
        ++count;
      }
    }
    // As wide as the square drawn at this scale, give or take its blended edges.
    const double side = pattern.square_side() * drawn.width() / width;
    out << "square pixels " << count << " of " << side;
    seen = out.str();
    square_centre = count > 0 ? sum / count : -1;
    return bars && std::abs(count - side) <= side / 10;
  };

  std::optional<Picture> first;
  double first_square = 0;
  std::string seen;
  ASSERT_TRUE(eventually([&] {
    auto shot = window().capture();
    if (shot && shows_pattern(*shot, first_square, seen)) {
      first = std::move(*shot);
    }
    return first.has_value();
  }, 10s)) << seen;
  double later_square = first_square;
  EXPECT_TRUE(eventually([&] {
    const auto shot = window().capture();
    if (!shot || !shows_pattern(*shot, later_square, seen)) {
      return false;
    }
    return later_square != first_square && !compare(crop(*first, drawn), crop(*shot, drawn)).none();
  }, 5s)) << "the square stayed at " << first_square << "; " << seen;

  // A left click inside the picture: activate, then the button down and up, at the mapped
  // position.
  const auto point = window_point(drawn, width, height, width * 0.3, height * 0.7);
  const int px = static_cast<int>(std::lround(point.x));
  const int py = static_cast<int>(std::lround(point.y));
  const std::size_t before_click = recorded(log).size();
  ASSERT_TRUE(window().click_at(px, py));
  const std::string released = recorded_line(fabric::ButtonInput{false, 0x110});
  std::vector<std::string> lines;
  ASSERT_TRUE(eventually([&] {
    lines = recorded(log);
    return std::ranges::find(lines.begin() + static_cast<std::ptrdiff_t>(before_click), lines.end(), released) !=
           lines.end();
  }, 5s)) << "recorded: " << ::testing::PrintToString(lines);
  EXPECT_EQ(without_moves(lines, before_click),
            (std::vector<std::string>{recorded_line(fabric::Activate{}), recorded_line(fabric::ButtonInput{true, 0x110}),
                                      released}));
  const auto activate = std::ranges::find(lines.begin() + static_cast<std::ptrdiff_t>(before_click), lines.end(),
                                          recorded_line(fabric::Activate{}));
  ASSERT_NE(activate, lines.begin() + static_cast<std::ptrdiff_t>(before_click)) << "no move before the press";
  double x = 0;
  double y = 0;
  ASSERT_EQ(std::sscanf(std::prev(activate)->c_str(), "move %lf %lf", &x, &y), 2) << *std::prev(activate);
  EXPECT_NEAR(x, (px - drawn.x0) / drawn.width() * width, 1e-6);
  EXPECT_NEAR(y, (py - drawn.y0) / drawn.height() * height, 1e-6);

  // Keys go by their Linux code; a key outside the device table is dropped.
  const std::size_t before_keys = recorded(log).size();
  ASSERT_TRUE(window().key("F1"));
  ASSERT_TRUE(window().key("a"));
  const std::string a_up = recorded_line(fabric::KeyInput{false, 30, 0});
  ASSERT_TRUE(eventually([&] {
    lines = recorded(log);
    return std::ranges::find(lines.begin() + static_cast<std::ptrdiff_t>(before_keys), lines.end(), a_up) != lines.end();
  }, 5s)) << "recorded: " << ::testing::PrintToString(lines);
  EXPECT_EQ(without_moves(lines, before_keys),
            (std::vector<std::string>{recorded_line(fabric::KeyInput{true, 30, 0}), a_up}));
}

// Ctrl+W reaches the device like any key; Ctrl+Alt+Shift+W never does and disconnects.
TEST_F(DeviceWindow, CtrlWReachesTheDeviceAndTheLocalChordDisconnects) {
  ASSERT_NO_FATAL_FAILURE(connect_to_recorded_device());
  const auto log = this->log();
  constexpr std::uint32_t kKeyW = 17;
  const std::string w_down = recorded_line(fabric::KeyInput{true, kKeyW, 0});
  const std::string w_up = recorded_line(fabric::KeyInput{false, kKeyW, 0});

  ASSERT_TRUE(window().key("ctrl+w"));
  std::vector<std::string> lines;
  ASSERT_TRUE(eventually([&] {
    lines = recorded(log);
    return std::ranges::find(lines, w_up) != lines.end();
  }, 5s)) << "recorded: " << ::testing::PrintToString(lines);
  EXPECT_NE(std::ranges::find(lines, w_down), lines.end());
  EXPECT_EQ(session_state(), "connected") << "Ctrl+W belongs to the device";

  const std::size_t before_chord = recorded(log).size();
  ASSERT_TRUE(window().key("ctrl+alt+shift+w"));
  EXPECT_TRUE(eventually([&] { return page() == "list"; }, 5s)) << page();
  EXPECT_EQ(session_state(), "none");
  lines = recorded(log);
  for (std::size_t i = before_chord; i < lines.size(); ++i) {
    EXPECT_NE(lines[i], w_down) << "the chord's W reached the device";
    EXPECT_NE(lines[i], w_up) << "the chord's W reached the device";
  }
}

}  // namespace
}  // namespace remote::app::window_testing
