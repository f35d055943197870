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
  // Every write of one action becomes one change, so replicas see it whole or not at all; a
  // failed apply step leaves the transaction uncommitted, which undoes its writes.
  const std::size_t history_before = document.changes().size();
  varn_doc::Transaction transaction(document);
  if (auto applied = action(document); !applied) {
    return std::unexpected(ActionError{ActionError::Code::apply_failed, std::move(applied.error()), {}});
  }
  if (auto committed = transaction.commit(); !committed) {
    // A change the store refused is still made, and is stored with the next write.
    const bool made = document.changes().size() > history_before;
    std::string message = made ? "applied but not stored yet: " + committed.error() : committed.error();
    return std::unexpected(ActionError{ActionError::Code::apply_failed, std::move(message), {}});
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
