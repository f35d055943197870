#pragma once
// An IPv4 or IPv6 address as name resolution hands it to the connect: the raw bytes in network
// order, and for a link-local IPv6 literal the interface it is scoped to.
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varn_base {

struct IpAddress {
  int family = AF_INET;  // AF_INET (first 4 bytes used) or AF_INET6
  std::array<std::uint8_t, 16> bytes{};
  std::uint32_t scope_id = 0;

  friend bool operator==(const IpAddress&, const IpAddress&) = default;
};

// "192.0.2.1", "2001:db8::1", "fe80::1%eth0" (or "%2"): the address a literal names, without
// asking any resolver. Anything else, names included, gives nothing.
std::optional<IpAddress> parse_ip_literal(std::string_view text);

// The address as the system writes it ("::1", "127.0.0.1").
std::string to_string(const IpAddress& address);

// A socket address for connect(2).
struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;

  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
};
SocketAddress socket_address(const IpAddress& address, std::uint16_t port);

}  // namespace varn_base
