#pragma once
// Everything a user can activate. Hit regions, keys, semantic controls, the control socket and
// the operation runner's view operations all end in one `activate(UiTarget)`.
#include <cstddef>
#include <variant>

#include "platform/base/uuid.hpp"
#include "remote/doc/connection_profile.hpp"

namespace remote::app {

namespace target {

using varn_base::Uuid;

struct ShowList {
  friend bool operator==(const ShowList&, const ShowList&) = default;
};
struct NewConnection {
  friend bool operator==(const NewConnection&, const NewConnection&) = default;
};
struct Edit {
  Uuid id;
  friend bool operator==(const Edit&, const Edit&) = default;
};
// Opens a session without confirmation (preview states, the runner's Connect).
struct StartSession {
  Uuid id;
  friend bool operator==(const StartSession&, const StartSession&) = default;
};
// The connect flow with its confirmation.
struct Connect {
  Uuid id;
  friend bool operator==(const Connect&, const Connect&) = default;
};
struct Select {
  Uuid id;
  friend bool operator==(const Select&, const Select&) = default;
};
struct ToggleFavorite {
  Uuid id;
  friend bool operator==(const ToggleFavorite&, const ToggleFavorite&) = default;
};
struct Delete {
  Uuid id;
  friend bool operator==(const Delete&, const Delete&) = default;
};
struct TrustHostKey {
  Uuid id;
  friend bool operator==(const TrustHostKey&, const TrustHostKey&) = default;
};
struct ForgetHostKey {
  Uuid id;
  friend bool operator==(const ForgetHostKey&, const ForgetHostKey&) = default;
};
struct Confirm {
  friend bool operator==(const Confirm&, const Confirm&) = default;
};
struct CancelConfirmation {
  friend bool operator==(const CancelConfirmation&, const CancelConfirmation&) = default;
};
// Field numbers: 0 search, 1 name, 2 host, 3 port, 4 user, 5 group.
struct Focus {
  std::size_t field = 0;
  friend bool operator==(const Focus&, const Focus&) = default;
};
struct SetKind {
  doc::ConnectionKind kind = doc::ConnectionKind::Ssh;
  friend bool operator==(const SetKind&, const SetKind&) = default;
};
struct SetAuth {
  doc::AuthMethod method = doc::AuthMethod::Password;
  friend bool operator==(const SetAuth&, const SetAuth&) = default;
};
struct Save {
  friend bool operator==(const Save&, const Save&) = default;
};
struct CancelForm {
  friend bool operator==(const CancelForm&, const CancelForm&) = default;
};
struct ToggleScale {
  friend bool operator==(const ToggleScale&, const ToggleScale&) = default;
};
struct ToggleFullscreen {
  friend bool operator==(const ToggleFullscreen&, const ToggleFullscreen&) = default;
};
struct Disconnect {
  friend bool operator==(const Disconnect&, const Disconnect&) = default;
};
struct PickDevice {
  std::size_t index = 0;
  friend bool operator==(const PickDevice&, const PickDevice&) = default;
};
struct ToggleNavigation {
  friend bool operator==(const ToggleNavigation&, const ToggleNavigation&) = default;
};

}  // namespace target

using UiTarget =
    std::variant<target::ShowList, target::NewConnection, target::Edit, target::StartSession, target::Connect,
                 target::Select, target::ToggleFavorite, target::Delete, target::TrustHostKey,
                 target::ForgetHostKey, target::Confirm, target::CancelConfirmation, target::Focus,
                 target::SetKind, target::SetAuth, target::Save, target::CancelForm, target::ToggleScale,
                 target::ToggleFullscreen, target::Disconnect, target::PickDevice, target::ToggleNavigation>;

}  // namespace remote::app
