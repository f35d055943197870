// The launcher end to end without a display: building the application from the launch
// specification, the document hook, --render and --dump-accessibility, and its errors.
#include "platform/ui/launch/run.hpp"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/ui/chrome/shell.hpp"
#include "tests/platform/ui/demo/demo_app.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_dir.hpp"

#include "platform/doc/document.hpp"

namespace varn_ui::launch {
namespace {

struct Observed {
  std::optional<std::string> scenario;
  std::vector<std::uint8_t> documents;  // first actor byte of each document handed over
  int registrations = 0;
  bool built_by_state = false;
};

class RecordingApp final : public app::App {
 public:
  explicit RecordingApp(Observed& observed) : observed_(observed) {}
  void on_document_changed(varn_doc::Document& document) override {
    observed_.documents.push_back(document.actor_id()[0]);
  }

 private:
  Observed& observed_;
};

class FakeStore final : public app::DocumentStore {
 public:
  varn_doc::Document& document() override { return document_; }
  bool take_change() override { return std::exchange(changed_, false); }

 private:
  varn_doc::Document document_{varn_doc::ActorId{42}};
  bool changed_ = true;
};

struct Rgb {
  int r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  return out << "rgb(" << c.r << "," << c.g << "," << c.b << ")";
}

// Within one step per channel: cairo's 8-bit rounding of a computed colour may differ by one.
::testing::AssertionResult near(const Rgb& actual, const Rgb& expected) {
  if (std::abs(actual.r - expected.r) <= 1 && std::abs(actual.g - expected.g) <= 1 &&
      std::abs(actual.b - expected.b) <= 1) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "rgb(" << actual.r << "," << actual.g << "," << actual.b << ") is not rgb(" << expected.r << ","
         << expected.g << "," << expected.b << ")";
}

Rgb to_rgb(scene::Color c) {
  return {static_cast<int>(std::lround(c.r * 255)), static_cast<int>(std::lround(c.g * 255)),
          static_cast<int>(std::lround(c.b * 255))};
}

class Png {
 public:
  explicit Png(const std::filesystem::path& path)
      : surface_(cairo_image_surface_create_from_png(path.c_str())) {}
  ~Png() { cairo_surface_destroy(surface_); }
  bool ok() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }
  int width() const { return cairo_image_surface_get_width(surface_); }
  int height() const { return cairo_image_surface_get_height(surface_); }
  Rgb at(int x, int y) const {
    const unsigned char* row = cairo_image_surface_get_data(surface_) +
                               static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface_);
    std::uint32_t word;
    std::memcpy(&word, row + x * 4, 4);
    return {static_cast<int>((word >> 16) & 0xff), static_cast<int>((word >> 8) & 0xff),
            static_cast<int>(word & 0xff)};
  }

 private:
  cairo_surface_t* surface_;
};

LaunchSpec demo_spec() {
  LaunchSpec spec;
  spec.app_id = "dev.varn.uidemo";
  spec.window_size = [] { return std::pair{1280, 800}; };
  spec.build = [] { return std::make_unique<demo::DemoApp>(); };
  return spec;
}

int run_with(LaunchSpec spec, std::vector<std::string> args) {
  std::vector<std::string_view> views(args.begin(), args.end());
  return run(std::move(spec), "ui-test", views);
}

TEST(LaunchRun, RenderWritesTheFrameAtTheRequestedScale) {
  test_support::TempDir dir;
  const auto colors = tokens::colors::Colors::dark();
  for (const int scale : {1, 2}) {
    const auto png = dir / ("demo-" + std::to_string(scale) + ".png");
    ASSERT_EQ(run_with(demo_spec(), {"--render", png.string(), "--scale", std::to_string(scale)}), 0);
    const Png image(png);
    ASSERT_TRUE(image.ok());
    ASSERT_EQ(image.width(), 1280 * scale);
    ASSERT_EQ(image.height(), 800 * scale);
    auto at = [&](int x, int y) { return image.at(x * scale, y * scale); };
    EXPECT_TRUE(near(at(640, 700), to_rgb(colors.background))) << scale;
    EXPECT_TRUE(near(at(30, 400), to_rgb(chrome::shell::panel_ground(colors)))) << scale;  // rail
    EXPECT_TRUE(near(at(63, 400), to_rgb(chrome::shell::chrome_hairline(colors)))) << scale;
    EXPECT_TRUE(near(at(96, 250), to_rgb(colors.accent))) << scale;  // the primary button
    EXPECT_EQ(at(868 + 32, 72 + 32), (Rgb{255, 0, 0})) << scale;     // the picture's quadrants
    EXPECT_EQ(at(868 + 96, 72 + 32), (Rgb{0, 255, 0})) << scale;
    EXPECT_EQ(at(868 + 32, 72 + 96), (Rgb{0, 0, 255})) << scale;
    EXPECT_EQ(at(868 + 96, 72 + 96), (Rgb{255, 255, 255})) << scale;
  }
}

TEST(LaunchRun, SizeOptionOverridesTheApplicationsWindowSize) {
  test_support::TempDir dir;
  const auto png = dir / "small.png";
  ASSERT_EQ(run_with(demo_spec(), {"--render", png.string(), "--size", "640x360"}), 0);
  const Png image(png);
  ASSERT_TRUE(image.ok());
  EXPECT_EQ(image.width(), 640);
  EXPECT_EQ(image.height(), 360);
}

