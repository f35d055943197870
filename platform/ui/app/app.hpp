#pragma once
// The application interface the toolkit drives. Every callback runs on the UI thread, one at
// a time, and must not block. Each role has a default, so an application overrides only what
// it uses.
#include <functional>
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/actions/resource.hpp"
#include "platform/ui/a11y/access_node.hpp"
#include "platform/ui/app/operations.hpp"
#include "platform/ui/app/outside_callers.hpp"
#include "platform/ui/fabric/device_session_port.hpp"
#include "platform/ui/input/event.hpp"
#include "platform/ui/scene/scene.hpp"
#include "platform/ui/text_render/text_renderer.hpp"
#include "platform/ui/tokens/colors.hpp"
#include "platform/ui/widget/clipboard.hpp"
#include "platform/ui/widget/semantic_action_bindings.hpp"

// Types owned by the document store and the action framework; the application interface only
// passes them through.
namespace varn_doc {
class Document;
}
namespace varn_actions::registry {
class Registry;
}

namespace varn_ui::app {

struct WindowMetrics {
  double width = 0.0;   // logical pixels
  double height = 0.0;  // logical pixels
  double scale = 1.0;   // device pixels per logical pixel
};

struct Theme {
  double scale = 1.0;
  bool reduced_motion = false;
};

// What an input event may need besides the event itself.
struct EventContext {
  double scale = 1.0;
  const text_render::TextRenderer& text;
  widget::Clipboard& clipboard;
};

class App {
 public:
  virtual ~App() = default;

  // Identity.
  virtual std::string type_name() const { return "varn_ui::app::App"; }
  virtual std::string short_name() const { return "App"; }

  // Actions: the registry the registration callback registers typed actions on. The launcher
  // owns it and attaches it before the registration callback runs; it outlives the application.
  varn_actions::registry::Registry* action_registry_mut() { return registry_; }
  const varn_actions::registry::Registry* action_registry() const { return registry_; }
  void attach_action_registry(varn_actions::registry::Registry* registry) { registry_ = registry; }
  // The catalogue outside callers see, rebuilt from the document at every call.
  virtual std::vector<varn_actions::resource::Resource> action_resources(const varn_doc::Document& /*document*/) {
    return {};
  }

  // Operations (see operations.hpp). `type` and `payload` are an encoded operation.
  virtual std::vector<std::string> operation_types() const { return {}; }
  std::set<std::string> operation_type_set() const {
    const auto types = operation_types();
    return {types.begin(), types.end()};
  }
  virtual RunResult run_operation(RequestedKind /*kind*/, std::string_view /*type*/,
                                  std::string_view /*payload*/) {
    return operation::NotHandled{};
  }
  virtual StartResult start_operation(const Ticket& /*ticket*/, RequestedKind /*kind*/,
                                      std::string_view /*type*/, std::string_view /*payload*/) {
    return operation::NotHandled{};
  }
  virtual PollResult poll_operation(const Ticket& /*ticket*/, bool /*cancel*/) { return operation::NoNews{}; }

  // Outside callers: the launcher hands over the producers' ends of its operation and control
  // queues once, after the registration callback and the first document hand-over, for an
  // application that serves callers of its own (a control socket). Others ignore them.
  virtual void attach_outside_callers(OutsideCallers /*callers*/) {}

  // The window's waker, once the window is open: callable from any thread, it makes the event
  // loop run a turn (tick, and paint if needed) at once. An application whose background
  // threads produce something to show calls it then instead of waiting for the next frame.
  virtual void attach_waker(std::function<void()> /*wake*/) {}

  // The shared document: called after it is opened and after every change the launcher sees in
  // it (its heads moved), such as an action an outside caller applied.
  virtual void on_document_changed(varn_doc::Document& /*document*/) {}

  // Device fabric: the port through which the toolkit takes the application's queued device
  // requests and delivers device session events. None for applications without devices.
  virtual fabric::DeviceSessionPort* device_session_port() { return nullptr; }

  // Frames. The launcher calls tick before deciding whether to paint, on every loop turn: clocks
  // advance and background work is read there, so layout and paint only show the state.
  virtual void tick(std::chrono::steady_clock::time_point /*now*/) {}
  virtual bool needs_redraw() const { return false; }
  virtual void clear_redraw() {}
  virtual bool is_animating() const { return false; }
  virtual void set_animations_enabled(bool /*enabled*/) {}
  // The application asks to end the event loop (the window closes).
  virtual bool wants_quit() const { return false; }

  // Window.
  virtual void layout(scene::Rect /*content*/, const WindowMetrics& /*metrics*/) {}
  virtual void paint(scene::Scene& /*scene*/, const text_render::TextRenderer& /*text*/,
                     const tokens::colors::Colors& /*colors*/, const Theme& /*theme*/) {}
  virtual bool event(const input::Event& /*event*/, EventContext& /*context*/) { return false; }
  virtual a11y::AccessNode accessibility_tree() const {
    return a11y::AccessNode::keyed(a11y::Role::Window, "varn.window", short_name());
  }
  // Semantic control invocation by id; returns whether it was handled.
  virtual bool control(std::string_view /*id*/, const widget::Invocation& /*invocation*/) { return false; }
  // True for an application that decides itself which ids it handles: its controls are invoked
  // whether or not the last painted tree shows them. Otherwise only ids in that tree are.
  virtual bool resolves_control_ids() const { return false; }
  // What a control client's "status" request answers: the application's own summary.
  virtual nlohmann::json control_status() const { return nlohmann::json::object(); }

 private:
  varn_actions::registry::Registry* registry_ = nullptr;
};

}  // namespace varn_ui::app
