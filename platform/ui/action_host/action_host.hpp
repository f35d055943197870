#pragma once
// The toolkit's action host: the window's way to dispatch a typed action. It encodes the value,
// takes the heads before, merges the caller's context with its own, runs the action through
// the framework's local transport, reports it to an active binding, and on failure writes the
// one warning "action dispatch failed". Nothing is rolled back in the caller's state: the next
// document synchronisation does that.
#include <concepts>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/actions/action_error.hpp"
#include "platform/actions/context.hpp"
#include "platform/actions/executor.hpp"
#include "platform/actions/registry.hpp"
#include "platform/ui/action_host/log_sink.hpp"
#include "platform/ui/bound_dispatch/bound_dispatch.hpp"

namespace varn_ui::action_host {

// A value the host can dispatch: `to_action_payload(value)` (found by argument-dependent
// lookup) gives its JSON payload or the encoding error.
template <class T>
concept EncodableAction = requires(const T& value) {
  { to_action_payload(value) } -> std::same_as<std::expected<std::string, std::string>>;
};

class ActionHost {
 public:
  explicit ActionHost(LogSink log = write_to_stderr) : log_(std::move(log)) {}

  void set_registry(const varn_actions::registry::Registry* registry) { registry_ = registry; }
  void set_context(std::optional<varn_actions::context::ActionContext> context) {
    context_ = std::move(context);
  }
  void bind(bound_dispatch::Binding* binding) { binding_ = binding; }

  template <EncodableAction T>
  std::expected<void, varn_actions::ActionError> dispatch(
      varn_doc::Document& document, std::string type_name, const T& value,
      std::optional<varn_actions::context::ActionContext> context) {
    return dispatch_encoded(document, std::move(type_name), to_action_payload(value), std::move(context));
  }

  std::expected<void, varn_actions::ActionError> dispatch_encoded(
      varn_doc::Document& document, std::string type_name, std::expected<std::string, std::string> payload,
      std::optional<varn_actions::context::ActionContext> context);

  const varn_actions::executor::LocalTransport& transport() const { return transport_; }

 private:
  std::expected<void, varn_actions::ActionError> run(
      varn_doc::Document& document, std::string type_name, std::expected<std::string, std::string> payload,
      std::optional<varn_actions::context::ActionContext> context);

  LogSink log_;
  const varn_actions::registry::Registry* registry_ = nullptr;
  std::optional<varn_actions::context::ActionContext> context_;
  bound_dispatch::Binding* binding_ = nullptr;
  varn_actions::executor::LocalTransport transport_;
};

}  // namespace varn_ui::action_host
