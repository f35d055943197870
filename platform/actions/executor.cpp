#include "platform/actions/executor.hpp"

#include "platform/doc/document.hpp"

namespace varn_actions::executor {
namespace {

std::expected<void, ActionError> dispatch(const registry::Registry& registry, varn_doc::Document& document,
                                          const EncodedAction& action, Transport& transport,
                                          const context::ActionContext* context) {
  auto prepared = registry.prepare(action);
  if (!prepared) {
    return std::unexpected(std::move(prepared.error()));
  }
  return transport.apply(document, *prepared, context);
}

}  // namespace

std::expected<void, ActionError> LocalTransport::apply(varn_doc::Document& document,
                                                       const registry::PreparedAction& action,
                                                       const context::ActionContext* context) {
  // Every write of one action becomes one change, so replicas see it whole or not at all.
  varn_doc::Transaction transaction(document);
  auto applied = action(document);
  auto committed = transaction.commit();
  if (!applied) {
    return std::unexpected(ActionError{ActionError::Code::apply_failed, std::move(applied.error()), {}});
  }
  if (!committed) {
    return std::unexpected(ActionError{ActionError::Code::apply_failed, std::move(committed.error()), {}});
  }
  last_context_ = context != nullptr ? std::optional(*context) : std::nullopt;
  return {};
}

std::expected<void, ActionError> dispatch_by(const registry::Registry& registry, varn_doc::Document& document,
                                             const EncodedAction& action, Transport& transport) {
  return dispatch(registry, document, action, transport, nullptr);
}

std::expected<void, ActionError> dispatch_by_with_context(const registry::Registry& registry,
                                                          varn_doc::Document& document,
                                                          const EncodedAction& action, Transport& transport,
                                                          const context::ActionContext& context) {
  return dispatch(registry, document, action, transport, &context);
}

}  // namespace varn_actions::executor
