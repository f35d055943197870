#include "platform/base/tcp_connect.hpp"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <memory>
#include <system_error>

namespace varn_base {
namespace {

struct AddressListFree {
  void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};

TcpConnectError system_failure(int error_number) {
  return {TcpConnectError::Kind::system, error_number, std::system_category().message(error_number)};
}

std::expected<UniqueFd, TcpConnectError> connect_one(const addrinfo& address, ConnectionWatch& watch) {
  UniqueFd fd(
      ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol));
  if (!fd) {
    return std::unexpected(system_failure(errno));
  }
  if (::connect(fd.get(), address.ai_addr, address.ai_addrlen) != 0 && errno != EINPROGRESS) {
    return std::unexpected(system_failure(errno));
  }
  auto ready = watch.wait(fd.get(), POLLOUT);
  if (!ready) {
    if (ready.error() == WaitEnd::system) {
      return std::unexpected(system_failure(errno));
    }
    return std::unexpected(TcpConnectError{TcpConnectError::Kind::stopped, 0, {}, ready.error()});
  }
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
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* raw = nullptr;
  const int resolved = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &raw);
  std::unique_ptr<addrinfo, AddressListFree> addresses(raw);
  if (resolved == EAI_SYSTEM) {
    return std::unexpected(system_failure(errno));
  }
  if (resolved == EAI_NONAME || resolved == EAI_NODATA || resolved == EAI_ADDRFAMILY) {
    return std::unexpected(TcpConnectError{TcpConnectError::Kind::no_address, 0, ::gai_strerror(resolved)});
  }
  if (resolved != 0) {
    return std::unexpected(TcpConnectError{TcpConnectError::Kind::resolver, 0, ::gai_strerror(resolved)});
  }
  TcpConnectError last{TcpConnectError::Kind::no_address, 0, {}};  // an empty address list
  for (const addrinfo* address = addresses.get(); address != nullptr; address = address->ai_next) {
    auto connected = connect_one(*address, watch);
    if (connected || connected.error().kind == TcpConnectError::Kind::stopped) {
      return connected;
    }
    last = std::move(connected.error());
  }
  return std::unexpected(std::move(last));
}

}  // namespace varn_base
