#pragma once
// The device-private host-key pins in known-hosts.json. The file is the only state: every
// operation reads it afresh, and the two mutations (trust, forget) rewrite it atomically.
// A key is trusted only when the user pinned it for this exact host text and port.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "remote/ssh/host_key_identity.hpp"

namespace remote::ssh {

struct KnownHostEntry {
  std::string host;  // the profile's host exactly as saved: no case folding, no resolution
  std::uint16_t port = 0;
  HostKeyIdentity identity;

  friend bool operator==(const KnownHostEntry&, const KnownHostEntry&) = default;
};

// New pins are appended. A hand-edited file may hold duplicates; lookups use the first.
struct KnownHosts {
  std::vector<KnownHostEntry> entries;

  friend bool operator==(const KnownHosts&, const KnownHosts&) = default;
};

struct HostKeyCheck {
  struct Trusted {
    friend bool operator==(const Trusted&, const Trusted&) = default;
  };
  struct Unknown {
    HostKeyIdentity observed;
    friend bool operator==(const Unknown&, const Unknown&) = default;
  };
  struct Changed {
    HostKeyIdentity expected;
    HostKeyIdentity observed;
    friend bool operator==(const Changed&, const Changed&) = default;
  };

  std::variant<Trusted, Unknown, Changed> outcome;

  friend bool operator==(const HostKeyCheck&, const HostKeyCheck&) = default;
};

// An absent file is an empty store.
std::expected<KnownHosts, std::string> load_known_hosts(const std::filesystem::path& path);

// Replaces the file atomically with mode 0600, then vets the path again.
std::expected<void, std::string> save_known_hosts(const std::filesystem::path& path, const KnownHosts& store);

HostKeyCheck check_host_key(const KnownHosts& store, std::string_view host, std::uint16_t port,
                            const HostKeyIdentity& observed);

// Pins `identity` for (host, port). Trusting the pinned identity again writes nothing; a
// different pin must be forgotten first.
std::expected<void, std::string> trust_host_key(const std::filesystem::path& path, std::string_view host,
                                                std::uint16_t port, const HostKeyIdentity& identity);

// Removes every pin of (host, port); answers whether there was one. Writes nothing otherwise.
std::expected<bool, std::string> forget_host_key(const std::filesystem::path& path, std::string_view host,
                                                 std::uint16_t port);

}  // namespace remote::ssh
