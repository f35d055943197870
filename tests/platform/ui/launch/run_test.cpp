// The launcher end to end without a display: building the application from the launch
// specification, the action registry, the document hook, outside callers, --render and
// --dump-accessibility, its errors, and leaving the process through run_or_exit.
#include "platform/ui/launch/run.hpp"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/ui/action_host/action_host.hpp"
#include "platform/ui/chrome/shell.hpp"
#include "tests/platform/ui/demo/demo_app.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/xvfb/xvfb_server.hpp"

#include "platform/doc/document.hpp"

namespace varn_ui::launch {
namespace {

// Results live in the test's own frame because the application is handed to the launcher in a
// unique_ptr and cannot be asked once run has returned.
struct Observed {
  std::optional<std::string> scenario;
  std::vector<std::uint8_t> documents;  // first actor byte of each document handed over
  int registrations = 0;
  bool built_by_state = false;
};

// Holds a reference to the test's Observed, which therefore has to outlive the application.
class RecordingApp final : public app::App {
 public:
  explicit RecordingApp(Observed& observed) : observed_(observed) {}
  void on_document_changed(varn_doc::Document& document) override {
    observed_.documents.push_back(document.actor_id()[0]);
  }

 private:
  Observed& observed_;
};

// An in-memory store that starts out changed, so the first take_change reports the document and
// later calls do not. Actor byte 42 marks the document as coming from here.
class FakeStore final : public app::DocumentStore {
 public:
  varn_doc::Document& document() override { return document_; }
  bool take_change() override { return std::exchange(changed_, false); }

