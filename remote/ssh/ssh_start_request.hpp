#pragma once
// Everything one SSH connection attempt needs, resolved on the caller's thread before any
// network activity. Secrets are never saved with a profile: the password, the key location and
// its passphrase come from the environment at the moment of connecting.
//
//   REMOTE_SSH_PASSWORD        password of a password profile (empty is a valid password)
//   REMOTE_SSH_KEY             private key of a public-key profile, used as given
//   REMOTE_SSH_KEY_PASSPHRASE  passphrase of that key
//   USER                       login name when the profile has none ("root" when unset)
//   HOME                       base of ~/.ssh/id_ed25519 and ~/.ssh/id_ecdsa, as raw bytes
//
// Values that are not valid UTF-8 count as unset, except HOME.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "remote/doc/connection_profile.hpp"

namespace remote::ssh {

struct SshCredentials {
  struct Password {
    std::string password;
    friend bool operator==(const Password&, const Password&) = default;
  };
  struct PublicKey {
    std::filesystem::path key_path;  // opened and decrypted only by the session
    std::optional<std::string> passphrase;
    friend bool operator==(const PublicKey&, const PublicKey&) = default;
  };

  std::variant<Password, PublicKey> method;

  friend bool operator==(const SshCredentials&, const SshCredentials&) = default;
};

struct SshStartRequest {
  std::string host;
  std::string user;
  std::filesystem::path known_hosts;
  SshCredentials credentials;
  std::uint16_t port = 22;
  std::uint16_t columns = 80;
  std::uint16_t rows = 24;
};

// The default key files, in search order: HOME/.ssh/id_ed25519, then HOME/.ssh/id_ecdsa.
std::vector<std::filesystem::path> default_key_candidates();

// A failing host-key store is reported before the credentials are looked at.
std::expected<SshStartRequest, std::string> build_ssh_start_request(
    const remote::doc::ConnectionProfile& profile);

// Password from REMOTE_SSH_PASSWORD, or the key named by REMOTE_SSH_KEY, else the first
// candidate that exists (any kind of file, links followed).
std::expected<SshCredentials, std::string> resolve_ssh_credentials(
    bool public_key, std::span<const std::filesystem::path> candidates);

}  // namespace remote::ssh
