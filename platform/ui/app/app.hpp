#pragma once
// The application interface the toolkit drives. Every callback runs on the UI thread, one at
// a time, and must not block. Each role has a default, so an application overrides only what
// it uses.
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/a11y/access_node.hpp"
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

// One request for a named operation with its JSON payload.
struct OperationRequest {
  std::string type;
  std::string payload_json;
};

struct OperationFailure {
  std::string code;  // dotted, for example "remote.connect_failed"
  std::string message;
  friend bool operator==(const OperationFailure&, const OperationFailure&) = default;
};

using OperationResult = std::expected<std::string, OperationFailure>;

// Where an application lists its action resources; the action framework implements it.
class ResourceSink {
 public:
  virtual ~ResourceSink() = default;
  virtual void add_resource(std::string_view id, std::string_view title, std::string_view payload_json) = 0;
};

class App {
 public:
  virtual ~App() = default;

  // Identity.
  virtual std::string type_name() const { return "varn_ui::app::App"; }
  virtual std::string short_name() const { return "App"; }

  // Actions: the registry the registration callback registers typed actions on. The host
  // attaches it before the registration callback runs; none without an action framework.
  varn_actions::registry::Registry* action_registry_mut() { return registry_; }
  void attach_action_registry(varn_actions::registry::Registry* registry) { registry_ = registry; }
  virtual void list_action_resources(const varn_doc::Document& /*document*/, ResourceSink& /*sink*/) {}

  // Operations.
  virtual std::vector<std::string> operation_types() const { return {}; }
  std::set<std::string> operation_type_set() const {
    const auto types = operation_types();
    return {types.begin(), types.end()};
  }
  virtual OperationResult run_operation(varn_doc::Document& /*document*/, const OperationRequest& request) {
    return std::unexpected(
        OperationFailure{"varn.operation_unsupported", "operation type " + request.type + " is not handled"});
  }
  virtual std::expected<void, OperationFailure> start_operation(varn_doc::Document& document,
                                                                const OperationRequest& request) {
    if (auto result = run_operation(document, request); !result) {
      return std::unexpected(result.error());
    }
    return {};
  }
  virtual std::optional<OperationResult> poll_operation(varn_doc::Document& /*document*/) {
    return std::nullopt;
  }

  // The shared document: called after it is opened and after every local or merged change.
  virtual void on_document_changed(varn_doc::Document& /*document*/) {}

  // Device fabric: the port through which the toolkit takes the application's queued device
  // requests and delivers device session events. None for applications without devices.
  virtual fabric::DeviceSessionPort* device_session_port() { return nullptr; }

  // Frames.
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

 private:
  varn_actions::registry::Registry* registry_ = nullptr;
};

}  // namespace varn_ui::app