 private:
  varn_doc::Document document_{varn_doc::ActorId{42}};
  bool changed_ = true;
};

// Equality is exact on all three channels; near is the tolerant comparison for colours that were
// computed.
struct Rgb {
  int r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Found by googletest through the namespace of Rgb, so a failed EXPECT_EQ prints channel values
// instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  return out << "rgb(" << c.r << "," << c.g << "," << c.b << ")";
}

// Within one step per channel: cairo's 8-bit rounding of a computed colour may differ by one.
::testing::AssertionResult near(const Rgb& actual, const Rgb& expected) {
  // With an expected channel of 128, the values 127, 128 and 129 pass and 130 fails. Each channel
  // is judged by itself, so all three may be off by one together.
  if (std::abs(actual.r - expected.r) <= 1 && std::abs(actual.g - expected.g) <= 1 &&
      std::abs(actual.b - expected.b) <= 1) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "rgb(" << actual.r << "," << actual.g << "," << actual.b << ") is not rgb(" << expected.r << ","
         << expected.g << "," << expected.b << ")";
}

// Scales channels from the 0 to 1 range to 0 to 255 and rounds to the nearest step: 0.5 gives
// 127.5 and becomes 128, where a plain cast would give 127.
Rgb to_rgb(scene::Color c) {
  return {static_cast<int>(std::lround(c.r * 255)), static_cast<int>(std::lround(c.g * 255)),
          static_cast<int>(std::lround(c.b * 255))};
}

// Loads a PNG into a cairo surface and owns it. A failed load still yields a surface object that
// carries an error status, so the destructor can release it either way; check ok() before reading
// pixels.
class Png {
 public:
  explicit Png(const std::filesystem::path& path)
      : surface_(cairo_image_surface_create_from_png(path.c_str())) {}
  ~Png() { cairo_surface_destroy(surface_); }
  bool ok() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }
  int width() const { return cairo_image_surface_get_width(surface_); }
  int height() const { return cairo_image_surface_get_height(surface_); }
  // Rows are found through the stride, which may be larger than four bytes times the width. A
  // pixel is one 32-bit word in native byte order with red in bits 16 to 23, so 0xffff0000 gives
  // (255, 0, 0). memcpy reads it without alignment or aliasing trouble. The coordinates are image
  // pixels and must lie inside the surface.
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

// The smallest launch description these tests need: no persistence hook, no state callback and no
// action registration. Tests change their own copy, so one test's settings do not reach another.
LaunchSpec demo_spec() {
  LaunchSpec spec;
  spec.app_id = "dev.varn.uidemo";
  spec.window_size = [] { return std::pair{1280, 800}; };
  spec.build = [] { return std::make_unique<demo::DemoApp>(); };
  return spec;
}

// The views point into args, which is a by-value parameter and so stays alive until run returns.
// The spec is also taken by value, which lets a test launch the same spec twice.
int run_with(LaunchSpec spec, std::vector<std::string> args) {
  std::vector<std::string_view> views(args.begin(), args.end());
  return run(std::move(spec), "ui-test", views);
}

TEST(LaunchRun, RenderWritesTheFrameAtTheRequestedScale) {
  test_support::TempDir dir;
  const auto colors = tokens::colors::Colors::dark();
  // Rendering the same frame at both scales shows that the layout keeps its size in units while
  // the pixel count grows: 1280x800 becomes 2560x1600 at scale 2.
  for (const int scale : {1, 2}) {
    const auto png = dir / ("demo-" + std::to_string(scale) + ".png");
    ASSERT_EQ(run_with(demo_spec(), {"--render", png.string(), "--scale", std::to_string(scale)}), 0);
    const Png image(png);
    ASSERT_TRUE(image.ok());
    ASSERT_EQ(image.width(), 1280 * scale);
    ASSERT_EQ(image.height(), 800 * scale);
    // Takes positions in layout units, so one set of coordinates serves both scales; (640, 700)
    // reads pixel (1280, 1400) at scale 2.
    auto at = [&](int x, int y) { return image.at(x * scale, y * scale); };
    EXPECT_TRUE(near(at(640, 700), to_rgb(colors.background))) << scale;
    EXPECT_TRUE(near(at(30, 400), to_rgb(chrome::shell::panel_ground(colors)))) << scale;  // rail
    EXPECT_TRUE(near(at(63, 400), to_rgb(chrome::shell::chrome_hairline(colors)))) << scale;
    EXPECT_TRUE(near(at(96, 250), to_rgb(colors.accent))) << scale;  // the primary button
    // Offsets 32 and 96 from the corner at (868, 72) land in four different quadrants, well away
    // from their shared edges. The picture's pure colours are compared exactly, unlike the theme
    // colours above.
    EXPECT_EQ(at(868 + 32, 72 + 32), (Rgb{255, 0, 0})) << scale;     // the picture's quadrants
    EXPECT_EQ(at(868 + 96, 72 + 32), (Rgb{0, 255, 0})) << scale;
    EXPECT_EQ(at(868 + 32, 72 + 96), (Rgb{0, 0, 255})) << scale;
    EXPECT_EQ(at(868 + 96, 72 + 96), (Rgb{255, 255, 255})) << scale;
  }
}

TEST(LaunchRun, SizeOptionOverridesTheApplicationsWindowSize) {
  test_support::TempDir dir;
  const auto png = dir / "small.png";
  // 640x360 differs from the demo's 1280x800 in both directions, so neither side can match by
  // accident.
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
  // The last argument turns exceptions off: broken or empty JSON comes back as a discarded value,
  // which the next line turns into a normal test failure.
  const auto tree = nlohmann::json::parse(in, nullptr, false);
  ASSERT_FALSE(tree.is_discarded());
  EXPECT_EQ(tree["role"], "window");
  EXPECT_EQ(tree["name"], "Widget demo");
  // The toggle is the first child of the window's first child, so adding a node before either of
  // them in the demo moves this path.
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
  // The state callback receives the launch context, while build takes no arguments, so this is the
  // way a scenario name reaches the application.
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
    // Copied into a std::string because the view belongs to the caller and is compared after run
    // has returned.
    opened_for = app_id;
    return std::make_unique<FakeStore>();
  };
  ASSERT_EQ(run_with(spec, {"--scenario", "form", "--render", (dir / "x.png").string()}), 0);
  EXPECT_TRUE(observed.built_by_state);
  EXPECT_EQ(observed.scenario, "form");
  EXPECT_EQ(observed.registrations, 1);
  EXPECT_EQ(opened_for, "dev.varn.test");
  // A single 42 means FakeStore's document was handed over exactly once, although the launch also
  // went on to paint a frame.
  EXPECT_EQ(observed.documents, (std::vector<std::uint8_t>{42}));

