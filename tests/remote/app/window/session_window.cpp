/*
 * Runs one test's program under its own X server and turns polled answers from its control socket
 * into clicks, waits and measurements. The order is fixed: SetUp starts the display, store()
 * writes the profiles, a launch starts the program and connects the control client, and only then
 * can ask() answer. State and node lookups go through ask(), and click positions come from the
 * bounds of a freshly fetched tree. Free functions supply the geometry, colours and headless
 * pixels that screenshots are compared with. Fatal assertions leave only the helper they are in,
 * so callers wrap helpers in ASSERT_NO_FATAL_FAILURE.
 */
#include "tests/remote/app/window/session_window.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/doc/store.hpp"
#include "platform/ui/raster/rasterizer.hpp"
#include "platform/ui/text_render/text_renderer.hpp"
#include "platform/ui/tokens/colors.hpp"
#include "remote/app/pages/session/terminal_view.hpp"
#include "remote/doc/connection_document.hpp"
#include "tests/remote/ssh/session_helpers.hpp"
#include "tests/support/access_tree.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/leftover_children.hpp"

namespace remote::app::window_testing {
namespace {

using namespace std::chrono_literals;
using remote::ssh::testing::eventually;

}  // namespace

// Empty when the node has no four-element "bounds" array, which the waiting helpers take as not
// painted yet. The elements are the left, top, right and bottom edges, not a size.
std::optional<Rect> bounds_of(const nlohmann::json& node) {
  const auto bounds = node.find("bounds");
  if (bounds == node.end() || !bounds->is_array() || bounds->size() != 4) {
    return std::nullopt;
  }
  return Rect{(*bounds)[0].get<double>(), (*bounds)[1].get<double>(), (*bounds)[2].get<double>(),
              (*bounds)[3].get<double>()};
}

// Rounds outward so partly covered pixels are kept: x from 10.4 to 12.2 gives columns 10, 11 and
// 12.
Picture crop(const Picture& picture, const Rect& area) {
  const int x0 = std::clamp(static_cast<int>(std::floor(area.x0)), 0, picture.width);
  const int y0 = std::clamp(static_cast<int>(std::floor(area.y0)), 0, picture.height);
  // The lower limit is x0, not 0, so an area wholly outside the picture gives an empty part
  // instead of a negative width.
  const int x1 = std::clamp(static_cast<int>(std::ceil(area.x1)), x0, picture.width);
  const int y1 = std::clamp(static_cast<int>(std::ceil(area.y1)), y0, picture.height);
  Picture part{x1 - x0, y1 - y0, {}};
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      part.rgb.push_back(picture.at(x, y));
    }
  }
  return part;
}

Rgb rgb_of(std::uint32_t pixel) {
  return {static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF), static_cast<int>(pixel & 0xFF)};
}

// Packs the channels as 0xRRGGBB for the overload that takes two words. Each must be within
// 0..255, or it would spill into its neighbour.
bool near(std::uint32_t pixel, Rgb colour, int tolerance) {
  const auto word = static_cast<std::uint32_t>(colour.r << 16 | colour.g << 8 | colour.b);
  return near(pixel, word, tolerance);
}

// For a 320x240 picture in a 1000x600 area, fit takes min(3.125, 2.5) = 2.5 and draws 800x600, 100
// in from the left. At 1:1 the margins are 340 and 180. Fit divides by the picture's size, so
// neither side may be zero.
Rect expected_picture_rect(const Rect& live, double width, double height, bool scale_to_fit) {
  double drawn_width = width;
  double drawn_height = height;
  if (scale_to_fit) {
    const double scale = std::min(live.width() / width, live.height() / height);
    drawn_width = width * scale;
    drawn_height = height * scale;
  }
  // At 1:1 an axis longer than the area starts at its edge (not panned yet).
  const double left = live.x0 + std::max(live.width() - drawn_width, 0.0) / 2;
  const double top = live.y0 + std::max(live.height() - drawn_height, 0.0) / 2;
  return Rect{left, top, left + drawn_width, top + drawn_height};
}

// Proportional and unclipped: with a 320 wide picture drawn 800 wide from x = 100, picture x 40
// lands at 100 + 40 / 320 * 800 = 200.
varn_ui::scene::Point window_point(const Rect& drawn, double picture_width, double picture_height, double x, double y) {
  return {drawn.x0 + x / picture_width * drawn.width(), drawn.y0 + y / picture_height * drawn.height()};
}

