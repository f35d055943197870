#pragma once
// RemoteOperation: a navigation step or a piece of background work on a live session,
// performed by the operation runner. The variant order is the order of the JSON variants.
#include <string>
#include <variant>

#include "platform/actions/resource.hpp"
#include "platform/base/uuid.hpp"
#include "remote/ssh/host_key_identity.hpp"

namespace remote::actions {

struct ShowConnections {
  friend bool operator==(const ShowConnections&, const ShowConnections&) = default;
};
struct NewConnectionForm {
  friend bool operator==(const NewConnectionForm&, const NewConnectionForm&) = default;
};
struct EditConnection {
  varn_base::Uuid connection_id{};
  friend bool operator==(const EditConnection&, const EditConnection&) = default;
};
struct Connect {
  varn_base::Uuid connection_id{};
  friend bool operator==(const Connect&, const Connect&) = default;
};
struct Disconnect {
  varn_base::Uuid connection_id{};
  friend bool operator==(const Disconnect&, const Disconnect&) = default;
};
struct SendText {
  varn_base::Uuid connection_id{};
  std::string text{};
  friend bool operator==(const SendText&, const SendText&) = default;
};
struct TrustSshHostKey {
  varn_base::Uuid connection_id{};
  ssh::HostKeyIdentity observed{};
  friend bool operator==(const TrustSshHostKey&, const TrustSshHostKey&) = default;
};
struct ForgetSshHostKey {
  varn_base::Uuid connection_id{};
  friend bool operator==(const ForgetSshHostKey&, const ForgetSshHostKey&) = default;
};

using RemoteOperation = std::variant<ShowConnections, NewConnectionForm, EditConnection, Connect, Disconnect,
                                     SendText, TrustSshHostKey, ForgetSshHostKey>;

// Navigation steps are views; everything that touches a session runs in the background.
varn_actions::resource::OperationKind operation_kind(const RemoteOperation& operation);

}  // namespace remote::actions
