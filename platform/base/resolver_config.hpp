#pragma once
// Where and how names are looked up: the name servers, search domains and retry options of
// resolv.conf(5), and the hosts file consulted first. The system's come from /etc; a test
// builds its own, pointing at a server it runs on loopback.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/resolver_address.hpp"

namespace varn_base {

struct NameServer {
  IpAddress address;
  std::uint16_t port = 53;
  friend bool operator==(const NameServer&, const NameServer&) = default;
};

struct ResolverConfig {
  std::vector<NameServer> name_servers;  // asked in this order
  std::vector<std::string> search_domains;
  // A name with at least this many dots is tried as given before the search domains.
  unsigned dots_before_search = 1;
  // How long one server gets to answer, and how many rounds through the servers are made.
  std::chrono::milliseconds per_try{5000};
  unsigned attempts = 2;
  std::string hosts_file = "/etc/hosts";
  // Names under ".local" belong to multicast DNS, which only the system's name-service modules
  // (nss-mdns and the local daemon) speak: they are handed to getaddrinfo(3). They never reach a
  // unicast name server, so a silent one cannot hold them. Empty means getaddrinfo.
  std::function<std::vector<IpAddress>(const std::string& name)> multicast_lookup;
};

// Multicast DNS names as the system's modules resolve them; nothing when they do not.
std::vector<IpAddress> system_multicast_lookup(const std::string& name);

// The same limits the C library applies.
inline constexpr std::size_t kMaxNameServers = 3;
inline constexpr std::size_t kMaxSearchDomains = 6;
inline constexpr unsigned kMaxDotsBeforeSearch = 15;
inline constexpr unsigned kMaxPerTrySeconds = 30;
inline constexpr unsigned kMaxAttempts = 5;

// Reads resolv.conf text: "nameserver", "search", "domain" and "options ndots: timeout:
// attempts:"; everything else is ignored, as the C library does. Without a usable nameserver
// line the local one (127.0.0.1) is asked.
ResolverConfig parse_resolver_config(std::string_view resolv_conf);

// The system's: /etc/resolv.conf, or the defaults when it cannot be read.
ResolverConfig system_resolver_config();

}  // namespace varn_base
