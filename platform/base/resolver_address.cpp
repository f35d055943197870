/*
 * Converts between address text, IpAddress and the socket structures that connect() takes. Parsing
 * tries IPv4 first and then IPv6 with an optional "%scope", which travels in scope_id to
 * socket_address().
 */
#include "platform/base/resolver_address.hpp"

#include <arpa/inet.h>
#include <net/if.h>

#include <charconv>
#include <cstring>

namespace varn_base {
namespace {

std::optional<std::uint32_t> parse_scope(std::string_view scope) {
  // IF_NAMESIZE counts the terminator, so a name as long as that cannot be an interface.
  if (scope.empty() || scope.size() >= IF_NAMESIZE) {
    return std::nullopt;
  }
  std::uint32_t index = 0;
  const auto [end, error] = std::from_chars(scope.data(), scope.data() + scope.size(), index);
  // The whole text must be a number: "2" is index 2, while "2x" goes on to be looked up as an
  // interface name.
  if (error == std::errc{} && end == scope.data() + scope.size()) {
    return index;
  }
  const std::string name(scope);
  const unsigned found = ::if_nametoindex(name.c_str());
  return found == 0 ? std::nullopt : std::optional<std::uint32_t>(found);
}

}  // namespace

std::optional<IpAddress> parse_ip_literal(std::string_view text) {
  // inet_pton needs a terminated string; anything longer than the longest literal is no literal.
  if (text.empty() || text.size() > INET6_ADDRSTRLEN + IF_NAMESIZE) {
    return std::nullopt;
  }
  IpAddress address;
  const std::string whole(text);
  // The family is set only for IPv6 below, so this return relies on the one IpAddress starts with.
  if (::inet_pton(AF_INET, whole.c_str(), address.bytes.data()) == 1) {
    return address;
  }
  const auto percent = text.find('%');
  // "fe80::1%eth0" is cut to "fe80::1", since inet_pton takes no scope. Without a "%" the whole
  // text is kept.
  const std::string bare(text.substr(0, percent));
  address.family = AF_INET6;
  if (::inet_pton(AF_INET6, bare.c_str(), address.bytes.data()) != 1) {
    return std::nullopt;
  }
  if (percent != std::string_view::npos) {
    const auto scope = parse_scope(text.substr(percent + 1));
    // A bare "%" at the end or an unknown interface rejects the whole literal rather than dropping
    // the scope.
    if (!scope) {
      return std::nullopt;
    }
    address.scope_id = *scope;
  }
  return address;
}

std::string to_string(const IpAddress& address) {
  // Holds the longest IPv6 text with its terminator. The scope is not written, so "fe80::1%2"
  // comes back as "fe80::1".
  char text[INET6_ADDRSTRLEN] = {};
  ::inet_ntop(address.family, address.bytes.data(), text, sizeof text);
  return text;
}

SocketAddress socket_address(const IpAddress& address, std::uint16_t port) {
  SocketAddress result;
  if (address.family == AF_INET6) {
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(port);
    std::memcpy(&v6.sin6_addr, address.bytes.data(), 16);
    v6.sin6_scope_id = address.scope_id;
    std::memcpy(&result.storage, &v6, sizeof v6);
    // The length is that of the family's own structure, not of the whole storage.
    result.length = sizeof v6;
    return result;
  }
  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  v4.sin_port = htons(port);
  // An IPv4 address takes up only the first 4 of the bytes.
  std::memcpy(&v4.sin_addr, address.bytes.data(), 4);
  std::memcpy(&result.storage, &v4, sizeof v4);
  result.length = sizeof v4;
  return result;
}

}  // namespace varn_base
