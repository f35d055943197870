// The headless driver does what the window loop and the window backend do: pointer positions
// as the backend reports them at each scale, frames in the window's size, semantic controls
// checked against the last frame, the document and outside callers served each frame.
#include "platform/ui/testing/driver.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/doc/document.hpp"
#include "platform/ui/window/event_translator.hpp"

namespace varn_ui::testing {
namespace {

using scene::Point;

// Test double that records what the driver hands it in public fields, so a test acts on the driver
// first and compares afterwards. The `order` list is shared with the registration callback of one
// test, which is how the sequence of hooks across both can be checked.
class RecordingApp final : public app::App {
 public:
  // Pass the driver's clock to have paint() store the fake time of the frame. Without one,
  // painted_at stays at the clock's epoch.
  explicit RecordingApp(std::function<Clock::time_point()> clock = {}) : clock_(std::move(clock)) {}

  // Events and scales are appended together, so scales[i] is the scale in force when events[i]
  // arrived.
  bool event(const input::Event& event, app::EventContext& context) override {
    events.push_back(event);
    scales.push_back(context.scale);
    return true;
  }
  void layout(scene::Rect content, const app::WindowMetrics& metrics) override {
    laid_out = content;
    last_metrics = metrics;
  }
  void paint(scene::Scene&, const text_render::TextRenderer&, const tokens::colors::Colors&,
             const app::Theme& theme) override {
    // Calling an empty std::function throws, so the clock is tested before use.
    painted_at = clock_ ? clock_() : Clock::time_point();
    last_theme = theme;
  }
  // Starts true and is reset only through clear_redraw(), so a false value after a frame proves
  // that the frame called it.
  bool needs_redraw() const override { return redraw; }
  void clear_redraw() override { redraw = false; }
  // Built anew from offer_late on each call. Flipping the flag therefore changes what the app
  // would answer now, but not a tree that was taken earlier.
  a11y::AccessNode accessibility_tree() const override {
    a11y::AccessNode root = a11y::AccessNode::keyed(a11y::Role::Window, "t.window", "Test");
    root.with_child(a11y::AccessNode::control(a11y::Role::Button, "t.always", "Always"));
    if (offer_late) {
      root.with_child(a11y::AccessNode::control(a11y::Role::Button, "t.late", "Late"));
    }
    return root;
  }
  // Accepts every id, so an invocation that fails in these tests was refused before it got here,
  // and its id is absent from `controlled`.
  bool control(std::string_view id, const widget::Invocation&) override {
    controlled.emplace_back(id);
    return true;
  }
  void on_document_changed(varn_doc::Document&) override { order.push_back("document"); }
  void attach_outside_callers(app::OutsideCallers) override { order.push_back("callers"); }

  // A background operation that never ends unless cancelled.
  std::vector<varn_actions::resource::Resource> action_resources(const varn_doc::Document&) override {
    // The action names its type "t.operation", the same string the settle test registers as a
    // background type.
    varn_actions::resource::Resource resource{"t", "thing", "Thing", {}, {}};
    return {std::move(resource).with_action(varn_actions::resource::ActionSpec::operation(
        "forever", "Forever", {"t.operation", "forever"}, varn_actions::resource::OperationKind::Background))};
  }
  app::StartResult start_operation(const app::Ticket&, app::RequestedKind, std::string_view,
                                   std::string_view) override {
    return app::operation::Started{};
  }
  // Each call is counted. NoNews keeps the operation pending indefinitely, and only a poll with
  // cancel set gives a final result.
  app::PollResult poll_operation(const app::Ticket&, bool cancel) override {
    ++polls;
    return cancel ? app::PollResult{app::operation::Cancelled{"stopped"}} : app::PollResult{app::operation::NoNews{}};
  }

  std::vector<input::Event> events;
  std::vector<double> scales;
  scene::Rect laid_out;
  app::WindowMetrics last_metrics;
  app::Theme last_theme;
  Clock::time_point painted_at;
  bool redraw = true;
  bool offer_late = false;
  std::vector<std::string> controlled;
  std::vector<std::string> order;
  int polls = 0;

