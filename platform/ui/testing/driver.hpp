#pragma once
// Drives an application headless the way the window loop does: each frame serves the document,
// the operation gateway and queued control invocations, then lays out and paints through the
// launcher's frame painter; input arrives as the SDL backend delivers it (logical coordinates
// as an X11 window at the given scale reports them, keys of a US layout); semantic controls are
// checked against the tree of the last frame. Time is a fake clock the application reads
// through clock().
//
//   Driver driver;                                   // first, so the app can read its clock
//   MyApp app(driver.clock());
//   driver.attach(app, &document);                   // like the launcher after opening the store
//   driver.frame();
//   driver.click({120, 40});
//   EXPECT_TRUE(driver.invoke("app.save"));
//   auto outcome = driver.act("app.item:1", "delete");
#include <chrono>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/actions/action_args.hpp"
#include "platform/actions/registry.hpp"
#include "platform/ui/a11y/access_node.hpp"
#include "platform/ui/app/app.hpp"
#include "platform/ui/input/event.hpp"
#include "platform/ui/launch/control_invocations.hpp"
#include "platform/ui/launch/document_watch.hpp"
#include "platform/ui/launch/operation_gateway.hpp"
#include "platform/ui/scene/scene.hpp"
#include "platform/ui/text_render/text_renderer.hpp"
#include "platform/ui/tokens/colors.hpp"
#include "platform/ui/widget/clipboard.hpp"

namespace varn_ui::testing {

using Clock = std::chrono::steady_clock;

// How act() and settle() wait for an answer.
struct Settle {
  int max_frames = 1000;
  // Real time between frames, so threads of the application make progress.
  std::chrono::milliseconds pause{5};
  // Fake time between frames; zero leaves the clock to the test.
  Clock::duration frame_time{};
};

// The launch specification's registration callback.
using Registration = std::function<void(app::App&)>;

class Driver {
 public:
  // The application is attached later, so it can be constructed with clock().
  Driver();
  explicit Driver(app::App& app, varn_doc::Document* document = nullptr, const Registration& registration = {});
  ~Driver();
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  // As the launcher does once the application is built: attaches the driver's action registry
  // unless the application has one, runs the registration callback, hands over `document`
  // (optional, kept by the caller) and then the outside callers' queues.
  void attach(app::App& app, varn_doc::Document* document = nullptr, const Registration& registration = {});

  // The fake clock; it starts an hour after the clock's epoch.
  Clock::time_point now() const { return *time_; }
  void advance(Clock::duration step) { *time_ += step; }
  std::function<Clock::time_point()> clock() const;

  // The window: logical size and device pixels per logical pixel.
  void resize(double width, double height);
  void set_scale(double scale) { scale_ = scale; }
  void set_reduced_motion(bool reduced) { reduced_motion_ = reduced; }
  double width() const { return width_; }
  double height() const { return height_; }
  double scale() const { return scale_; }

  // One loop turn with a frame: a changed document goes to the application, the gateway takes
  // its step, queued control invocations are answered, then layout and paint; the redraw
  // request is cleared and the frame's accessibility tree kept.
  scene::Scene frame();
  // The accessibility tree of the last frame (an empty node before the first).
  const a11y::AccessNode& tree() const { return tree_; }

  // Input; each returns whether the application handled its (last) event.
  bool click(scene::Point at);  // primary button press and release
  bool move(scene::Point to);
  bool wheel(scene::Point at, double dy);  // lines; positive scrolls towards the end
  bool key(input::NamedKey key, input::Modifiers modifiers = {});
  bool key(std::string_view character, input::Modifiers modifiers = {});
  bool type(std::string_view text);
  bool send(const input::Event& event);
  // A point as the window would report it: on the device pixel grid of the scale.
  scene::Point as_reported(scene::Point point) const;

  // Semantic controls of the last frame; an id it did not expose is refused.
  bool invoke(std::string_view id);                    // activate
  bool invoke(std::string_view id, std::string text);  // set the value
  bool invoke(std::string_view id, const widget::Invocation& invocation);

  // Outside callers, answered by the launcher's gateway as frames are stepped.
  std::expected<app::RequestId, std::string> submit(std::string resource, std::string action,
                                                    varn_actions::params::ActionArgs args = {});
  void cancel(app::RequestId id);
  std::optional<nlohmann::json> answer(app::RequestId id) const;
  // Steps frames until the request is answered, at most settle.max_frames.
  std::expected<nlohmann::json, std::string> settle(app::RequestId id, const Settle& settle = {});
  std::expected<nlohmann::json, std::string> act(std::string resource, std::string action,
                                                 varn_actions::params::ActionArgs args = {},
                                                 const Settle& settle = {});
  // The producers' ends the application was given, for producers the test plays itself;
  // nothing before attach().
  std::optional<app::OutsideCallers> callers() const { return callers_; }

  const text_render::TextRenderer& text() const { return text_; }
  const tokens::colors::Colors& colors() const { return colors_; }
  widget::MemoryClipboard& clipboard() { return clipboard_; }

 private:
  bool attached(const char* what) const;

  std::shared_ptr<Clock::time_point> time_;
  const text_render::TextRenderer text_;
  const tokens::colors::Colors colors_ = tokens::colors::Colors::dark();
  widget::MemoryClipboard clipboard_;
  double width_ = 1280.0;
  double height_ = 800.0;
  double scale_ = 1.0;
  bool reduced_motion_ = false;
  a11y::AccessNode tree_;
  varn_actions::registry::Registry registry_;
  std::map<app::RequestId, nlohmann::json> answers_;

  app::App* app_ = nullptr;
  varn_doc::Document* document_ = nullptr;
  std::optional<launch::DocumentWatch> watch_;
  std::optional<app::OutsideCallers> callers_;
  // After answers_, so the replies of requests it abandons still find it.
  std::unique_ptr<launch::OperationGateway> gateway_;
  std::unique_ptr<launch::ControlInvocations> controls_;
};

}  // namespace varn_ui::testing
