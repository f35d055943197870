#pragma once
// Running a typed action: find its handler, decode the payload (nothing is touched when that
// fails), then let a transport apply it. The local transport applies it in this process as one
// change of the document.
#include <expected>
#include <optional>

#include "platform/actions/action_error.hpp"
#include "platform/actions/context.hpp"
#include "platform/actions/encoded_action.hpp"
#include "platform/actions/registry.hpp"

namespace varn_actions::executor {

class Transport {
 public:
  virtual ~Transport() = default;
  virtual std::expected<void, ActionError> apply(varn_doc::Document& document,
                                                 const registry::PreparedAction& action,
                                                 const context::ActionContext* context) = 0;
};

class LocalTransport final : public Transport {
 public:
  std::expected<void, ActionError> apply(varn_doc::Document& document, const registry::PreparedAction& action,
                                         const context::ActionContext* context) override;

  // The context of the last action applied, for whoever keeps a history of changes.
  const std::optional<context::ActionContext>& last_context() const { return last_context_; }

 private:
  std::optional<context::ActionContext> last_context_;
};

std::expected<void, ActionError> dispatch_by(const registry::Registry& registry, varn_doc::Document& document,
                                             const EncodedAction& action, Transport& transport);

std::expected<void, ActionError> dispatch_by_with_context(const registry::Registry& registry,
                                                          varn_doc::Document& document,
                                                          const EncodedAction& action, Transport& transport,
                                                          const context::ActionContext& context);

}  // namespace varn_actions::executor
