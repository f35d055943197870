#pragma once
// The session thread's runtime: one libssh session in non-blocking mode, driven by poll() on
// its socket, plus the libssh event that processes whatever the socket delivered. Everything
// runs on the one thread "remote-ssh"; nothing here is shared.
#include <chrono>
#include <expected>
#include <string>

#include "platform/base/unique_fd.hpp"
#include "remote/ssh/libssh_handles.hpp"

namespace remote::ssh {

using Clock = std::chrono::steady_clock;

struct SessionRuntime {
  // Connected by us and lent to libssh. libssh closes a lent socket in ssh_free() but not after
  // ssh_disconnect(), so the runtime always disconnects before freeing and closes it itself.
  varn_base::UniqueFd socket;
  SessionHandle session;
  EventHandle event;

  SessionRuntime(varn_base::UniqueFd socket, SessionHandle session, EventHandle event);
  SessionRuntime(SessionRuntime&&) noexcept = default;
  SessionRuntime& operator=(SessionRuntime&&) = delete;
  // The event lets go of the session's socket, the session lets go of the socket, then it closes.
  ~SessionRuntime();

  // "runtime: ..." failures are the caller's to word.
  static std::expected<SessionRuntime, std::string> create();
};

// The events libssh wants on its socket right now: always input, output while writes wait.
short socket_events(ssh_session session);

// Waits until the session's socket is ready or `deadline` passes; false on timeout.
std::expected<bool, std::string> wait_for_socket(ssh_session session, Clock::time_point deadline);

// The milliseconds left until `deadline`, for poll(); 0 once it has passed.
int poll_timeout(Clock::time_point deadline);

// libssh's text for the session's last error.
std::string library_error(ssh_session session);

// Calls `step` until it stops answering `again`, waiting for the socket in between; gives up
// after `quiet` without any socket activity. A non-blocking libssh call returns SSH_AGAIN (or
// SSH_AUTH_AGAIN) until its exchange is done.
template <class Step>
std::expected<int, std::string> drive(ssh_session session, int again, Clock::duration quiet, Step&& step) {
  for (;;) {
    const int result = step();
    if (result != again) {
      return result;
    }
    auto ready = wait_for_socket(session, Clock::now() + quiet);
    if (!ready) {
      return std::unexpected(ready.error());
    }
    if (!*ready) {
      return std::unexpected("no traffic from the server for an hour");
    }
  }
}

}  // namespace remote::ssh