  // The switch that turns the store off keeps the hook unused.
  observed = {};
  // The persistence callback is still set from the first launch, so the checks below show that
  // this switch alone keeps it from being called. With no --scenario on this command line, the
  // scenario is nullopt, which is distinct from an empty name.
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
  // The hook reports failure as a value. The launch has to turn it into exit code 1 and leave the
  // output path untouched, since a frame drawn without the document would look like a success.
  spec.persistence = [](std::string_view) -> std::expected<std::unique_ptr<app::DocumentStore>, std::string> {
    return std::unexpected("database is locked");
  };
  EXPECT_EQ(run_with(spec, {"--render", (dir / "never.png").string()}), 1);
  EXPECT_FALSE(std::filesystem::exists(dir / "never.png"));
}

// Separates the exit codes: 2 for a mistake in the options or in the scale variable, 1 for a
// launch that was asked for correctly but could not be carried out, 0 for help and for a finished
// render.
TEST(LaunchRun, UsageErrorsAndMissingApplications) {
  test_support::TempDir dir;
  EXPECT_EQ(run_with(demo_spec(), {"--bogus"}), 2);
  EXPECT_EQ(run_with(demo_spec(), {"--size", "huge"}), 2);
  EXPECT_EQ(run_with(demo_spec(), {"--help"}), 0);
  {
    // The braces limit each ScopedEnv to its own launch, so the bad scale does not affect the
    // cases that follow.
    test_support::ScopedEnv scale("VARN_UI_SCALE", "zero");
    EXPECT_EQ(run_with(demo_spec(), {"--render", (dir / "a.png").string()}), 2);
  }
  {
    test_support::ScopedEnv scale("VARN_UI_SCALE", "2");
    // The environment supplies the scale when the command line gives none: 100 units wide at scale
    // 2 makes a 200 pixel image.
    ASSERT_EQ(run_with(demo_spec(), {"--render", (dir / "b.png").string(), "--size", "100x50"}), 0);
    EXPECT_EQ(Png(dir / "b.png").width(), 200);
  }
  // A default LaunchSpec has neither state nor build set, so there is no application to draw.
  EXPECT_EQ(run_with(LaunchSpec{}, {"--render", (dir / "c.png").string()}), 1);
  // The directory "missing" does not exist, so the application builds but its image cannot be
  // written.
  EXPECT_EQ(run_with(demo_spec(), {"--render", (dir / "missing" / "d.png").string()}), 1);
}

// An application whose action host dispatches through the launcher's registry while the frame
// is painted, and which looks at the registry once more when it is dropped: a registry that
// went first would be a use after free (the address sanitizer build reports it).
struct RegistryObserved {
  bool registry_at_registration = false;
  std::optional<std::string> dispatch_error;
  bool dispatched = false;
  bool registry_alive_at_drop = false;
};

class DispatchingApp final : public app::App {
 public:
  explicit DispatchingApp(RegistryObserved& observed) : observed_(observed) {}
  // Looks up "note" as well as testing the pointer, because the lookup reads the registry's
  // contents and so touches memory that has to be alive still. The result goes into the test's
  // struct, which outlives this object.
  ~DispatchingApp() override {
    observed_.registry_alive_at_drop = action_registry() != nullptr && action_registry()->handles_typed("note");
  }
  // Keeps a pointer to the store's document for paint, so the store has to outlive the painting.
  void on_document_changed(varn_doc::Document& document) override { document_ = &document; }
  void paint(scene::Scene&, const text_render::TextRenderer&, const tokens::colors::Colors&,
             const app::Theme&) override {
    // A frame painted before the document arrived has nothing to dispatch against and leaves
    // dispatched false.
    if (document_ == nullptr) {
      return;
    }
    host_.set_registry(action_registry_mut());
    // Sends the text "painted" under the name "note": the registered decode turns the payload into
    // a string and apply puts it into the document. An error is kept as text, so the test can
    // print why the dispatch failed.
    auto dispatched = host_.dispatch_encoded(*document_, "note", std::string("painted"), std::nullopt);
    observed_.dispatched = dispatched.has_value();
    if (!dispatched) {
      observed_.dispatch_error = dispatched.error().display();
    }
  }

