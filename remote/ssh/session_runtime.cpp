/*
 * Keeps the libssh session, its event loop and the lent socket together, and supplies the waiting
 * that turns non-blocking libssh calls into finished ones. A runtime is created, given a connected
 * socket, stepped through the connect and finally disconnected; whether the connect has started
 * decides how the socket is closed.
 */
#include "remote/ssh/session_runtime.hpp"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "remote/ssh/store_file.hpp"

namespace remote::ssh {

SessionRuntime::SessionRuntime(SessionHandle session, EventHandle event)
    : session_(std::move(session)), event_(std::move(event)) {}

SessionRuntime::~SessionRuntime() {
  event_.reset();
  disconnect();
  session_.reset();
}

std::expected<SessionRuntime, std::string> SessionRuntime::create() {
  SessionRuntime runtime{SessionHandle(ssh_new()), EventHandle(ssh_event_new())};
  if (!runtime.session_) {
    return std::unexpected("cannot create an SSH session");
  }
  if (!runtime.event_) {
    return std::unexpected("cannot create an SSH event loop");
  }
  // Without this a libssh call could block inside the library, where neither the setup limits nor
  // a dropped handle would end the wait.
  ssh_set_blocking(runtime.session_.get(), 0);
  return runtime;
}

std::expected<void, std::string> SessionRuntime::lend_socket(varn_base::UniqueFd socket) {
  const socket_t fd = socket.get();
  if (ssh_options_set(session_.get(), SSH_OPTIONS_FD, &fd) != SSH_OK) {
    return std::unexpected(library_error(session_.get()));  // `socket` closes here, still ours
  }
  socket_ = std::move(socket);
  return {};
}

int SessionRuntime::connect_step() {
  // Set before the call, because even the first step may fail and close the socket.
  connect_started_ = true;
  return ssh_connect(session_.get());
}

void SessionRuntime::disconnect() {
  // Covers a second call, a socket never lent, and a failed create(), whose session may be null.
  if (!socket_) {
    return;
  }
  if (connect_started_ && ssh_get_fd(session_.get()) != socket_.get()) {
    // libssh's failure path closed it; the number may already belong to someone else.
    (void)socket_.release();
    return;
  }
  if (connect_started_) {
    // Reason 11 (by application). libssh 0.10 cannot send an empty description (it substitutes
    // "Bye Bye") nor the language tag "en" (it sends an empty one). It forgets a lent socket
    // here without closing it.
    ssh_disconnect(session_.get());
  }
  socket_.reset();
}

short socket_events(ssh_session session) {
  short events = POLLIN;
  if ((ssh_get_poll_flags(session) & SSH_WRITE_PENDING) != 0) {
    events |= POLLOUT;
  }
  return events;
}

int poll_timeout(Clock::time_point deadline) {
  // Rounded up, so that 0.4 ms left waits 1 ms instead of polling with 0 in a busy loop until the
  // deadline.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // A passed deadline must give 0, since poll() takes a negative timeout as endless. A far one,
  // such as time_point::max(), is cut to INT_MAX.
  return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

std::expected<void, std::string> wait_for_socket(ssh_session session, SetupWatch& setup) {
  const socket_t fd = ssh_get_fd(session);
  if (fd == SSH_INVALID_SOCKET) {
    return std::unexpected(library_error(session));
  }
  // The events are worked out anew for each wait, as pending output comes and goes between steps.
  auto ready = setup.watch().wait(fd, socket_events(session));
  if (ready) {
    return {};
  }
  switch (ready.error()) {
    case varn_base::WaitEnd::owner_gone:
      return std::unexpected("the session was ended");
    case varn_base::WaitEnd::system:
      return std::unexpected(os_error_text(errno));
    default:
      return std::unexpected(setup.timeout_text(ready.error()));
  }
}

std::string library_error(ssh_session session) {
  const char* text = ssh_get_error(session);
  return text != nullptr && *text != '\0' ? text : "unknown SSH error";
}

}  // namespace remote::ssh
