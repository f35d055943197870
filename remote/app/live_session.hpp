#pragma once
// One session as its transport runs it: a running transport, or a record that keeps the
// session page open with a message. Dropping a transport handle stops its thread.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "remote/device/device_session.hpp"
#include "remote/doc/connection_profile.hpp"
#include "remote/doc/readiness.hpp"
#include "remote/rfb/vnc_session.hpp"
#include "remote/session/session_status.hpp"
#include "remote/ssh/host_key_problem.hpp"
#include "remote/ssh/ssh_session.hpp"

namespace remote::app {

struct FailedSession {
  std::string message;
};

// The profile cannot connect in this build; the session page says why.
struct UnavailableSession {
  doc::Readiness readiness = doc::Readiness::BackendUnavailable;
  doc::ConnectionKind kind = doc::ConnectionKind::Ssh;
};

// A fixed status with no transport behind it, for the review scenarios: it may show a login
// question, which nobody answers.
struct DisplayOnlySession {
  session::SessionStatus status;
  std::optional<ssh::LoginPrompt> prompt{};
};

using LiveSession = std::variant<ssh::SshSession, rfb::VncSession, device::DeviceSession, FailedSession,
                                 UnavailableSession, DisplayOnlySession>;

// Absent when there is no session. Transports are asked; records answer for themselves.
std::optional<session::SessionStatus> status_of(const LiveSession* session);

// What an SSH session reports about the server key of its last attempt; nothing for any other
// session.
std::optional<ssh::HostKeyProblem> host_key_problem_of(const LiveSession* session);

// The login question an SSH session waits on; nothing for any other session.
std::optional<ssh::LoginPrompt> login_prompt_of(const LiveSession* session);

bool is_connecting_or_connected(const std::optional<session::SessionStatus>& status);

}  // namespace remote::app
