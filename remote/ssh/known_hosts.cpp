/*
 * Keeps host-key pins in a file and answers whether an observed key matches them. Trusting and
 * forgetting each load the store, change it in memory and save it, and skip the save when nothing
 * changed. Both loading and saving vet the path first, and the first error ends the operation and
 * is returned as text.
 */
#include "remote/ssh/known_hosts.hpp"

#include <algorithm>

#include "remote/ssh/known_hosts_json.hpp"
#include "remote/ssh/store_file.hpp"

namespace remote::ssh {
namespace {

// The host is compared byte for byte, so Example.org and example.org are separate pins, as are
// ports 22 and 2222 of one host.
bool pins(const KnownHostEntry& entry, std::string_view host, std::uint16_t port) {
  return entry.host == host && entry.port == port;
}

}  // namespace

std::expected<KnownHosts, std::string> load_known_hosts(const std::filesystem::path& path) {
  auto store = vet_store_file(path);
  if (!store) {
    return std::unexpected(store.error());
  }
  auto bytes = read_store_file(*store);
  if (!bytes) {
    return std::unexpected(bytes.error());
  }
  // No content at all stands for an absent file. Empty text is different: it goes to the parser
  // and fails as a syntax error.
  if (!*bytes) {
    return KnownHosts{};
  }
  return parse_known_hosts(**bytes);
}

std::expected<void, std::string> save_known_hosts(const std::filesystem::path& path,
                                                  const KnownHosts& store) {
  auto file = vet_store_file(path);
  if (!file) {
    return std::unexpected(file.error());
  }
  // Rendered before the file is replaced, so a store that cannot become JSON leaves the old file
  // as it was.
  auto bytes = render_known_hosts(store);
  if (!bytes) {
    return std::unexpected(bytes.error());
  }
  if (auto replaced = replace_store_file(*file, *bytes); !replaced) {
    return replaced;
  }
  // A failure here comes after the replacement, so the caller can get an error although the new
  // content is in place.
  if (auto vetted = vet_store_file(path); !vetted) {
    return std::unexpected(vetted.error());
  }
  return {};
}

HostKeyCheck check_host_key(const KnownHosts& store, std::string_view host, std::uint16_t port,
                            const HostKeyIdentity& observed) {
  const auto pin =
      std::ranges::find_if(store.entries, [&](const auto& entry) { return pins(entry, host, port); });
  if (pin == store.entries.end()) {
    return {HostKeyCheck::Unknown{observed}};
  }
  // Algorithm and fingerprint must both match.
  if (pin->identity == observed) {
    return {HostKeyCheck::Trusted{}};
  }
  return {HostKeyCheck::Changed{pin->identity, observed}};
}

std::expected<void, std::string> trust_host_key(const std::filesystem::path& path, std::string_view host,
                                                std::uint16_t port, const HostKeyIdentity& identity) {
  auto store = load_known_hosts(path);
  // Going on with an empty store after a failed load would save over all other pins.
  if (!store) {
    return std::unexpected(store.error());
  }
  const auto pin =
      std::ranges::find_if(store->entries, [&](const auto& entry) { return pins(entry, host, port); });
  if (pin != store->entries.end()) {
    if (pin->identity == identity) {
      return {};
    }
    return std::unexpected("a different trusted host key already exists; forget it before retrusting");
  }
  store->entries.push_back(KnownHostEntry{std::string(host), port, identity});
  return save_known_hosts(path, *store);
}

std::expected<bool, std::string> forget_host_key(const std::filesystem::path& path, std::string_view host,
                                                 std::uint16_t port) {
  auto store = load_known_hosts(path);
  if (!store) {
    return std::unexpected(store.error());
  }
  // Duplicates go too; if only the first went, the next one would become the pin in force.
  const auto removed =
      std::erase_if(store->entries, [&](const auto& entry) { return pins(entry, host, port); });
  if (removed == 0) {
    return false;
  }
  if (auto saved = save_known_hosts(path, *store); !saved) {
    return std::unexpected(saved.error());
  }
  return true;
}

}  // namespace remote::ssh
