/*
 * Sorts operations into views and background work by their variant alternative.
 */
#include "remote/actions/remote_operation.hpp"

namespace remote::actions {

varn_actions::resource::OperationKind operation_kind(const RemoteOperation& operation) {
  using varn_actions::resource::OperationKind;
  // A new alternative counts as background work unless it is added here; the compiler gives no
  // warning.
  const bool is_view = std::holds_alternative<ShowConnections>(operation) ||
                       std::holds_alternative<NewConnectionForm>(operation) ||
                       std::holds_alternative<EditConnection>(operation);
  return is_view ? OperationKind::View : OperationKind::Background;
}

}  // namespace remote::actions
