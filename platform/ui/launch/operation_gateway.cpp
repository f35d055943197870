/*
 * Carries operation requests from an inbox to the application and sends the outcomes back as JSON.
 * step takes the queued messages and then polls unfinished work; an invocation goes through the
 * action gateway, whose callback runs a view operation or starts a background one. Immediate
 * answers are sent at once, while started work waits in pending_ under its ticket until polling
 * brings a final result. The destructor answers whatever is still waiting.
 */
#include "platform/ui/launch/operation_gateway.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/actions/gateway.hpp"
#include "platform/base/overloaded.hpp"

namespace varn_ui::launch {
namespace {

using varn_actions::ActionError;
using varn_actions::EncodedAction;
using varn_actions::resource::OperationKind;

// Fills the ticket with random bytes from the kernel, so the background operation it is given to
// can be told apart from others without a counter.
std::expected<app::Ticket, std::string> fresh_ticket() {
  app::Ticket ticket{};
  std::size_t filled = 0;
  while (filled < ticket.size()) {
    // getrandom may deliver fewer bytes than asked, so each round requests only the rest, starting
    // behind what is filled. A signal that interrupts the call just repeats the round.
    const ssize_t got = ::getrandom(ticket.data() + filled, ticket.size() - filled, 0);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return std::unexpected(std::string("cannot draw an operation ticket: ") + std::strerror(errno));
    }
    filled += static_cast<std::size_t>(got);
  }
  return ticket;
}

nlohmann::json operation_success(const std::string& type_name, std::string_view status) {
  return varn_actions::gateway::outcome_json(nlohmann::json{{"operation", type_name}, {"status", status}});
}

nlohmann::json unsupported(const std::string& type_name) {
  return operation_failure("varn.operation_unsupported",
                           "the application does not handle operation " + type_name);
}

nlohmann::json abandoned() {
  return operation_failure("varn.operation_abandoned", "the application ended before the operation finished");
}

nlohmann::json no_document() {
  return operation_failure("varn.no_document", "the application has no shared document open");
}

// What the application made of an operation: a final answer, or a started background
// operation to poll.
struct Answered {
  nlohmann::json outcome;
};
struct Started {
  app::Ticket ticket;
};
using OperationStep = std::variant<Answered, Started>;

OperationStep run_view(app::App& app, const EncodedAction& operation) {
  const auto result =
      app.run_operation(static_cast<app::RequestedKind>(OperationKind::View), operation.type_name, operation.payload);
  return std::visit(varn_base::Overloaded{
                        [&](const app::operation::NotHandled&) { return Answered{unsupported(operation.type_name)}; },
                        [&](const app::operation::Done&) {
                          return Answered{operation_success(operation.type_name, "done")};
                        },
                        [&](const app::operation::Failed& failed) {
                          return Answered{operation_failure("varn.operation_failed", failed.message)};
                        },
                    },
                    result);
}

// Draws the ticket before the application is called, because the application receives it as the
// handle for later polls. Only the Started result leads to polling; work that completes or fails
// at once is answered like a view operation.
OperationStep start_background(app::App& app, const EncodedAction& operation) {
  auto ticket = fresh_ticket();
  if (!ticket) {
    return Answered{varn_actions::gateway::outcome_json(
        std::unexpected(ActionError{ActionError::Code::internal, ticket.error(), {}}))};
  }
  const auto result = app.start_operation(*ticket, static_cast<app::RequestedKind>(OperationKind::Background),
                                          operation.type_name, operation.payload);
  return std::visit(
      varn_base::Overloaded{
          [&](const app::operation::NotHandled&) -> OperationStep { return Answered{unsupported(operation.type_name)}; },
          [&](const app::operation::Started&) -> OperationStep { return Started{*ticket}; },
          [&](const app::operation::Completed&) -> OperationStep {
            return Answered{operation_success(operation.type_name, "completed")};
          },
          [&](const app::operation::Failed& failed) -> OperationStep {
            return Answered{operation_failure("varn.operation_failed", failed.message)};
          },
      },
      result);
}

}  // namespace

nlohmann::json operation_failure(std::string_view code, std::string_view message) {
  return {{"ok", false}, {"error", {{"code", code}, {"message", message}}}};
}

OperationGateway::OperationGateway(app::App& app, const varn_actions::registry::Registry& registry,
                                   varn_doc::Document* document, app::OperationInbox inbox,
                                   std::optional<varn_actions::context::ActionContext> context)
    : app_(app), registry_(registry), document_(document), inbox_(std::move(inbox)), context_(std::move(context)) {}

// Callers still owed an answer get one: first those with started work, then those whose message
// was never taken. A Cancel carries no reply, so it is dropped.
OperationGateway::~OperationGateway() {
  for (Pending& pending : pending_) {
    pending.reply(abandoned());
  }
  while (auto message = inbox_.try_receive()) {
    std::visit(varn_base::Overloaded{
                   [](app::outside::Invoke& invoke) { invoke.request.reply(abandoned()); },
                   [](app::outside::Describe& describe) { describe.reply(abandoned()); },
                   [](app::outside::Cancel&) {},
               },
               *message);
  }
}

