#pragma once
// RemoteAction: a change to the saved connections, applied to the shared document. The variant
// order is the order of the externally tagged JSON variants.
#include <cstdint>
#include <string>
#include <variant>

#include "platform/base/uuid.hpp"
#include "remote/doc/connection_profile.hpp"

namespace remote::actions {

struct UpsertConnection {
  varn_base::Uuid id{};
  std::string name{};
  std::string host{};
  std::uint16_t port = 0;
  std::string user{};
  doc::ConnectionKind kind = doc::ConnectionKind::Ssh;
  doc::AuthMethod auth = doc::AuthMethod::Password;
  std::string group{};

  static UpsertConnection from_profile(const doc::ConnectionProfile& profile);
  friend bool operator==(const UpsertConnection&, const UpsertConnection&) = default;
};

struct RenameConnection {
  varn_base::Uuid id{};
  std::string name{};
  friend bool operator==(const RenameConnection&, const RenameConnection&) = default;
};

struct SetFavorite {
  varn_base::Uuid id{};
  bool favorite = false;
  friend bool operator==(const SetFavorite&, const SetFavorite&) = default;
};

struct DeleteConnection {
  varn_base::Uuid id{};
  friend bool operator==(const DeleteConnection&, const DeleteConnection&) = default;
};

using RemoteAction = std::variant<UpsertConnection, RenameConnection, SetFavorite, DeleteConnection>;

}  // namespace remote::actions