void SessionWindowTest::SetUp() {
  auto server = test_support::XvfbServer::start();
  ASSERT_TRUE(server) << server.error();
  xvfb_.emplace(std::move(*server));
}

// Also runs when SetUp failed, so any of the members may be empty. The program's errors are read
// while window_ still exists, and the window goes before the X server it holds a reference to.
void SessionWindowTest::TearDown() {
  if (window_ && HasFailure()) {
    std::printf("the program wrote:\n%s\n", window_->errors().c_str());
  }
  control_.reset();
  window_.reset();
  xvfb_.reset();
  test_support::expect_no_children_left(5s);
}

void SessionWindowTest::store(const std::vector<doc::ConnectionProfile>& profiles) {
  auto opened = varn_doc::open_document(home_ / "document.sqlite3");
  ASSERT_TRUE(opened) << opened.error();
  for (const auto& profile : profiles) {
    const auto written = doc::upsert_connection(opened->document, profile);
    ASSERT_TRUE(written) << written.error();
  }
}

void SessionWindowTest::launch() { launch_program({}); }

// window_ is filled before start() is checked, so TearDown can still print what a program that
// failed to start wrote.
void SessionWindowTest::launch_program(const std::filesystem::path& program, std::vector<std::string> extra_env) {
  window_.emplace(*xvfb_, home_);
  const auto started = window_->start({.program = program, .environment = std::move(extra_env)});
  ASSERT_TRUE(started) << started.error();
  ASSERT_NO_FATAL_FAILURE(connect_control());
}

void SessionWindowTest::connect_control() {
  std::string error;
  // A failed attempt is retried for up to 10 s, and the last error is kept for the message.
  ASSERT_TRUE(eventually([&] {
    auto client = remote::control::ControlClient::connect(home_ / "control.sock");
    if (client) {
      control_.emplace(std::move(*client));
    } else {
      error = client.error();
    }
    return control_.has_value();
  }, 10s)) << error;
}

// Failures are recorded without ending the test, and callers must cope with null. Inside a polling
// helper one failed request fails the test even if a later poll succeeds.
nlohmann::json SessionWindowTest::ask(const std::string& request) {
  if (!control_) {
    ADD_FAILURE() << "no program runs";
    return nullptr;
  }
  const auto answer = control_->ask({{"request", request}}, 10s);
  if (!answer) {
    ADD_FAILURE() << request << ": " << answer.error();
    return nullptr;
  }
  if (!answer->value("ok", false)) {
    ADD_FAILURE() << request << " refused: " << answer->dump();
    return nullptr;
  }
  return (*answer)["result"];
}

// "none" also stands for a failed request; the failure ask() recorded tells the two apart.
std::string SessionWindowTest::session_state() {
  const auto status = ask("status");
  if (!status.is_object() || !status["session"].is_object()) {
    return "none";
  }
  return status["session"].value("state", "none");
}

std::string SessionWindowTest::page() {
  const auto status = ask("status");
  return status.is_object() ? status.value("page", "") : "";
}

std::optional<nlohmann::json> SessionWindowTest::node(std::string_view key) {
  const auto tree = ask("tree");
  const auto* found = test_support::find_node(tree, [&](const nlohmann::json& node) {
    return test_support::text_of(node, "id") == key || test_support::text_of(node, "key_string") == key;
  });
  // Returned as a copy, because the match points into the local tree.
  if (found != nullptr) {
    return *found;
  }
  return std::nullopt;
}

void SessionWindowTest::click_node(std::string_view key) {
  std::optional<Rect> bounds;
  ASSERT_TRUE(eventually([&] {
    const auto found = node(key);
    bounds = found ? bounds_of(*found) : std::nullopt;
    return bounds.has_value();
  }, 15s)) << "no painted control " << key << "; the tree is " << ask("tree").dump();
  const auto centre = bounds->center();
  const auto clicked = window_->click_at(static_cast<int>(std::lround(centre.x)), static_cast<int>(std::lround(centre.y)));
  ASSERT_TRUE(clicked) << clicked.error();
}

// Waits for exactly this state: a session that goes to "failed" while "connected" is awaited uses
// up the whole deadline.
bool SessionWindowTest::wait_for_session(std::string_view state, std::chrono::milliseconds deadline) {
  return eventually([&] { return session_state() == state; }, deadline);
}

