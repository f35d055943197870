#pragma once
// How callers outside the window reach the application: by invoking a published action (the
// launcher's operation gateway answers) or a semantic control of the last painted frame. Both
// are queues the UI thread drains once per loop turn without waiting, so a producer may live on
// any thread; a control socket is one more producer. Every accepted request is answered exactly
// once, on the UI thread, also when the application ends first.
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "platform/actions/action_args.hpp"
#include "platform/base/channel.hpp"
#include "platform/ui/widget/semantic_action_bindings.hpp"

namespace varn_ui::app {

// {"ok": true, "result": ...} or {"ok": false, "error": {"code", "message"[, "reason_code"]}}.
using OperationReply = std::move_only_function<void(nlohmann::json outcome)>;
// Whether the control existed in the last painted frame and the application handled it.
using ControlReply = std::move_only_function<void(bool handled)>;

// Names a submitted operation request, so its caller can cancel it.
using RequestId = std::uint64_t;

struct OperationRequest {
  std::string resource_id;
  std::string action_id;
  varn_actions::params::ActionArgs args;
  OperationReply reply;
};

struct ControlRequest {
  std::string id;
  widget::Invocation invocation;
  ControlReply reply;
};

namespace outside {

struct Invoke {
  RequestId id = 0;
  OperationRequest request;
};
// Asks a started background operation to stop: its next poll carries the cancel flag.
struct Cancel {
  RequestId id = 0;
};
// The catalogue as the gateway describes it, in the reply's "result".
struct Describe {
  OperationReply reply;
};

using OperationMessage = std::variant<Invoke, Cancel, Describe>;

}  // namespace outside

using OperationInbox = varn_base::Receiver<outside::OperationMessage>;
using ControlInbox = varn_base::Receiver<ControlRequest>;

// The producers' end of the operation queue. Copyable; every copy may be used from any thread.
// Nothing here waits: a full queue or an ended application is an error, and the reply of a
// refused submission is never called.
class OperationSubmitter {
 public:
  std::expected<RequestId, std::string> submit(OperationRequest request);
  std::expected<void, std::string> cancel(RequestId id);
  std::expected<void, std::string> describe(OperationReply reply);

 private:
  friend std::pair<OperationSubmitter, OperationInbox> make_operation_queue(std::size_t capacity);
  OperationSubmitter(varn_base::Sender<outside::OperationMessage> sender,
                     std::shared_ptr<std::atomic<RequestId>> next_id)
      : sender_(std::move(sender)), next_id_(std::move(next_id)) {}

  std::expected<void, std::string> send(outside::OperationMessage message);

  varn_base::Sender<outside::OperationMessage> sender_;
  std::shared_ptr<std::atomic<RequestId>> next_id_;
};

// The producers' end of the control queue; the same rules as OperationSubmitter.
class ControlSubmitter {
 public:
  std::expected<void, std::string> submit(ControlRequest request);

 private:
  friend std::pair<ControlSubmitter, ControlInbox> make_control_queue(std::size_t capacity);
  explicit ControlSubmitter(varn_base::Sender<ControlRequest> sender) : sender_(std::move(sender)) {}

  varn_base::Sender<ControlRequest> sender_;
};

struct OutsideCallers {
  OperationSubmitter operations;
  ControlSubmitter controls;
};

inline constexpr std::size_t default_queue_capacity = 64;

std::pair<OperationSubmitter, OperationInbox> make_operation_queue(std::size_t capacity = default_queue_capacity);
std::pair<ControlSubmitter, ControlInbox> make_control_queue(std::size_t capacity = default_queue_capacity);

}  // namespace varn_ui::app
