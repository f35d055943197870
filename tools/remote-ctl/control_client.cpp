/*
 * Talks to an application over a Unix stream socket, in lines of JSON. Connecting yields a client
 * only after the peer's user id has been checked; asking then sends one request and reads up to
 * the next newline. The socket is non-blocking, so waiting happens in poll or in short sleeps,
 * measured against a deadline on the steady clock. Received bytes collect in a buffer that belongs
 * to the client and outlives a single request, so anything behind an answer's newline is kept for
 * the next one. Failures come back as texts for the user.
 */
#include "tools/remote-ctl/control_client.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include "platform/ui/control/json_depth.hpp"

namespace remote::control {
namespace {

using Clock = std::chrono::steady_clock;

// A full backlog is retried this often until the connect limit.
constexpr auto busy_retry = std::chrono::milliseconds(20);

std::string system_text(int error_number) {
  return std::system_category().message(error_number);
}

// Never negative, because poll takes a negative timeout as waiting forever. Fractions are cut off,
// so 0.7 ms left gives 0 and poll only looks.
int milliseconds_until(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

std::expected<ControlClient, std::string> ControlClient::connect(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The comparison includes equality to leave room for the terminating zero: with the 108 bytes
  // Linux has here, a path of 107 still fits. The copy below takes that zero along.
  if (path.native().size() >= sizeof address.sun_path) {
    return std::unexpected("control socket path " + path.string() + " is too long");
  }
  std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
  const auto deadline = Clock::now() + connect_limit;
  for (;;) {
    // Each attempt gets its own socket; the previous one is closed when its turn of the loop ends.
    varn_base::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd) {
      return std::unexpected("cannot make a socket: " + system_text(errno));
    }
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      // A Unix socket whose backlog is full refuses at once rather than waiting: its
      // application is stopped or busy, and may take the connection a moment later.
      if (errno != EAGAIN) {
        return std::unexpected("no application answers on " + path.string() + ": " + system_text(errno));
      }
      // Gives up before sleeping if the next attempt would start at or after the deadline, so the
      // last wait is not spent for nothing.
      if (Clock::now() + busy_retry >= deadline) {
        return std::unexpected("the application on " + path.string() +
                               " does not take connections (stopped, or too busy)");
      }
      std::this_thread::sleep_for(busy_retry);
      continue;
    }
    // Only the user's own application may receive the user's requests and answer them.
    ucred peer{};
    socklen_t length = sizeof peer;
    // The kernel supplies these credentials, so the peer cannot claim another uid. The check comes
    // before the client is handed out, hence before any request is sent.
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
      return std::unexpected("cannot tell who serves " + path.string() + ": " + system_text(errno));
    }
    if (peer.uid != ::geteuid()) {
      return std::unexpected("the control socket " + path.string() + " is served by another user (uid " +
                             std::to_string(peer.uid) + "); refusing to use it");
    }
    return ControlClient(std::move(fd));
  }
}

// A single deadline covers sending and receiving, so time lost on a slow send is missing from the
// wait for the answer.
std::expected<nlohmann::json, std::string> ControlClient::ask(const nlohmann::json& request,
                                                              std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  // Invalid UTF-8 is replaced, where the default handler would throw. The dump escapes newlines
  // inside strings, so the one added here is the only one and marks the end of the request.
  const std::string line = request.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  for (std::string_view rest = line; !rest.empty();) {
    pollfd writable{fd_.get(), POLLOUT, 0};
    if (::poll(&writable, 1, milliseconds_until(deadline)) <= 0) {
      return std::unexpected("the application did not take the request in time");
    }
    // Without MSG_NOSIGNAL, a peer that has gone away would end the process with SIGPIPE instead
    // of giving an error. A send may take only part of the line; the loop goes on with the rest.
    const ssize_t put = ::send(fd_.get(), rest.data(), rest.size(), MSG_NOSIGNAL);
    if (put < 0 && (errno == EAGAIN || errno == EINTR)) {
      continue;
    }
    if (put <= 0) {
      return std::unexpected("the application closed the connection");
    }
    rest.remove_prefix(static_cast<std::size_t>(put));
  }
  std::size_t searched = 0;
  for (;;) {
    // Looks only at bytes not searched before: after 65536 bytes without a newline, the next
    // search starts at 65536. This keeps long answers from being scanned again with every chunk.
    if (const auto end = buffered_.find('\n', searched); end != std::string::npos) {
      const std::string_view text(buffered_.data(), end);
      // Has to precede the parse, which would otherwise work through the deep nesting first.
      if (!varn_ui::control::json_nesting_within(text)) {
        return std::unexpected("the answer nests deeper than " + std::to_string(varn_ui::control::max_json_nesting) +
                               " levels; not read");
      }
      auto answer = nlohmann::json::parse(text, nullptr, false);
      // Ends the life of the view above, so it must follow the parse. It precedes the check of the
      // result, so a malformed line is used up as well and is not read again.
      buffered_.erase(0, end + 1);
      if (answer.is_discarded() || !answer.is_object()) {
        return std::unexpected("the application answered something that is not a JSON object");
      }
      return answer;
    }
    searched = buffered_.size();
    if (buffered_.size() > max_answer_bytes) {
      return std::unexpected("the answer is longer than " + std::to_string(max_answer_bytes >> 20) +
                             " MiB; not read");
    }
    pollfd ready{fd_.get(), POLLIN, 0};
    const int left = milliseconds_until(deadline);
    // A poll broken off by a signal returns -1 and falls through to recv, which does not block and
    // leads back to the loop.
    if (left <= 0 || ::poll(&ready, 1, left) == 0) {
      return std::unexpected("the application did not answer in time");
    }
    char chunk[65536];
    const ssize_t got = ::recv(fd_.get(), chunk, sizeof chunk, 0);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
      continue;
    }
    // Zero bytes mean that the peer has closed its side, so no newline can follow.
    if (got <= 0) {
      return std::unexpected("the application closed the connection");
    }
    buffered_.append(chunk, static_cast<std::size_t>(got));
  }
}

}  // namespace remote::control
