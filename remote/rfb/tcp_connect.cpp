/*
 * Resolves a host name and tries its addresses in the resolver's order until one accepts a TCP
 * connection. Resolver failures are turned into errors before the list is touched; after that,
 * each attempt's result replaces the one before, so the caller gets either the connected socket or
 * the last address's error.
 */
#include "remote/rfb/tcp_connect.hpp"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <memory>

namespace remote::rfb {

namespace {

struct AddressListDeleter {
  void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};

Result<varn_base::UniqueFd> connect_one(const addrinfo& address) {
  varn_base::UniqueFd socket(
      ::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC, address.ai_protocol));
  if (!socket) {
    return std::unexpected(system_error(errno));
  }
  int result;
  do {
    result = ::connect(socket.get(), address.ai_addr, address.ai_addrlen);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    return std::unexpected(system_error(errno));
  }
  // Small input events should leave at once; a failure here only costs latency.
  const int on = 1;
  (void)::setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return socket;
}

}  // namespace

Result<varn_base::UniqueFd> connect_tcp(const std::string& host, std::uint16_t port) {
  // Both IPv4 and IPv6 addresses are wanted, and the numeric port needs no service-name lookup.
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* raw = nullptr;
  const std::string service = std::to_string(port);
  const int resolved = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &raw);
  // For EAI_SYSTEM the real cause is in errno, which has to be read before another call changes
  // it.
  if (resolved == EAI_SYSTEM) {
    return std::unexpected(system_error(errno));
  }
  if (resolved == EAI_NONAME || resolved == EAI_NODATA || resolved == EAI_ADDRFAMILY) {
    return fail(ErrorKind::system, "could not resolve to any addresses");
  }
  if (resolved != 0) {
    return fail(ErrorKind::system, ::gai_strerror(resolved));
  }
  std::unique_ptr<addrinfo, AddressListDeleter> list(raw);

  // Stands only if the list holds no address. If the first of two addresses refuses and the second
  // accepts, the refusal is overwritten by the socket.
  Result<varn_base::UniqueFd> last = fail(ErrorKind::system, "could not resolve to any addresses");
  for (const addrinfo* address = list.get(); address != nullptr; address = address->ai_next) {
    last = connect_one(*address);
    if (last) {
      break;
    }
  }
  return last;
}

}  // namespace remote::rfb
