#pragma once
// The one routine that trusts or forgets an SSH host key for a saved connection, for the
// confirmation dialog and for outside callers alike. It re-checks what the live session reports
// (the key awaiting trust, or a changed key) at the moment of writing, then writes the private
// host-key store. Each caller words the failures in its own table of texts.
#include <expected>
#include <optional>
#include <string>

#include "remote/doc/connection_profile.hpp"
#include "remote/ssh/host_key_identity.hpp"

namespace remote::app {
class RemoteApp;

enum class HostKeyChange { Trust, Forget };

enum class HostKeyError {
  KeyNoLongerAwaitingTrust,  // trust: the session no longer reports this key as new
  KeyNotChanged,             // forget: the session no longer reports a changed key
  StorageUnavailable,        // no private host-key store could be used
  WriteFailed,               // the store refused the change
  NoPin,                     // forget: the store held no pin for the target
};

struct HostKeyFailure {
  HostKeyError error = HostKeyError::WriteFailed;
  std::string detail;  // the store's own words, for StorageUnavailable and WriteFailed
};

// Trust pins `observed` for the profile's host and port; Forget removes the pin.
std::expected<void, HostKeyFailure> change_host_key(const RemoteApp& app, HostKeyChange change,
                                                    const doc::ConnectionProfile& profile,
                                                    const ssh::HostKeyIdentity* observed);

// The notice the confirmation dialog shows.
std::string dialog_text(HostKeyChange change, const HostKeyFailure& failure);
// What an outside caller's operation fails with; none when the operation counts as done (a pin
// that is already gone is what forgetting asked for).
std::optional<std::string> operation_text(HostKeyChange change, const HostKeyFailure& failure);

}  // namespace remote::app
