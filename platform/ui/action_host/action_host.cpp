#include "platform/ui/action_host/action_host.hpp"

#include <cstdio>

namespace varn_ui::action_host {

using varn_actions::ActionError;
using varn_actions::context::ActionContext;

void write_to_stderr(const LogRecord& record) {
  std::fprintf(stderr, "WARN %s: %s\n", record.message.c_str(), record.error.c_str());
}

std::expected<void, ActionError> ActionHost::dispatch_encoded(varn_doc::Document& document,
                                                              std::string type_name,
                                                              std::expected<std::string, std::string> payload,
                                                              std::optional<ActionContext> context) {
  auto outcome = run(document, std::move(type_name), std::move(payload), std::move(context));
  if (!outcome && log_) {
    log_(LogRecord{LogLevel::Warning, "action dispatch failed", outcome.error().display()});
  }
  return outcome;
}

std::expected<void, ActionError> ActionHost::run(varn_doc::Document& document, std::string type_name,
                                                 std::expected<std::string, std::string> payload,
                                                 std::optional<ActionContext> context) {
  if (!payload) {
    return std::unexpected(ActionError{ActionError::Code::internal, std::move(payload.error()), {}});
  }
  if (registry_ == nullptr) {
    return std::unexpected(ActionError{ActionError::Code::internal, "action host has no registry", {}});
  }
  varn_actions::EncodedAction action{std::move(type_name), std::move(*payload)};

  const auto bound_heads = bound_dispatch::typed_action_before(binding_, document);
  const auto heads_before = bound_heads ? *bound_heads : document.heads();
  const auto actor_bytes = document.actor_bytes();
  std::vector<std::uint8_t> actor(actor_bytes.begin(), actor_bytes.end());

  std::optional<ActionContext> merged = context;
  if (context && context_) {
    merged = context->enriched_by(*context_);
  } else if (!context) {
    merged = context_;
  }

  auto applied = merged ? varn_actions::executor::dispatch_by_with_context(*registry_, document, action,
                                                                           transport_, *merged)
                        : varn_actions::executor::dispatch_by(*registry_, document, action, transport_);
  if (!applied) {
    return applied;
  }
  if (bound_heads && binding_ != nullptr) {
    bound_dispatch::report_typed_action(
        *binding_, bound_dispatch::TypedActionRecord{std::move(action), heads_before, document.heads(),
                                                     std::move(actor), merged});
  }
  return {};
}

}  // namespace varn_ui::action_host