 private:
  RegistryObserved& observed_;
  varn_doc::Document* document_ = nullptr;
  action_host::ActionHost host_;
};

TEST(LaunchRun, TheRegistryIsAttachedBeforeRegistrationAndOutlivesTheApplication) {
  test_support::TempDir dir;
  RegistryObserved observed;
  LaunchSpec spec;
  spec.app_id = "dev.varn.test";
  spec.build = [&] { return std::make_unique<DispatchingApp>(observed); };
  spec.register_actions = [&](app::App& app) {
    // Records the result before the early return, so a missing registry shows up as a failed
    // expectation after the run and not as a null dereference here.
    observed.registry_at_registration = app.action_registry_mut() != nullptr;
    if (app.action_registry_mut() == nullptr) {
      return;
    }
    // Registration pairs a decoder with the change it leads to. The name has to be the same "note"
    // that DispatchingApp dispatches and looks up in its destructor.
    EXPECT_TRUE(app.action_registry_mut()->register_typed<std::string>(
        "note", {.decode = [](std::string_view payload) -> std::expected<std::string, std::string> {
                   return std::string(payload);
                 },
                 .apply = [](varn_doc::Document& document, const std::string& text) {
                   return document.put(varn_doc::ObjId::root(), "note", text);
                 }}));
  };
  spec.persistence = [](std::string_view) -> std::expected<std::unique_ptr<app::DocumentStore>, std::string> {
    return std::make_unique<FakeStore>();
  };
  ASSERT_EQ(run_with(spec, {"--render", (dir / "x.png").string()}), 0);
  EXPECT_TRUE(observed.registry_at_registration);
  EXPECT_TRUE(observed.dispatched) << observed.dispatch_error.value_or("");
  // Set by the application's destructor, so it can be true only if the application was dropped
  // before run returned, with the registry still in place.
  EXPECT_TRUE(observed.registry_alive_at_drop);
}

// An application that is its own outside caller: as soon as it gets the queues it asks for a
// view operation, a background operation and a semantic control.
struct CallerObserved {
  // Each field stays empty until its callback has run, so "not answered" can be told apart from an
  // answer of false or an error object.
  std::optional<nlohmann::json> shown;
  std::optional<nlohmann::json> worked;
  std::optional<bool> controlled;
};

// Offers one resource, "w", with a view action and a background action, and queues a request for
// each plus one for its button. The two operations end differently: one completes at once, the
// other is started and left unfinished.
class CallerApp final : public app::App {
 public:
  explicit CallerApp(CallerObserved& observed) : observed_(observed) {}
  std::vector<varn_actions::resource::Resource> action_resources(const varn_doc::Document&) override {
    using varn_actions::resource::ActionSpec;
    using varn_actions::resource::OperationKind;
    varn_actions::resource::Resource resource{"w", "window", "Window", {}, {}};
    // The payloads "view" and "background" are what the resolver registered in the test maps back
    // to operation kinds, so the payload and the declared kind have to agree.
    return {std::move(resource)
                .with_action(ActionSpec::operation("show", "Show", {"t.op", "view"}, OperationKind::View))
                .with_action(ActionSpec::operation("work", "Work", {"t.op", "background"}, OperationKind::Background))};
  }
  // Completes on the spot and sets shown_, which renames the root of the accessibility tree. The
  // dumped file thus tells whether the operation ran before the frame.
  app::RunResult run_operation(app::RequestedKind, std::string_view, std::string_view) override {
    shown_ = true;
    return app::operation::Done{};
  }
  // Accepts the work but keeps no ticket and reports no result, which leaves the request open
  // until the launcher ends the run.
  app::StartResult start_operation(const app::Ticket&, app::RequestedKind, std::string_view,
                                   std::string_view) override {
    return app::operation::Started{};
  }
  a11y::AccessNode accessibility_tree() const override {
    a11y::AccessNode root = a11y::AccessNode::keyed(a11y::Role::Window, "w.window", shown_ ? "Shown" : "Hidden");
    root.with_child(a11y::AccessNode::control(a11y::Role::Button, "w.button", "Button"));
    return root;
  }
  // The requests are queued here, before a frame exists, and answered later through the callbacks.
  // These capture the test's struct and not this, so an answer given at the end of the run does
  // not depend on the application object.
  void attach_outside_callers(app::OutsideCallers callers) override {
    CallerObserved& observed = observed_;
    EXPECT_TRUE(callers.operations.submit({"w", "show", {}, [&observed](nlohmann::json o) { observed.shown = o; }}));
    EXPECT_TRUE(callers.operations.submit({"w", "work", {}, [&observed](nlohmann::json o) { observed.worked = o; }}));
    EXPECT_TRUE(callers.controls.submit(
        {"w.button", widget::Activate{}, [&observed](bool handled) { observed.controlled = handled; }}));
  }

