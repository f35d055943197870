/*
 * Resolves a host and tries its addresses in the resolver's order until one connects. connect_tcp
 * owns the address list and hands each entry to connect_one, which bounds the wait with a
 * non-blocking connect and poll. The socket that is returned is still non-blocking.
 */
#include "remote/ssh/tcp_connect.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <memory>

#include "remote/ssh/store_file.hpp"

namespace remote::ssh {
namespace {

using varn_base::UniqueFd;

struct AddressListFree {
  void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};

std::expected<UniqueFd, std::string> connect_one(const addrinfo& address, std::chrono::milliseconds timeout) {
  UniqueFd fd(
      ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol));
  if (!fd) {
    return std::unexpected(os_error_text(errno));
  }
  // A non-blocking connect normally reports EINPROGRESS, which means the handshake is still
  // running. An immediate success takes the same path, since poll then finds the socket writable.
  if (::connect(fd.get(), address.ai_addr, address.ai_addrlen) != 0 && errno != EINPROGRESS) {
    return std::unexpected(os_error_text(errno));
  }
  pollfd wait{fd.get(), POLLOUT, 0};
  int ready;
  do {
    ready = ::poll(&wait, 1, static_cast<int>(timeout.count()));
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) {
    return std::unexpected(os_error_text(errno));
  }
  if (ready == 0) {
    return std::unexpected(os_error_text(ETIMEDOUT));
  }
  int error = 0;
  socklen_t length = sizeof error;
  // poll also wakes when the connection was refused, so readiness alone proves nothing; SO_ERROR
  // holds the real outcome, with 0 for connected.
  if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
    return std::unexpected(os_error_text(errno));
  }
  if (error != 0) {
    return std::unexpected(os_error_text(error));
  }
  return fd;
}

}  // namespace

std::expected<UniqueFd, std::string> connect_tcp(const std::string& host, std::uint16_t port,
                                                 std::chrono::milliseconds attempt_timeout) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* raw = nullptr;
  const int resolved = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &raw);
  std::unique_ptr<addrinfo, AddressListFree> addresses(raw);
  // Only for this code does the cause lie in errno; the other codes get their text from
  // gai_strerror.
  if (resolved == EAI_SYSTEM) {
    return std::unexpected(os_error_text(errno));
  }
  if (resolved != 0) {
    return std::unexpected(std::string("failed to resolve ") + host + ": " + ::gai_strerror(resolved));
  }
  std::string last_error = "could not resolve to any address";
  for (const addrinfo* address = addresses.get(); address != nullptr; address = address->ai_next) {
    auto connected = connect_one(*address, attempt_timeout);
    if (connected) {
      return connected;
    }
    last_error = connected.error();
  }
  return std::unexpected(last_error);
}

}  // namespace remote::ssh