void OperationGateway::step() {
  // The count is taken once, so messages that arrive during the loop wait for the next step and
  // cannot keep polling from its turn.
  for (std::size_t queued = inbox_.queued(); queued > 0; --queued) {
    auto message = inbox_.try_receive();
    if (!message) {
      break;
    }
    std::visit(varn_base::Overloaded{
                   [&](app::outside::Invoke& invoke) { perform(invoke.id, std::move(invoke.request)); },
                   [&](app::outside::Describe& request) { describe(std::move(request.reply)); },
                   [&](app::outside::Cancel& request) { cancel(request.id); },
               },
               *message);
  }
  // Runs after the messages, so a cancel taken in this step reaches the application in the same
  // step, and work started just now is polled for the first time.
  poll_pending();
}

void OperationGateway::perform(app::RequestId id, app::OperationRequest request) {
  if (document_ == nullptr) {
    request.reply(no_document());
    return;
  }
  // Both are filled by the callback below while invoke runs. If they are still empty afterwards,
  // no operation was reached.
  std::optional<OperationStep> operation_step;
  std::optional<std::string> operation_type;
  varn_actions::gateway::InvokeTargets targets{
      registry_, *document_, transport_,
      [&](const EncodedAction& operation) -> std::expected<nlohmann::json, ActionError> {
        // The framework has already checked the declared kind against the registered one.
        auto kind = registry_.operation_kind(operation);
        if (!kind) {
          return std::unexpected(kind.error());
        }
        operation_type = operation.type_name;
        operation_step =
            *kind == OperationKind::View ? run_view(app_, operation) : start_background(app_, operation);
        // Only a placeholder for the gateway; the real answer travels in operation_step.
        return nlohmann::json::object();
      },
      context_};
  const auto outcome = varn_actions::gateway::invoke(app_.action_resources(*document_), request.resource_id,
                                                     request.action_id, request.args, std::move(targets));
  // Either invoke failed, or it succeeded without reaching an operation; in both cases its own
  // outcome is the answer.
  if (!outcome || !operation_step) {
    request.reply(varn_actions::gateway::outcome_json(outcome));
    return;
  }
  if (auto* started = std::get_if<Started>(&*operation_step)) {
    // The reply moves into the list, so this request is answered later by poll_pending, or by the
    // destructor.
    pending_.push_back(Pending{id, started->ticket, *operation_type, false, std::move(request.reply)});
    return;
  }
  request.reply(std::move(std::get<Answered>(*operation_step).outcome));
}

void OperationGateway::describe(app::OperationReply reply) {
  if (document_ == nullptr) {
    reply(no_document());
    return;
  }
  reply(varn_actions::gateway::outcome_json(
      varn_actions::gateway::describe_catalogue(app_.action_resources(*document_))));
}

void OperationGateway::cancel(app::RequestId id) {
  // A request that already ended, or never started background work, has nothing to cancel.
  for (Pending& pending : pending_) {
    // Only sets a flag: the application hears of it at the next poll, and the caller gets its
    // answer through the original request's reply.
    if (pending.id == id) {
      pending.cancel = true;
    }
  }
}

void OperationGateway::poll_pending() {
  // i advances only past work that is still running. After an erase the next entry has moved into
  // slot i: with three entries and the second finished, the third is now at index 1 and is polled
  // next.
  for (std::size_t i = 0; i < pending_.size();) {
    Pending& pending = pending_[i];
    // The cancel flag stays set: an application that cannot stop the work yet is asked again.
    const auto result = app_.poll_operation(pending.ticket, pending.cancel);
    std::optional<nlohmann::json> outcome = std::visit(
        varn_base::Overloaded{
            [](const app::operation::NoNews&) -> std::optional<nlohmann::json> { return std::nullopt; },
            [&](const app::operation::Completed&) -> std::optional<nlohmann::json> {
              return operation_success(pending.type_name, "completed");
            },
            [](const app::operation::FailedWithCode& failed) -> std::optional<nlohmann::json> {
              return operation_failure(failed.code, failed.message);
            },
            [](const app::operation::Cancelled& cancelled) -> std::optional<nlohmann::json> {
              return operation_failure("varn.operation_cancelled", cancelled.message);
            },
        },
        result);
    if (!outcome) {
      ++i;
      continue;
    }
    // The reply is moved out first because erase overwrites or destroys this entry, and pending
    // must not be used after it. The entry is gone before the reply runs.
    app::OperationReply reply = std::move(pending.reply);
    pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
    reply(std::move(*outcome));
  }
}

}  // namespace varn_ui::launch
