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
//   SSH_AUTH_SOCK              the user's ssh-agent, asked first by public-key profiles that
//                              name no key of their own
//
// Values that are not valid UTF-8 count as unset, except HOME.
//
// An embedder that can show login questions (Prompting::Available) gets a request even when a
// secret is missing: the session then asks for it through SshSession::pending_prompt().
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "remote/doc/connection_profile.hpp"
#include "remote/ssh/secret_string.hpp"

namespace remote::ssh {

struct SshCredentials {
  struct Password {
    std::optional<SecretString> password;  // none: the session asks for it (prompting only)
    friend bool operator==(const Password&, const Password&) = default;
  };
  struct PublicKey {
    std::optional<std::filesystem::path> key_path;  // opened and decrypted only by the session
    std::optional<SecretString> passphrase;         // none: asked for when the key turns out encrypted
    std::optional<std::filesystem::path> agent_socket = std::nullopt;  // offered before the key file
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
  // Whether the embedder shows login questions. Without it a missing secret fails the attempt
  // with the texts above, exactly as it always has.
  bool can_prompt = false;
  // Once connected, a keepalive goes out whenever the server has been silent this long; three
  // unanswered ones end the session (OpenSSH's ServerAliveInterval and ServerAliveCountMax 3).
  // Zero: no keepalives.
  std::chrono::milliseconds keepalive_interval{15'000};
  // Called on the session thread whenever there is news for the UI: output queued, the status
  // changed. Must be cheap and safe from any thread (a window's waker); empty: nobody is told,
  // the UI finds out when it next looks.
  std::function<void()> on_news{};
};

enum class Prompting { Unavailable, Available };

// The default key files, in search order: HOME/.ssh/id_ed25519, then HOME/.ssh/id_ecdsa.
std::vector<std::filesystem::path> default_key_candidates();

// REMOTE_SSH_KEEPALIVE_SECONDS (whole seconds, 0 to 86400; 0: none); unset: every 15 s.
std::expected<std::chrono::milliseconds, std::string> keepalive_interval_from_environment();

// A failing host-key store is reported before the credentials are looked at. The keepalive
// interval comes from keepalive_interval_from_environment.
std::expected<SshStartRequest, std::string> build_ssh_start_request(
    const remote::doc::ConnectionProfile& profile, Prompting prompting = Prompting::Unavailable);

// Password from REMOTE_SSH_PASSWORD (or asked for later, when prompting is available). For a
// key: the one named by REMOTE_SSH_KEY alone; otherwise the agent at SSH_AUTH_SOCK when that
// names a socket, then the first candidate that exists (any kind of file, links followed).
std::expected<SshCredentials, std::string> resolve_ssh_credentials(
    bool public_key, std::span<const std::filesystem::path> candidates,
    Prompting prompting = Prompting::Unavailable);

}  // namespace remote::ssh