 private:
  std::function<Clock::time_point()> clock_;
};

// The position the window backend reports for a mouse button at window pixel (x, y).
Point backend_position(double user_scale, int x, int y) {
  // Uses a fresh translator for each call, so no button state carries over. out.at(0) and std::get
  // throw if the backend reports nothing or another kind of event, which fails the test instead of
  // comparing a meaningless position.
  window::EventTranslator translator(user_scale);
  SDL_Event event{};
  event.type = SDL_MOUSEBUTTONDOWN;
  event.button.button = SDL_BUTTON_LEFT;
  event.button.clicks = 1;
  event.button.x = x;
  event.button.y = y;
  std::vector<window::WindowEvent> out;
  translator.feed(event, out);
  return std::get<input::PointerPress>(std::get<input::Event>(out.at(0))).position;
}

TEST(Driver, PointerPositionsAreWhatTheBackendReportsAtEachScale) {
  struct Case {
    double scale;
    Point at;
    int pixel_x, pixel_y;  // the window pixel under that logical point
  };
  // The pixel is the logical point times the scale with the fraction dropped. At scale 2, (100.3,
  // 50.7) gives 200.6 and 101.4, hence pixel (200, 101); at scale 1.5, (0.29, 0.7) gives 0.435 and
  // 1.05, hence (0, 1).
  const Case cases[] = {
      {1.0, {100.0, 50.0}, 100, 50},  {1.0, {100.7, 50.2}, 100, 50}, {2.0, {100.3, 50.7}, 200, 101},
      {2.0, {10.25, 0.5}, 20, 1},     {1.5, {10.0, 7.0}, 15, 10},    {1.5, {0.29, 0.7}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    RecordingApp app;
    Driver driver(app);
    driver.set_scale(c.scale);
    driver.click(c.at);
    // A click is exactly two events, press then release. The assertion stops the test before the
    // indexing below could run past the end.
    ASSERT_EQ(app.events.size(), 2u);
    const auto& pressed = std::get<input::PointerPress>(app.events[0]);
    const auto& released = std::get<input::PointerPress>(app.events[1]);
    const Point expected = backend_position(c.scale, c.pixel_x, c.pixel_y);
    EXPECT_EQ(pressed.position, expected);
    EXPECT_TRUE(pressed.pressed);
    EXPECT_EQ(pressed.button, input::PointerButton::Primary);
    EXPECT_EQ(released.position, expected);
    EXPECT_FALSE(released.pressed);
    EXPECT_EQ(app.scales[0], c.scale);
  }
}

TEST(Driver, MoveAndWheelArriveAtReportedPositions) {
  RecordingApp app;
  Driver driver(app);
  driver.set_scale(2.0);
  driver.move({10.3, 20.9});
  driver.wheel({10.3, 20.9}, 3.0);
  ASSERT_EQ(app.events.size(), 2u);
  // The position snaps to a whole window pixel and is scaled back: 10.3 * 2 = 20.6 becomes pixel
  // 20, or 10.0, and 20.9 * 2 = 41.8 becomes pixel 41, or 20.5.
  EXPECT_EQ(std::get<input::PointerMove>(app.events[0]).position, (Point{10.0, 20.5}));
  const auto& wheel = std::get<input::Wheel>(app.events[1]);
  EXPECT_EQ(wheel.position, (Point{10.0, 20.5}));
  EXPECT_EQ(wheel.dy, 3.0);
  EXPECT_EQ(wheel.dx, 0.0);
  EXPECT_EQ(wheel.unit, input::WheelUnit::Lines);
}

TEST(Driver, FramesUseTheWindowSizeScaleAndClock) {
  // The driver comes first because the app needs its clock, so the app is attached afterwards
  // instead of being passed to the constructor.
  Driver driver;
  RecordingApp app(driver.clock());
  driver.attach(app);
  driver.resize(800, 600);
  driver.set_scale(2.0);
  driver.set_reduced_motion(true);
  driver.advance(std::chrono::milliseconds(250));
  driver.frame();
  // The size given to resize() is logical: at scale 2 the app still lays out in 800 by 600, and
  // the scale reaches it separately through the metrics and the theme.
  EXPECT_EQ(app.laid_out, (scene::Rect{0, 0, 800, 600}));
  EXPECT_EQ(app.last_metrics.scale, 2.0);
  EXPECT_EQ(app.last_metrics.width, 800.0);
  EXPECT_EQ(app.last_theme.scale, 2.0);
  EXPECT_TRUE(app.last_theme.reduced_motion);
  EXPECT_EQ(app.painted_at, driver.now());
  // The fake clock starts one hour after the epoch, and only advance() has moved it here. A single
  // frame() adds no time of its own.
  EXPECT_EQ(driver.now() - (Clock::time_point() + std::chrono::hours(1)), std::chrono::milliseconds(250));
  EXPECT_FALSE(app.redraw) << "a frame clears the redraw request";
}

TEST(Driver, InvokeSeesTheLastFrameNotTheCurrentState) {
  RecordingApp app;
  Driver driver(app);
  EXPECT_FALSE(driver.invoke("t.always")) << "nothing painted yet";
  driver.frame();
  EXPECT_TRUE(driver.invoke("t.always"));
  // The app would now list "t.late", but invoke() checks against the tree kept from the last
  // frame, so the id stays unknown until the next one.
  app.offer_late = true;
  EXPECT_FALSE(driver.invoke("t.late")) << "the last frame did not show it";
  driver.frame();
  EXPECT_TRUE(driver.invoke("t.late", "value"));
  EXPECT_NE(driver.tree().find("t.late"), nullptr);
  // Four invocations were made and two arrived. The refused ones never reached control().
  EXPECT_EQ(app.controlled, (std::vector<std::string>{"t.always", "t.late"}));

  // The same rule for invocations that arrive through the outside callers' queue.
  std::vector<bool> answers;
  ASSERT_TRUE(driver.callers());
  // A successful submit() only means that the request was queued. The callback gets the real
  // answer during the next frame, which is why `answers` is still empty before it.
  ASSERT_TRUE(driver.callers()->controls.submit({"t.late", widget::Activate{}, [&](bool ok) { answers.push_back(ok); }}));
  ASSERT_TRUE(driver.callers()->controls.submit({"t.never", widget::Activate{}, [&](bool ok) { answers.push_back(ok); }}));
  EXPECT_TRUE(answers.empty());
  driver.frame();
  // Answers come in the order of submission, and an id missing from the tree is answered with
  // false instead of being left without a reply.
  EXPECT_EQ(answers, (std::vector<bool>{true, false}));
}

TEST(Driver, AttachFollowsTheLaunchersOrderAndFramesHandOverDocumentChanges) {
  varn_doc::Document document = varn_doc::Document::with_random_actor();
  RecordingApp app;
  Driver driver;
  driver.attach(app, &document, [&](app::App& attached) {
    EXPECT_NE(attached.action_registry_mut(), nullptr) << "the registry is attached before registration";
    app.order.push_back("registration");
  });
  // Attaching alone hands over the document once and then the outside callers, before any frame
  // has run.
  EXPECT_EQ(app.order, (std::vector<std::string>{"registration", "document", "callers"}));
  driver.frame();
  EXPECT_EQ(app.order.size(), 3u) << "an unchanged document is not handed over again";
  ASSERT_TRUE(document.put(varn_doc::ObjId::root(), "k", std::string("v")));
  ASSERT_TRUE(document.commit());
  // Two frames follow one commit, yet only one more "document" entry is expected: the first frame
  // hands the change over and the second finds nothing new.
  driver.frame();
  driver.frame();
  EXPECT_EQ(app.order, (std::vector<std::string>{"registration", "document", "callers", "document"}));
}

TEST(Driver, SettleStopsAtTheFrameCapAndCancelEndsTheWork) {
  varn_doc::Document document = varn_doc::Document::with_random_actor();
  RecordingApp app;
  Driver driver(app, &document, [](app::App& attached) {
    // The ASSERT returns from this lambda only, not from the test body.
    ASSERT_TRUE(attached.action_registry_mut()->register_operation_type(
        "t.operation", [](std::string_view) { return varn_actions::resource::OperationKind::Background; }));
  });
  const auto start = driver.now();
  auto id = driver.submit("t", "forever");
  ASSERT_TRUE(id) << id.error();
  auto outcome = driver.settle(*id, {.max_frames = 5, .pause = std::chrono::milliseconds(0),
                                     .frame_time = std::chrono::milliseconds(16)});
  // Running out of frames is reported as an error but leaves the operation alive, so the same id
  // can still be cancelled and settled below.
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "no answer after 5 frames");
  EXPECT_EQ(app.polls, 5);
  // Five frames have four gaps between them, so 4 * 16 ms = 64 ms pass. No time is added after the
  // last frame.
  EXPECT_EQ(driver.now() - start, std::chrono::milliseconds(64)) << "fake time passes between frames";

  driver.cancel(*id);
  auto cancelled = driver.settle(*id, {.max_frames = 2, .pause = std::chrono::milliseconds(0)});
  // Settling succeeds because an answer arrived, even though that answer describes an error. The
  // next poll carries the cancel flag, and the app's Cancelled result becomes the error code
  // checked here.
  ASSERT_TRUE(cancelled) << cancelled.error();
  EXPECT_EQ((*cancelled)["error"]["code"], "varn.operation_cancelled");
  // The answer can still be read by id after settle() has returned it.
  EXPECT_EQ(driver.answer(*id), *cancelled);
}

}  // namespace
}  // namespace varn_ui::testing
