#pragma once
// The single background operation an outside caller started and is polling.
#include <cstdint>
#include <variant>

#include "platform/base/reply.hpp"
#include "platform/base/uuid.hpp"
#include "platform/ui/app/operations.hpp"
#include "remote/ssh/ssh_input.hpp"

namespace remote::app {

struct ConnectingOperation {
  varn_ui::app::Ticket ticket{};
  varn_base::Uuid connection;
  std::uint64_t generation = 0;
};

struct DeliveringTextOperation {
  varn_ui::app::Ticket ticket{};
  varn_base::Uuid connection;
  std::uint64_t generation = 0;
  varn_base::ReplyReceiver<ssh::InputResult> acknowledgement;
};

using RunningOperation = std::variant<ConnectingOperation, DeliveringTextOperation>;

}  // namespace remote::app
