#pragma once
// Turns a host name into addresses on the calling thread, waiting only through the session's
// ConnectionWatch, so a lookup keeps the same setup limit and ends the moment the handle is
// dropped, exactly like the connect that follows it.
//
// Why not getaddrinfo(3): it blocks without a deadline and cannot be cancelled, so a silent
// name server holds the caller for timeout × attempts × search domains (90 s with common
// settings) and every abandoned lookup keeps a thread. Running it on helper threads only moves
// the pile elsewhere. Instead the resolver does what the C library's "files dns" does, on
// sockets it owns: literals and localhost need nobody, then the hosts file, then DNS over UDP
// to the servers of resolv.conf with its search domains, ndots, timeout and attempts. Names that
// only other name-service modules know (mDNS ".local" via nss-mdns, LDAP) are not found.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/connection_watch.hpp"
#include "platform/base/resolver_address.hpp"
#include "platform/base/resolver_config.hpp"

namespace varn_base {

struct ResolveError {
  enum class Kind {
    no_address,  // the name has no address (no such name, or no address records)
    resolver,    // the name servers failed or could not be asked; `text` says why
    stopped,     // the watch ended the wait; `stopped` says why
  };
  Kind kind = Kind::resolver;
  std::string text;
  WaitEnd stopped = WaitEnd::system;
};

class NameResolver {
 public:
  explicit NameResolver(ResolverConfig config) : config_(std::move(config)) {}

  // IPv4 addresses first, then IPv6: a connect has no limit of its own per address, and an IPv6
  // route that drops packets would use up the whole setup before IPv4 was tried.
  std::expected<std::vector<IpAddress>, ResolveError> resolve(std::string_view host, ConnectionWatch& watch) const;

 private:
  ResolverConfig config_;
};

}  // namespace varn_base
