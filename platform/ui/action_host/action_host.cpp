/*
 * Runs an encoded action on a document through the registry. dispatch_encoded wraps run, so every
 * error run returns is logged in one place, provided a log callback is set. A success is reported
 * to the active binding, if any, with the document heads from before and after.
 */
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
  // A payload that arrives as an error becomes an internal error here, before the document is
  // touched.
  if (!payload) {
    return std::unexpected(ActionError{ActionError::Code::internal, std::move(payload.error()), {}});
  }
  if (registry_ == nullptr) {
    return std::unexpected(ActionError{ActionError::Code::internal, "action host has no registry", {}});
  }
  varn_actions::EncodedAction action{std::move(type_name), std::move(*payload)};

  // Heads before and after are recorded only for an active binding; nothing else reads them.
  const auto heads_before = bound_dispatch::typed_action_before(binding_, document);
  // When both contexts exist, the caller's is enriched by the host's; when only one exists, it is
  // used as it is; with neither, the dispatch below takes the variant without a context.
  const std::optional<ActionContext> merged =
      context ? (context_ ? context->enriched_by(*context_) : *context) : context_;

  // Must come after heads_before is read, or those heads would already include this action. The
  // action is not moved here because the report still needs it.
  auto applied = merged ? varn_actions::executor::dispatch_by_with_context(*registry_, document, action,
                                                                           transport_, *merged)
                        : varn_actions::executor::dispatch_by(*registry_, document, action, transport_);
  // Returning here keeps failed actions from being reported to the binding.
  if (!applied) {
    return applied;
  }
  if (heads_before) {
    // Kept in a local so that both iterators below come from the same object.
    const auto actor = document.actor_bytes();
    bound_dispatch::report_typed_action(
        *binding_,
        bound_dispatch::TypedActionRecord{
            std::move(action), *heads_before, document.heads(), {actor.begin(), actor.end()}, merged});
  }
  return {};
}

}  // namespace varn_ui::action_host
