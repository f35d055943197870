#pragma once
// The open confirmation dialog. Each kind remembers the target as it was when the dialog opened
// (its signature), so confirming can refuse a profile that changed in the meantime.
#include <string>
#include <variant>

#include "platform/base/uuid.hpp"
#include "remote/doc/connection_profile.hpp"
#include "remote/ssh/host_key_identity.hpp"

namespace remote::app {

namespace confirmation {
struct Connect {
  varn_base::Uuid connection;
  std::string signature;
  friend bool operator==(const Connect&, const Connect&) = default;
};
struct Delete {
  varn_base::Uuid connection;
  std::string signature;
  friend bool operator==(const Delete&, const Delete&) = default;
};
struct TrustHostKey {
  varn_base::Uuid connection;
  std::string signature;
  ssh::HostKeyIdentity observed;
  friend bool operator==(const TrustHostKey&, const TrustHostKey&) = default;
};
struct ForgetHostKey {
  varn_base::Uuid connection;
  std::string signature;
  friend bool operator==(const ForgetHostKey&, const ForgetHostKey&) = default;
};
}  // namespace confirmation

using PendingConfirmation = std::variant<confirmation::Connect, confirmation::Delete,
                                         confirmation::TrustHostKey, confirmation::ForgetHostKey>;

// Kind, host, port, user and authentication label joined with "|": what must not change between
// opening a dialog and confirming it (the name and the group may).
std::string target_signature(const doc::ConnectionProfile& profile);

// Every kind names its connection and remembers its signature.
const varn_base::Uuid& connection_of(const PendingConfirmation& pending);
const std::string& signature_of(const PendingConfirmation& pending);

}  // namespace remote::app
