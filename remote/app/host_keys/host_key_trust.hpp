#pragma once
// The one routine that trusts or forgets an SSH host key for a saved connection, for the
// confirmation dialog and for outside callers alike. It re-checks what the live session reports
// now (the key awaiting trust, or a changed key), then writes the private host-key store. Each
// caller words the failures in its own table of texts.
#include <expected>
#include <optional>
#include <string>

#include "remote/app/host_keys/host_key_change.hpp"
#include "remote/doc/connection_profile.hpp"
#include "remote/ssh/host_key_identity.hpp"
#include "remote/ssh/host_key_problem.hpp"

namespace remote::app {

// The key an SSH session reports as new and waiting for trust, if it does.
std::optional<ssh::HostKeyIdentity> key_awaiting_trust(const std::optional<ssh::HostKeyProblem>& problem);
// Whether an SSH session reports a key that differs from the pinned one.
bool key_changed(const std::optional<ssh::HostKeyProblem>& problem);

// Trust pins `approved` for the profile's host and port when the session (`reported`, what it
// says about the profile's server now) still waits for exactly that key; Forget removes the pin
// while the session still reports a changed key.
std::expected<void, HostKeyFailure> change_host_key(HostKeyChange change, const doc::ConnectionProfile& profile,
                                                    const ssh::HostKeyIdentity* approved,
                                                    const std::optional<ssh::HostKeyProblem>& reported);

// The notice the confirmation dialog shows.
std::string dialog_text(HostKeyChange change, const HostKeyFailure& failure);
// What an outside caller's operation fails with; none when the operation counts as done (a pin
// that is already gone is what forgetting asked for).
std::optional<std::string> operation_text(HostKeyChange change, const HostKeyFailure& failure);

}  // namespace remote::app
