#pragma once
// The session thread's runtime: one libssh session in non-blocking mode, driven by poll() on
// its socket, plus the libssh event that processes whatever the socket delivered. Everything
// runs on the one thread "remote-ssh"; nothing here is shared.
#include <chrono>
#include <expected>
#include <string>

#include "platform/base/connection_watch.hpp"
#include "platform/base/unique_fd.hpp"
#include "remote/ssh/libssh_handles.hpp"
#include "remote/ssh/setup_watch.hpp"

namespace remote::ssh {

using Clock = std::chrono::steady_clock;

// Who closes the socket. We connect it and lend it to libssh, whose handling of a lent socket
// depends on the path: ssh_connect() closes it itself when the connection fails, ssh_disconnect()
// forgets it without closing, and ssh_free() closes it only if neither happened. So the
// runtime says goodbye through disconnect() alone, and closes the socket there exactly when
// libssh still holds it open.
class SessionRuntime {
 public:
  SessionRuntime(SessionRuntime&&) noexcept = default;
  SessionRuntime& operator=(SessionRuntime&&) = delete;
  // The event lets go of the session's socket, then disconnect(), then the session is freed.
  ~SessionRuntime();

  // "runtime: ..." failures are the caller's to word.
  static std::expected<SessionRuntime, std::string> create();

  ssh_session session() const { return session_.get(); }
  ssh_event event() const { return event_.get(); }

  // Hands the connected socket to libssh for the connection.
  std::expected<void, std::string> lend_socket(varn_base::UniqueFd socket);
  // One non-blocking step of libssh's connect (version exchange, key exchange).
  int connect_step();

  // Sends libssh's disconnect message if the connection is still up, then closes the socket
  // unless libssh already has. Safe to call more than once.
  void disconnect();

 private:
  SessionRuntime(SessionHandle session, EventHandle event);

  SessionHandle session_;
  EventHandle event_;
  varn_base::UniqueFd socket_;
  bool connect_started_ = false;  // from then on libssh may close the socket on failure
};

// The events libssh wants on its socket right now: always input, output while writes wait.
short socket_events(ssh_session session);

// Waits through `setup`'s watch until the session's socket is ready for what libssh wants. Fails when
// the handle was dropped, a setup limit passed ("connection timed out: ..."), or poll failed.
std::expected<void, std::string> wait_for_socket(ssh_session session, SetupWatch& setup);

// The milliseconds left until `deadline`, for poll(); 0 once it has passed.
int poll_timeout(Clock::time_point deadline);

// libssh's text for the session's last error.
std::string library_error(ssh_session session);

// Calls `step` until it stops answering `again`, waiting for the socket in between through
// `setup`. A non-blocking libssh call returns SSH_AGAIN (or SSH_AUTH_AGAIN) until its exchange
// is done.
template <class Step>
std::expected<int, std::string> drive(ssh_session session, int again, SetupWatch& setup, Step&& step) {
  for (;;) {
    const int result = step();
    if (result != again) {
      return result;
    }
    if (auto ready = wait_for_socket(session, setup); !ready) {
      return std::unexpected(ready.error());
    }
  }
}

}  // namespace remote::ssh