TEST(LaunchRun, DumpAccessibilityWritesTheTreeOfThatFrame) {
  test_support::TempDir dir;
  const auto json_path = dir / "tree.json";
  ASSERT_EQ(run_with(demo_spec(), {"--dump-accessibility", json_path.string()}), 0);
  std::ifstream in(json_path);
  const auto tree = nlohmann::json::parse(in, nullptr, false);
  ASSERT_FALSE(tree.is_discarded());
  EXPECT_EQ(tree["role"], "window");
  EXPECT_EQ(tree["name"], "Widget demo");
  const auto& toggle = tree["children"][0]["children"][0];
  EXPECT_EQ(toggle["id"], "demo.rail.toggle");
  // Bounds come from the frame painted for the dump.
  EXPECT_EQ(toggle["bounds"], nlohmann::json({12.0, 12.0, 52.0, 52.0}));
}

TEST(LaunchRun, StateCallbackGetsTheScenarioAndTheDocumentArrivesAfterOpening) {
  test_support::TempDir dir;
  Observed observed;
  LaunchSpec spec;
  spec.app_id = "dev.varn.test";
  spec.state = [&](const LaunchContext& context) {
    observed.scenario = context.scenario;
    observed.built_by_state = true;
    return std::make_unique<RecordingApp>(observed);
  };
  spec.build = [] { return std::unique_ptr<app::App>(); };  // never used while state exists
  spec.register_actions = [&](app::App&) { ++observed.registrations; };
  std::string opened_for;
  spec.persistence =
      [&](std::string_view app_id) -> std::expected<std::unique_ptr<app::DocumentStore>, std::string> {
    opened_for = app_id;
    return std::make_unique<FakeStore>();
  };
  ASSERT_EQ(run_with(spec, {"--scenario", "form", "--render", (dir / "x.png").string()}), 0);
  EXPECT_TRUE(observed.built_by_state);
  EXPECT_EQ(observed.scenario, "form");
  EXPECT_EQ(observed.registrations, 1);
  EXPECT_EQ(opened_for, "dev.varn.test");
  EXPECT_EQ(observed.documents, (std::vector<std::uint8_t>{42}));

  // The switch that turns the store off keeps the hook unused.
  observed = {};
  spec.open_document = 0;
  opened_for.clear();
  ASSERT_EQ(run_with(spec, {"--render", (dir / "y.png").string()}), 0);
  EXPECT_EQ(opened_for, "");
  EXPECT_TRUE(observed.documents.empty());
  EXPECT_EQ(observed.scenario, std::nullopt);
}

TEST(LaunchRun, AStoreThatCannotOpenStopsTheLaunchBeforeAnythingIsWritten) {
  test_support::TempDir dir;
  LaunchSpec spec = demo_spec();
  spec.persistence = [](std::string_view) -> std::expected<std::unique_ptr<app::DocumentStore>, std::string> {
    return std::unexpected("database is locked");
  };
  EXPECT_EQ(run_with(spec, {"--render", (dir / "never.png").string()}), 1);
  EXPECT_FALSE(std::filesystem::exists(dir / "never.png"));
}

TEST(LaunchRun, UsageErrorsAndMissingApplications) {
  test_support::TempDir dir;
  EXPECT_EQ(run_with(demo_spec(), {"--bogus"}), 2);
  EXPECT_EQ(run_with(demo_spec(), {"--size", "huge"}), 2);
  EXPECT_EQ(run_with(demo_spec(), {"--help"}), 0);
  {
    test_support::ScopedEnv scale("VARN_UI_SCALE", "zero");
    EXPECT_EQ(run_with(demo_spec(), {"--render", (dir / "a.png").string()}), 2);
  }
  {
    test_support::ScopedEnv scale("VARN_UI_SCALE", "2");
    ASSERT_EQ(run_with(demo_spec(), {"--render", (dir / "b.png").string(), "--size", "100x50"}), 0);
    EXPECT_EQ(Png(dir / "b.png").width(), 200);
  }
  EXPECT_EQ(run_with(LaunchSpec{}, {"--render", (dir / "c.png").string()}), 1);
  EXPECT_EQ(run_with(demo_spec(), {"--render", (dir / "missing" / "d.png").string()}), 1);
}

// The demo program itself, through run_or_exit and its real command line.
class DemoProgram : public ::testing::Test {
 protected:
  std::string program() const {
    const char* binary = std::getenv("REMOTE_BINARY_DIR");
    return std::string(binary ? binary : ".") + "/tests/platform/ui/demo/ui-demo";
  }
  int run_program(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
    args.insert(args.begin(), program());
    auto status = test_support::run_command(args, env, std::chrono::seconds(30));
    EXPECT_TRUE(status) << status.error();
    return status.value_or(-1);
  }
};

TEST_F(DemoProgram, RendersWithoutADisplay) {
  test_support::TempDir dir;
  EXPECT_EQ(run_program({"--render", (dir / "p.png").string()}, {"DISPLAY=", "WAYLAND_DISPLAY="}), 0);
  const Png image(dir / "p.png");
  ASSERT_TRUE(image.ok());
  EXPECT_EQ(image.width(), 1280);
}

TEST_F(DemoProgram, ReportsUsageErrorsAndAMissingDisplay) {
  EXPECT_EQ(run_program({"--no-such-option"}), 2);
  EXPECT_EQ(run_program({"--help"}), 0);
  EXPECT_EQ(run_program({}, {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER="}), 1);
}

}  // namespace
}  // namespace varn_ui::launch
