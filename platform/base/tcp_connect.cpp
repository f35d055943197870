/*
 * Carries a connect from name to open socket, turning failures at each stage into one
 * TcpConnectError. Addresses are tried one after another, not in parallel, in the order the
 * resolver gave them; an ordinary failure moves on to the next, while a stopped wait ends the
 * whole attempt. When all fail, the caller gets the last one's error.
 */
#include "platform/base/tcp_connect.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <system_error>

namespace varn_base {
namespace {

TcpConnectError system_failure(int error_number) {
  return {TcpConnectError::Kind::system, error_number, std::system_category().message(error_number)};
}

TcpConnectError resolve_failure(ResolveError error) {
  switch (error.kind) {
    case ResolveError::Kind::no_address:
      return {TcpConnectError::Kind::no_address, 0, std::move(error.text)};
    case ResolveError::Kind::stopped:
      return {TcpConnectError::Kind::stopped, 0, {}, error.stopped};
    // Handled after the switch, which also gives the function a return for a value outside the
    // enumerators.
    case ResolveError::Kind::resolver:
      break;
  }
  return {TcpConnectError::Kind::resolver, 0, std::move(error.text)};
}

std::expected<UniqueFd, TcpConnectError> connect_one(const SocketAddress& address, ConnectionWatch& watch) {
  UniqueFd fd(::socket(address.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) {
    return std::unexpected(system_failure(errno));
  }
  // A non-blocking connect normally reports EINPROGRESS and finishes later; the wait below covers
  // that.
  if (::connect(fd.get(), address.get(), address.length) != 0 && errno != EINPROGRESS) {
    return std::unexpected(system_failure(errno));
  }
  auto ready = watch.wait(fd.get(), POLLOUT);
  if (!ready) {
    if (ready.error() == WaitEnd::system) {
      return std::unexpected(system_failure(errno));
    }
    return std::unexpected(TcpConnectError{TcpConnectError::Kind::stopped, 0, {}, ready.error()});
  }
  // Becoming writable means the attempt has ended, not that it worked: a refused connection wakes
  // the wait as well, and its reason is kept in SO_ERROR.
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
    return std::unexpected(system_failure(errno));
  }
  if (error != 0) {
    return std::unexpected(system_failure(error));
  }
  return fd;
}

}  // namespace

std::expected<UniqueFd, TcpConnectError> connect_tcp(const std::string& host, std::uint16_t port,
                                                     ConnectionWatch& watch) {
  return connect_tcp(host, port, watch, NameResolver(system_resolver_config()));
}

std::expected<UniqueFd, TcpConnectError> connect_tcp(const std::string& host, std::uint16_t port,
                                                     ConnectionWatch& watch, const NameResolver& resolver) {
  auto addresses = resolver.resolve(host, watch);
  if (!addresses) {
    return std::unexpected(resolve_failure(std::move(addresses.error())));
  }
  TcpConnectError last{TcpConnectError::Kind::no_address, 0, {}};  // an empty address list
  for (const IpAddress& address : *addresses) {
    auto connected = connect_one(socket_address(address, port), watch);
    // Once the watch has stopped the wait, trying another address would go against it, so this
    // error is returned instead of being kept in last.
    if (connected || connected.error().kind == TcpConnectError::Kind::stopped) {
      return connected;
    }
    last = std::move(connected.error());
  }
  return std::unexpected(std::move(last));
}

}  // namespace varn_base
