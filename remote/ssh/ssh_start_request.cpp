#include "remote/ssh/ssh_start_request.hpp"

#include <sys/stat.h>

#include "platform/base/environment.hpp"
#include "remote/ssh/known_hosts_path.hpp"

namespace remote::ssh {
namespace {

constexpr std::uint16_t kTerminalColumns = 80;
constexpr std::uint16_t kTerminalRows = 24;

bool has_metadata(const std::filesystem::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

std::string login_name(const remote::doc::ConnectionProfile& profile) {
  if (!profile.user.empty()) {
    return profile.user;
  }
  // Set to the empty string is still set: the login name is then empty.
  return varn_base::env::text("USER").value_or("root");
}

}  // namespace

std::vector<std::filesystem::path> default_key_candidates() {
  const std::filesystem::path home(varn_base::env::bytes("HOME").value_or(""));
  return {home / ".ssh" / "id_ed25519", home / ".ssh" / "id_ecdsa"};
}

std::expected<SshCredentials, std::string> resolve_ssh_credentials(
    bool public_key, std::span<const std::filesystem::path> candidates) {
  if (!public_key) {
    auto password = varn_base::env::text("REMOTE_SSH_PASSWORD");
    if (!password) {
      return std::unexpected("no SSH password: set REMOTE_SSH_PASSWORD");
    }
    return SshCredentials{SshCredentials::Password{std::move(*password)}};
  }
  std::optional<std::filesystem::path> key_path;
  if (auto chosen = varn_base::env::text("REMOTE_SSH_KEY")) {
    key_path = std::filesystem::path(*chosen);
  } else {
    for (const auto& candidate : candidates) {
      if (has_metadata(candidate)) {
        key_path = candidate;
        break;
      }
    }
  }
  if (!key_path) {
    return std::unexpected("no SSH key: set REMOTE_SSH_KEY or add ~/.ssh/id_ed25519");
  }
  return SshCredentials{
      SshCredentials::PublicKey{std::move(*key_path), varn_base::env::text("REMOTE_SSH_KEY_PASSPHRASE")}};
}

std::expected<SshStartRequest, std::string> build_ssh_start_request(
    const remote::doc::ConnectionProfile& profile) {
  auto known_hosts = known_hosts_path();
  if (!known_hosts) {
    return std::unexpected("SSH host-key trust is unavailable: " + known_hosts.error());
  }
  const auto candidates = default_key_candidates();
  // Only Password and PublicKey are valid for SSH profiles; anything else logs in by password.
  auto credentials = resolve_ssh_credentials(profile.auth == remote::doc::AuthMethod::PublicKey, candidates);
  if (!credentials) {
    return std::unexpected(credentials.error());
  }
  return SshStartRequest{
      .host = profile.host,
      .user = login_name(profile),
      .known_hosts = std::move(*known_hosts),
      .credentials = std::move(*credentials),
      .port = profile.port,
      .columns = kTerminalColumns,
      .rows = kTerminalRows,
  };
}

}  // namespace remote::ssh
