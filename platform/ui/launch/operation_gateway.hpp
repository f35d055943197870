#pragma once
// The launcher's gateway for outside callers: resolves a request (resource id, action id,
// arguments) against the application's current catalogue exactly as the action framework's
// gateway does, applies typed actions to the document, and hands operations to the
// application's run or start callbacks. A started background operation gets a fresh random
// ticket and is polled once per loop turn until it ends; only then is its caller answered.
//
// Answers are JSON in the framework's outcome shape. Operation failures carry these codes:
//   varn.operation_unsupported  the application does not handle the operation type
//   varn.operation_failed       run or start failed (the application's message)
//   <the application's code>    a started operation failed
//   varn.operation_cancelled    a started operation was cancelled
//   varn.operation_abandoned    the application ended before the operation did
//   varn.no_document            the launch has no shared document to resolve against
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/actions/context.hpp"
#include "platform/actions/executor.hpp"
#include "platform/actions/registry.hpp"
#include "platform/ui/app/app.hpp"
#include "platform/ui/app/outside_callers.hpp"

namespace varn_ui::launch {

class OperationGateway {
 public:
  // `document` may be null when the launch opened none; every request is then refused.
  // `context` travels with every typed action applied here.
  OperationGateway(app::App& app, const varn_actions::registry::Registry& registry, varn_doc::Document* document,
                   app::OperationInbox inbox,
                   std::optional<varn_actions::context::ActionContext> context = std::nullopt);
  // Answers every request still queued or pending with varn.operation_abandoned.
  ~OperationGateway();
  OperationGateway(const OperationGateway&) = delete;
  OperationGateway& operator=(const OperationGateway&) = delete;

  // One loop turn: performs the requests queued before this call in order, then polls every
  // started operation once. Requests submitted while it runs wait for the next turn.
  void step();
  // While true the loop should turn at frame rate, so polls are not held back by idle waits.
  bool has_pending() const { return !pending_.empty(); }

 private:
  struct Pending {
    app::RequestId id = 0;
    app::Ticket ticket{};
    std::string type_name;
    bool cancel = false;
    app::OperationReply reply;
  };

  void perform(app::RequestId id, app::OperationRequest request);
  void describe(app::OperationReply reply);
  void cancel(app::RequestId id);
  void poll_pending();

  app::App& app_;
  const varn_actions::registry::Registry& registry_;
  varn_doc::Document* document_;
  app::OperationInbox inbox_;
  std::optional<varn_actions::context::ActionContext> context_;
  varn_actions::executor::LocalTransport transport_;
  std::vector<Pending> pending_;
};

// The failure shape for codes the action framework has no name for.
nlohmann::json operation_failure(std::string_view code, std::string_view message);

}  // namespace varn_ui::launch
