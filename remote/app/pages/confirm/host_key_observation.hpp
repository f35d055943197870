#pragma once
// What the current session reports about the server key of its last attempt, read for one
// connection: only an SSH session of that very connection has anything to say.
#include <optional>

#include "platform/base/uuid.hpp"
#include "remote/ssh/host_key_problem.hpp"

namespace remote::app {
class RemoteApp;
}

namespace remote::app::pages::confirm {

std::optional<ssh::HostKeyProblem> host_key_observation(const RemoteApp& app, const varn_base::Uuid& id);

// The identity of a key awaiting trust; nothing for a changed key, a store error or no report.
std::optional<ssh::HostKeyIdentity> key_awaiting_trust(const RemoteApp& app, const varn_base::Uuid& id);
bool key_changed(const RemoteApp& app, const varn_base::Uuid& id);

}  // namespace remote::app::pages::confirm
