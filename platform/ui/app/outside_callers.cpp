/*
 * Builds the two bounded queues and puts requests on them without waiting. Operation messages of
 * all three kinds pass through one send, which turns a failed try_send into a sentence for the
 * caller; control requests do the same on a channel of their own. Copies of an OperationSubmitter
 * share one id counter, so ids stay distinct across threads.
 */
#include "platform/ui/app/outside_callers.hpp"

namespace varn_ui::app {
namespace {

std::string refusal(varn_base::SendError error) {
  // Every error but `full` is worded as the application having ended.
  return error == varn_base::SendError::full ? "the application's request queue is full; try again"
                                             : "the application has ended";
}

}  // namespace

std::expected<void, std::string> OperationSubmitter::send(outside::OperationMessage message) {
  if (auto sent = sender_.try_send(std::move(message)); !sent) {
    return std::unexpected(refusal(sent.error()));
  }
  return {};
}

std::expected<RequestId, std::string> OperationSubmitter::submit(OperationRequest request) {
  // Relaxed order is enough because only the uniqueness of the number matters. A refused send
  // still spends its id: if 2 is refused, the next request gets 3.
  const RequestId id = next_id_->fetch_add(1, std::memory_order_relaxed);
  if (auto sent = send(outside::Invoke{id, std::move(request)}); !sent) {
    return std::unexpected(sent.error());
  }
  return id;
}

std::expected<void, std::string> OperationSubmitter::cancel(RequestId id) {
  // Success means only that the message was queued; whether the id names a running operation is
  // not checked here.
  return send(outside::Cancel{id});
}

std::expected<void, std::string> OperationSubmitter::describe(OperationReply reply) {
  return send(outside::Describe{std::move(reply)});
}

std::expected<void, std::string> ControlSubmitter::submit(ControlRequest request) {
  if (auto sent = sender_.try_send(std::move(request)); !sent) {
    return std::unexpected(refusal(sent.error()));
  }
  return {};
}

std::pair<OperationSubmitter, OperationInbox> make_operation_queue(std::size_t capacity) {
  auto [sender, receiver] = varn_base::make_channel<outside::OperationMessage>(capacity);
  // Ids start at 1 so a zero id never names a request.
  return {OperationSubmitter(std::move(sender), std::make_shared<std::atomic<RequestId>>(1)),
          std::move(receiver)};
}

std::pair<ControlSubmitter, ControlInbox> make_control_queue(std::size_t capacity) {
  auto [sender, receiver] = varn_base::make_channel<ControlRequest>(capacity);
  return {ControlSubmitter(std::move(sender)), std::move(receiver)};
}

}  // namespace varn_ui::app
