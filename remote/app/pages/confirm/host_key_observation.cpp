/*
 * Reads the session's host key problem on behalf of one connection. The first function compares
 * the session's connection with the asked one, and the other two build on it, so a session of a
 * different connection reports neither a waiting nor a changed key.
 */
#include "remote/app/pages/confirm/host_key_observation.hpp"

#include "remote/app/remote_app.hpp"

namespace remote::app::pages::confirm {

std::optional<ssh::HostKeyProblem> host_key_observation(const RemoteApp& app, const varn_base::Uuid& id) {
  return app.session_connection == id ? host_key_problem_of(app.session) : std::nullopt;
}

std::optional<ssh::HostKeyIdentity> key_awaiting_trust(const RemoteApp& app, const varn_base::Uuid& id) {
  const auto problem = host_key_observation(app, id);
  // The pointer reaches into the local `problem`, so the identity is copied out before returning.
  const auto* waiting = problem ? std::get_if<ssh::HostKeyProblem::NeedsTrust>(&problem->kind) : nullptr;
  return waiting == nullptr ? std::nullopt : std::optional(waiting->observed);
}

bool key_changed(const RemoteApp& app, const varn_base::Uuid& id) {
  const auto problem = host_key_observation(app, id);
  return problem && std::holds_alternative<ssh::HostKeyProblem::Changed>(problem->kind);
}

}  // namespace remote::app::pages::confirm
