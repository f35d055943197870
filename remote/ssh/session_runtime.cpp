#include "remote/ssh/session_runtime.hpp"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "remote/ssh/store_file.hpp"

namespace remote::ssh {

SessionRuntime::SessionRuntime(varn_base::UniqueFd socket, SessionHandle session, EventHandle event)
    : socket(std::move(socket)), session(std::move(session)), event(std::move(event)) {}

SessionRuntime::~SessionRuntime() {
  event.reset();
  if (session && socket) {
    ssh_disconnect(session.get());  // a no-op when the session already said goodbye
  }
  session.reset();
  socket.reset();
}

std::expected<SessionRuntime, std::string> SessionRuntime::create() {
  SessionRuntime runtime{varn_base::UniqueFd(), SessionHandle(ssh_new()), EventHandle(ssh_event_new())};
  if (!runtime.session) {
    return std::unexpected("cannot create an SSH session");
  }
  if (!runtime.event) {
    return std::unexpected("cannot create an SSH event loop");
  }
  ssh_set_blocking(runtime.session.get(), 0);
  return runtime;
}

short socket_events(ssh_session session) {
  short events = POLLIN;
  if ((ssh_get_poll_flags(session) & SSH_WRITE_PENDING) != 0) {
    events |= POLLOUT;
  }
  return events;
}

int poll_timeout(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

std::expected<bool, std::string> wait_for_socket(ssh_session session, Clock::time_point deadline) {
  const socket_t fd = ssh_get_fd(session);
  if (fd == SSH_INVALID_SOCKET) {
    return std::unexpected(library_error(session));
  }
  pollfd wait{fd, socket_events(session), 0};
  for (;;) {
    const int ready = ::poll(&wait, 1, poll_timeout(deadline));
    if (ready >= 0) {
      return ready > 0;
    }
    if (errno != EINTR) {
      return std::unexpected(os_error_text(errno));
    }
  }
}

std::string library_error(ssh_session session) {
  const char* text = ssh_get_error(session);
  return text != nullptr && *text != '\0' ? text : "unknown SSH error";
}

}  // namespace remote::ssh