// Returns after the confirming click, without waiting for the session. The row is found by the
// profile's id, so this must be the profile that was stored.
void SessionWindowTest::connect(const doc::ConnectionProfile& profile) {
  ASSERT_NO_FATAL_FAILURE(click_node("remote.connection:" + profile.id.to_string() + ":connect"));
  ASSERT_NO_FATAL_FAILURE(click_node("remote.confirmation.confirm"));
}

// Painted in the dark colours at scale 1, so one logical pixel is one picture pixel and the same
// rectangle crops this and a capture taken at that scale.
Picture headless_terminal_picture(const Rect& live, int width, int height, const vt::TerminalScreen& screen) {
  static const varn_ui::text_render::TextRenderer renderer;
  varn_ui::scene::Scene scene;
  const auto colors = varn_ui::tokens::colors::Colors::dark();
  const PaintContext context{scene, renderer, colors, 1.0, Rect{0, 0, double(width), double(height)}, live};
  pages::session::paint_terminal(context, live, screen);
  auto frame = varn_ui::raster::Frame::create(width, height);
  EXPECT_TRUE(frame);
  varn_ui::raster::Rasterizer(renderer).render(scene, *frame, 1.0);
  return picture_of(*frame);
}

// Overlapping matches count: "aba" occurs twice in "ababa". A file that can't be opened gives 0,
// just like one without the needle.
std::size_t occurrences_in_file(const std::filesystem::path& path, std::string_view needle) {
  std::ifstream in(path, std::ios::binary);
  std::size_t found = 0;
  std::string carried;
  std::string block(1 << 20, '\0');
  // A short last read ends the loop only after its bytes were searched. An empty needle is kept
  // out because it would match at every position.
  while (in && !needle.empty()) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    const std::string window = carried + block.substr(0, static_cast<std::size_t>(in.gcount()));
    for (std::size_t at = window.find(needle); at != std::string::npos; at = window.find(needle, at + 1)) {
      ++found;
    }
    // The last needle-length-1 bytes go on with the next block: a match across the seam is counted
    // once, a match inside them was already counted.
    carried = window.size() >= needle.size() ? window.substr(window.size() - needle.size() + 1) : window;
  }
  return found;
}

std::filesystem::path SessionWindowTest::dump_core() {
  const auto pid = window_ ? window_->pid() : std::nullopt;
  if (!pid) {
    ADD_FAILURE() << "no program runs";
    return {};
  }
  const std::filesystem::path prefix = home_ / "remote-core";
  const auto dumped = test_support::run_program({"gcore", "-o", prefix.string(), std::to_string(*pid)});
  // gcore appends the process id to the prefix, as in remote-core.4242.
  const std::filesystem::path core = prefix.string() + "." + std::to_string(*pid);
  if (!dumped || !std::filesystem::exists(core)) {
    ADD_FAILURE() << "gcore: " << (dumped ? *dumped : dumped.error());
    return {};
  }
  return core;
}

// A missing node and a different name are both retried; the name must match exactly.
bool SessionWindowTest::wait_for_node_named(std::string_view key, std::string_view name,
                                            std::chrono::milliseconds deadline) {
  return eventually([&] {
    const auto found = node(key);
    return found && test_support::text_of(*found, "name") == name;
  }, deadline);
}

// Needs a key that isn't trusted yet: with a known one the session would not stop at "failed" and
// the first wait would time out. The caller still has to wait for "connected" afterwards.
void SessionWindowTest::connect_trusting_the_key(const doc::ConnectionProfile& profile) {
  ASSERT_NO_FATAL_FAILURE(connect(profile));
  ASSERT_TRUE(wait_for_session("failed")) << ask("status").dump();
  ASSERT_NO_FATAL_FAILURE(click_node("remote.connection:" + profile.id.to_string() + ":trust-key"));
  ASSERT_NO_FATAL_FAILURE(click_node("remote.confirmation.confirm"));
}

// On timeout the test is marked failed but goes on with an empty rectangle. The bounds are a
// snapshot, so fetch them again after a resize.
Rect SessionWindowTest::live_surface() {
  std::optional<Rect> bounds;
  EXPECT_TRUE(eventually([&] {
    const auto surface = node("remote.session.surface");
    bounds = surface ? bounds_of(*surface) : std::nullopt;
    return bounds.has_value();
  }, 15s)) << "no live surface; status " << ask("status").dump();
  return bounds.value_or(Rect{});
}

}  // namespace remote::app::window_testing