 private:
  CallerObserved& observed_;
  bool shown_ = false;
};

TEST(LaunchRun, AnOffscreenRenderServesOutsideCallersOnceBeforeItsFrame) {
  test_support::TempDir dir;
  CallerObserved observed;
  LaunchSpec spec;
  spec.app_id = "dev.varn.test";
  spec.build = [&] { return std::make_unique<CallerApp>(observed); };
  spec.register_actions = [](app::App& app) {
    // The operation type has to be known to the registry for the two actions to be resolved; the
    // resolver treats each payload other than "view" as background work.
    EXPECT_TRUE(app.action_registry_mut()->register_operation_type(
        "t.op", [](std::string_view payload) -> std::expected<varn_actions::resource::OperationKind, std::string> {
          return payload == "view" ? varn_actions::resource::OperationKind::View
                                   : varn_actions::resource::OperationKind::Background;
        }));
  };
  spec.persistence = [](std::string_view) -> std::expected<std::unique_ptr<app::DocumentStore>, std::string> {
    return std::make_unique<FakeStore>();
  };
  const auto tree_path = dir / "tree.json";
  // The dump paints offscreen, so there is one frame and one round of serving. By the end "show"
  // has succeeded, "work" is answered as abandoned and the control is refused.
  ASSERT_EQ(run_with(spec, {"--dump-accessibility", tree_path.string()}), 0);
  std::ifstream in(tree_path);
  EXPECT_EQ(nlohmann::json::parse(in, nullptr, false)["name"], "Shown") << "the operation ran before the frame";
  ASSERT_TRUE(observed.shown);
  EXPECT_EQ((*observed.shown)["ok"], true);
  ASSERT_TRUE(observed.worked) << "a started operation is answered when the run ends";
  EXPECT_EQ((*observed.worked)["error"]["code"], "varn.operation_abandoned");
  EXPECT_EQ(observed.controlled, false) << "no frame had been painted for the control";

  // Without a store there is no document to resolve actions against.
  observed = {};
  // The same application queues the same requests; with the store switched off, "show" is answered
  // with varn.no_document instead of being dropped without a reply.
  spec.open_document = 0;
  ASSERT_EQ(run_with(spec, {"--dump-accessibility", tree_path.string()}), 0);
  ASSERT_TRUE(observed.shown);
  EXPECT_EQ((*observed.shown)["error"]["code"], "varn.no_document");
}

// A program whose static destructor would say it ran; run_or_exit must flush and skip it.
TEST(LaunchRunOrExit, FlushesOutputAndSkipsStaticDestructors) {
  // The probe is a separate program because leaving the process would end the test runner too.
  // REMOTE_BINARY_DIR says where the build put it, with the current directory as the fallback.
  const char* binary = std::getenv("REMOTE_BINARY_DIR");
  const std::string probe = std::string(binary ? binary : ".") + "/tests/platform/ui/launch/run-or-exit-probe";
  test_support::TempDir dir;
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* printed;  // besides the line written before the launch
  };
  const Case cases[] = {
      {{"--help"}, 0, "usage: "},
      {{"--render", (dir / "p.png").string(), "--size", "40x30"}, 0, ""},
      {{"--bogus"}, 2, "unknown option"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    std::vector<std::string> argv{probe};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const auto output_path = dir / "output.txt";
    auto child = test_support::ChildProcess::spawn({.argv = argv, .output_path = output_path.string()});
    ASSERT_TRUE(child) << child.error();
    // Waiting for the exit before opening the file ensures that everything the child wrote is
    // there to read.
    EXPECT_EQ(child->wait_exit(std::chrono::seconds(30)), c.status);
    std::ifstream in(output_path);
    const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // This line was written before the launcher took over, so finding it shows that buffered
    // output was flushed even though the normal exit steps were skipped.
    EXPECT_NE(output.find("written before the launch"), std::string::npos) << output;
    EXPECT_NE(output.find(c.printed), std::string::npos) << output;
    EXPECT_EQ(output.find("static destructor ran"), std::string::npos) << output;
  }
}

// The demo program itself, through run_or_exit and its real command line.
class DemoProgram : public ::testing::Test {
 protected:
  std::string program() const {
    const char* binary = std::getenv("REMOTE_BINARY_DIR");
    return std::string(binary ? binary : ".") + "/tests/platform/ui/demo/ui-demo";
  }
  // Takes args by value because it puts the program path in front. If the command could not be
  // run, the failure is recorded and -1 is returned, which matches none of the exit codes the
  // tests expect.
  int run_program(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
    args.insert(args.begin(), program());
    auto status = test_support::run_command(args, env, std::chrono::seconds(30));
    EXPECT_TRUE(status) << status.error();
    return status.value_or(-1);
  }
};

TEST_F(DemoProgram, RendersWithoutADisplay) {
  test_support::TempDir dir;
  // Both display variables are blanked, so a desktop session on the test machine cannot help the
  // render along.
  EXPECT_EQ(run_program({"--render", (dir / "p.png").string()}, {"DISPLAY=", "WAYLAND_DISPLAY="}), 0);
  const Png image(dir / "p.png");
  ASSERT_TRUE(image.ok());
  EXPECT_EQ(image.width(), 1280);
}

// The store is read while the window comes up, yet a store that cannot open still ends the
// launch exactly as when it was opened first: its own error, exit 1, no frame, and the file as
// it was; without a display the store's error still comes first.
TEST_F(DemoProgram, AStoreThatCannotOpenEndsTheLaunchBeforeTheFirstFrame) {
  // Stays in scope for the whole test, as the windowed case needs a running X server when its
  // child starts.
  auto server = test_support::XvfbServer::start();
  ASSERT_TRUE(server) << server.error();
  test_support::TempDir dir;
  const auto store = dir / "not-a-store.sqlite3";
  const std::string garbage(8192, 'x');
  // The temporary stream is closed at the end of this statement, so the bytes are on file before a
  // child opens it. They are compared again after each launch, to catch a store that repaired or
  // replaced a file it could not read.
  std::ofstream(store) << garbage;
  struct Case {
    std::string_view what;
    std::string display;
    std::vector<std::string> args;
  };
  // The same failure is tried along three ways of starting up. Only the first gets a display, and
  // the last also names an output file that must not appear.
  const Case cases[] = {
      {"in a window", server->display(), {}},
      {"without a display", "", {}},
      {"rendering offscreen", "", {"--render", (dir / "never.png").string()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> argv{program()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const auto output_path = dir / "output.txt";
    // Tracing is switched on so that a painted frame would leave a line in the output; without it,
    // the later check for frame lines could prove nothing.
    auto child = test_support::ChildProcess::spawn(
        {.argv = argv,
         .extra_env = {"DISPLAY=" + c.display, "WAYLAND_DISPLAY=", "VARN_UI_TRACE=1",
                       "VARN_DOCUMENT_PATH=" + store.string()},
         .output_path = output_path.string()});
    ASSERT_TRUE(child) << child.error();
    EXPECT_EQ(child->wait_exit(std::chrono::seconds(30)), 1);
    std::ifstream in(output_path);
    const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(output.find(": cannot open the document store: " + store.string()), std::string::npos) << output;
    // Without a display two things are wrong at once. The hint about modes that need no display
    // must stay out, so that the store's error is the one reported.
    EXPECT_EQ(output.find("need no display"), std::string::npos) << output;
    EXPECT_EQ(output.find("varn_ui frame"), std::string::npos) << output;
    std::ifstream kept(store);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>()), garbage);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "never.png"));
}

TEST_F(DemoProgram, ReportsUsageErrorsAndAMissingDisplay) {
  EXPECT_EQ(run_program({"--no-such-option"}), 2);
  EXPECT_EQ(run_program({"--help"}), 0);
  // With no options the program wants a window. Clearing SDL_VIDEODRIVER as well keeps a driver
  // chosen in the caller's environment from opening one without a display.
  EXPECT_EQ(run_program({}, {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER="}), 1);
}

}  // namespace
}  // namespace varn_ui::launch
