/*
 * Answers questions about a session that may be absent by looking at which alternative the variant
 * holds; a null pointer gives an empty result. Every alternative has a status, but only an SSH
 * transport can report a host key problem, and a login question comes from an SSH transport or
 * from the stored prompt of a display-only record.
 */
#include "remote/app/live_session.hpp"

#include "platform/base/overloaded.hpp"

namespace remote::app {

using session::SessionStatus;

std::optional<SessionStatus> status_of(const LiveSession* session) {
  if (session == nullptr) {
    return std::nullopt;
  }
  // There is no catch-all case, so a new alternative in LiveSession does not compile until it is
  // given a status here.
  return std::visit(varn_base::Overloaded{
                        [](const ssh::SshSession& ssh) { return ssh.status(); },
                        [](const rfb::VncSession& vnc) { return vnc.status(); },
                        [](const device::DeviceSession& device) { return device.status(); },
                        [](const FailedSession& failed) { return SessionStatus::failed(failed.message); },
                        [](const UnavailableSession& unavailable) {
                          return SessionStatus::unavailable(
                              std::string(doc::readiness_text(unavailable.readiness, unavailable.kind)));
                        },
                        [](const DisplayOnlySession& shown) { return shown.status; },
                    },
                    *session);
}

std::optional<ssh::HostKeyProblem> host_key_problem_of(const LiveSession* session) {
  if (session == nullptr) {
    return std::nullopt;
  }
  const auto* ssh = std::get_if<ssh::SshSession>(session);
  return ssh == nullptr ? std::nullopt : ssh->host_key_problem();
}

std::optional<ssh::LoginPrompt> login_prompt_of(const LiveSession* session) {
  if (const auto* ssh = session == nullptr ? nullptr : std::get_if<ssh::SshSession>(session)) {
    return ssh->pending_prompt();
  }
  if (const auto* shown = session == nullptr ? nullptr : std::get_if<DisplayOnlySession>(session)) {
    return shown->prompt;
  }
  return std::nullopt;
}

// An absent status counts as neither, so callers can pass the result of status_of without checking
// it first.
bool is_connecting_or_connected(const std::optional<SessionStatus>& status) {
  return status && (status->state == SessionStatus::State::Connecting ||
                    status->state == SessionStatus::State::Connected);
}

}  // namespace remote::app
