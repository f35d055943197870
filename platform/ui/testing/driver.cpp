/*
 * Plays the window loop for an application under test: tests send input and requests, and frame()
 * takes the application through one turn. attach() must come first, since the methods that need
 * the application report a test failure without it. Requests from submit() travel through the
 * queues made in attach() to the gateway, and their replies land in answers_, where settle() looks
 * between frames. Semantic invocations are checked against the tree stored by the last frame(), so
 * a frame has to run before they can reach a control.
 */
#include "platform/ui/testing/driver.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "platform/ui/launch/frame_painter.hpp"
#include "platform/ui/testing/key_events.hpp"
#include "platform/ui/testing/keystrokes.hpp"

namespace varn_ui::testing {
namespace {

// Sends every event even if an earlier one was not handled, and returns the result of the last:
// for a press and release, that of the release. An empty list sends nothing and returns false.
bool send_all(Driver& driver, const std::vector<input::Event>& events) {
  bool handled = false;
  for (const input::Event& event : events) {
    handled = driver.send(event);
  }
  return handled;
}

}  // namespace

// Starting past the epoch keeps a default-constructed time point in the past instead of equal to
// now.
Driver::Driver() : time_(std::make_shared<Clock::time_point>(Clock::time_point() + std::chrono::hours(1))) {}

Driver::Driver(app::App& app, varn_doc::Document* document, const Registration& registration) : Driver() {
  attach(app, document, registration);
}

Driver::~Driver() = default;

void Driver::attach(app::App& app, varn_doc::Document* document, const Registration& registration) {
  if (app_ != nullptr) {
    ADD_FAILURE() << "Driver::attach: an application is attached already";
    return;
  }
  app_ = &app;
  document_ = document;
  // The gateway below dereferences the application's registry, and the registration callback may
  // need it too, so it has to be in place before both.
  if (app.action_registry() == nullptr) {
    app.attach_action_registry(&registry_);
  }
  if (registration) {
    registration(app);
  }
  if (document != nullptr) {
    // The application gets the current document directly; the watch created after it is what
    // frame() asks about later changes.
    app.on_document_changed(*document);
    watch_.emplace(*document);
  }
  auto [operations, operation_inbox] = app::make_operation_queue();
  auto [controls, control_inbox] = app::make_control_queue();
  gateway_ = std::make_unique<launch::OperationGateway>(app, *app.action_registry(), document,
                                                        std::move(operation_inbox));
  controls_ = std::make_unique<launch::ControlInvocations>(std::move(control_inbox));
  // The driver keeps copies of the sending ends for submit(), cancel() and callers(). They must be
  // taken before the originals are moved into the application.
  callers_.emplace(app::OutsideCallers{operations, controls});
  app.attach_outside_callers(app::OutsideCallers{std::move(operations), std::move(controls)});
}

// ADD_FAILURE marks the test as failed but lets it run on, so callers must return when this is
// false. The argument names the calling method in the message.
bool Driver::attached(const char* what) const {
  if (app_ == nullptr) {
    ADD_FAILURE() << "Driver::" << what << " needs an attached application";
    return false;
  }
  return true;
}

// The returned function shares ownership of the time point, so it sees every later advance() and
// stays valid even if the driver is destroyed before the application.
std::function<Clock::time_point()> Driver::clock() const {
  return [time = time_] { return *time; };
}

void Driver::resize(double width, double height) {
  width_ = width;
  height_ = height;
}

// Document changes, requests and invocations are served before the tick and the paint, so their
// effects can show in the returned scene.
scene::Scene Driver::frame() {
  if (!attached("frame")) {
    return {};
  }
  if (watch_ && watch_->take_change(*document_)) {
    app_->on_document_changed(*document_);
  }
  gateway_->step();
  // tree_ still holds the previous frame's tree here, the one a caller could have seen when
  // queuing the invocation. It is replaced only after painting.
  controls_->drain(*app_, &tree_);
  app_->tick(*time_);
  scene::Scene scene = launch::paint_scene(*app_, text_, colors_, {width_, height_, scale_, reduced_motion_});
  tree_ = app_->accessibility_tree();
  app_->clear_redraw();
  return scene;
}

// Rounds down to the device pixel: at scale 1.5, 10.5 becomes 15.75, then pixel 15, and is
// reported as 10.
scene::Point Driver::as_reported(scene::Point point) const {
  // The backend reports whole window pixels, which it divides by the scale; the small bias
  // keeps a point that is exactly on a pixel from falling into the one before.
  auto snap = [&](double logical) { return std::floor(logical * scale_ + 1e-9) / scale_; };
  return {snap(point.x), snap(point.y)};
}

// Positions inside the event are passed on as given; click(), move() and wheel() snap theirs
// before calling this.
bool Driver::send(const input::Event& event) {
  if (!attached("send")) {
    return false;
  }
  app::EventContext context{scale_, text_, clipboard_};
  return app_->event(event, context);
}

bool Driver::click(scene::Point at) {
  const scene::Point reported = as_reported(at);
  const bool pressed = send(press(reported.x, reported.y));
  const bool released = send(release(reported.x, reported.y));
  // Both results are taken first, because calling send() inside the || would skip the release
  // whenever the press was handled.
  return pressed || released;
}

bool Driver::move(scene::Point to) {
  const scene::Point reported = as_reported(to);
  return send(move_to(reported.x, reported.y));
}

bool Driver::wheel(scene::Point at, double dy) {
  input::Wheel wheel;
  wheel.position = as_reported(at);
  wheel.dy = dy;
  wheel.unit = input::WheelUnit::Lines;
  return send(wheel);
}

bool Driver::key(input::NamedKey named, input::Modifiers modifiers) {
  return send_all(*this, key_strokes(named, modifiers));
}

bool Driver::key(std::string_view character, input::Modifiers modifiers) {
  return send_all(*this, key_strokes(character, modifiers));
}

bool Driver::type(std::string_view text) {
  return send_all(*this, typing(text));
}

bool Driver::invoke(std::string_view id) {
  return invoke(id, widget::Invocation{widget::Activate{}});
}

bool Driver::invoke(std::string_view id, std::string text) {
  return invoke(id, widget::Invocation{widget::SetValue{std::move(text)}});
}

bool Driver::invoke(std::string_view id, const widget::Invocation& invocation) {
  return attached("invoke") && launch::invoke_control(*app_, tree_, id, invocation);
}

std::expected<app::RequestId, std::string> Driver::submit(std::string resource, std::string action,
                                                          varn_actions::params::ActionArgs args) {
  if (!attached("submit")) {
    return std::unexpected(std::string("no application attached"));
  }
  // The id is known only once submitted; the reply files the answer under it.
  auto id = std::make_shared<app::RequestId>(0);
  auto submitted = callers_->operations.submit(
      {std::move(resource), std::move(action), std::move(args),
       [this, id](nlohmann::json outcome) { answers_[*id] = std::move(outcome); }});
  // The id must be filled in before the reply runs, or the answer would be filed under the initial
  // 0.
  if (submitted) {
    *id = *submitted;
  }
  return submitted;
}

// A cancellation that cannot be sent fails the test, since there is no return value to report it.
void Driver::cancel(app::RequestId id) {
  if (attached("cancel")) {
    if (auto sent = callers_->operations.cancel(id); !sent) {
      ADD_FAILURE() << "Driver::cancel: " << sent.error();
    }
  }
}

// Returns a copy and leaves the answer in place, so the same id can be asked for again.
std::optional<nlohmann::json> Driver::answer(app::RequestId id) const {
  const auto found = answers_.find(id);
  return found == answers_.end() ? std::nullopt : std::optional(found->second);
}

// Looks for the answer before each frame, so one that is already there costs no frame. With
// max_frames 3 it runs at most three frames and pauses twice, before the second and the third.
std::expected<nlohmann::json, std::string> Driver::settle(app::RequestId id, const Settle& settle) {
  for (int turn = 0; turn < settle.max_frames; ++turn) {
    if (auto answered = answer(id)) {
      return *answered;
    }
    if (turn > 0) {
      std::this_thread::sleep_for(settle.pause);
      advance(settle.frame_time);
    }
    frame();
  }
  // The last frame may have brought the answer after the loop's final look.
  if (auto answered = answer(id)) {
    return *answered;
  }
  return std::unexpected("no answer after " + std::to_string(settle.max_frames) + " frames");
}

std::expected<nlohmann::json, std::string> Driver::act(std::string resource, std::string action,
                                                       varn_actions::params::ActionArgs args, const Settle& settle) {
  // A refused submission returns its error at once, without running a frame.
  auto id = submit(std::move(resource), std::move(action), std::move(args));
  if (!id) {
    return std::unexpected(id.error());
  }
  // The parameter hides the method of the same name, hence the explicit this.
  return this->settle(*id, settle);
}

}  // namespace varn_ui::testing
