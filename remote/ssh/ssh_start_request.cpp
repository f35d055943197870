/*
 * Turns a connection profile and the process environment into an SshStartRequest, or into a
 * message saying what is missing. build_ssh_start_request() settles the keep-alive interval, then
 * the path of the host-key store, then the credentials, and stops at the first that fails. The
 * environment is read anew on each call, so a changed variable takes effect with the next request.
 */
#include "remote/ssh/ssh_start_request.hpp"

#include <sys/stat.h>

#include <charconv>

#include "platform/base/environment.hpp"
#include "remote/ssh/known_hosts_path.hpp"

namespace remote::ssh {
namespace {

constexpr std::uint16_t kTerminalColumns = 80;
constexpr std::uint16_t kTerminalRows = 24;

// Tells only that stat() succeeds, so a directory or a key without read permission counts too.
bool has_metadata(const std::filesystem::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

// SSH_AUTH_SOCK when it names a socket that exists; a stale value is no agent at all.
std::optional<std::filesystem::path> agent_socket() {
  auto named = varn_base::env::text("SSH_AUTH_SOCK");
  struct stat status {};
  // The tests run from left to right, so named is dereferenced only once it is known to hold a
  // value. stat() follows symbolic links, so a link to a socket is accepted.
  if (!named || named->empty() || ::stat(named->c_str(), &status) != 0 || !S_ISSOCK(status.st_mode)) {
    return std::nullopt;
  }
  return std::filesystem::path(*named);
}

std::optional<SecretString> secret_from_environment(const char* name) {
  auto value = varn_base::env::text(name);
  if (!value) {
    return std::nullopt;
  }
  return SecretString(std::move(*value));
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
  // The order is the preference: resolve_ssh_credentials() takes the first path that exists.
  return {home / ".ssh" / "id_ed25519", home / ".ssh" / "id_ecdsa"};
}

std::expected<SshCredentials, std::string> resolve_ssh_credentials(
    bool public_key, std::span<const std::filesystem::path> candidates, Prompting prompting) {
  if (!public_key) {
    auto password = secret_from_environment("REMOTE_SSH_PASSWORD");
    // A missing password is an error only when nobody can be asked; otherwise it travels on as an
    // empty optional.
    if (!password && prompting == Prompting::Unavailable) {
      return std::unexpected("no SSH password: set REMOTE_SSH_PASSWORD");
    }
    return SshCredentials{SshCredentials::Password{std::move(password)}};
  }
  std::optional<std::filesystem::path> key_path;
  std::optional<std::filesystem::path> agent;
  // The path is taken as given, without the has_metadata() test that the default candidates go
  // through.
  if (auto chosen = varn_base::env::text("REMOTE_SSH_KEY")) {
    key_path = std::filesystem::path(*chosen);  // a key named on purpose: nothing else is offered
  } else {
    agent = agent_socket();
    for (const auto& candidate : candidates) {
      if (has_metadata(candidate)) {
        key_path = candidate;
        break;
      }
    }
  }
  // Either one is enough: an agent without a key file passes, and so does a key file without an
  // agent.
  if (!key_path && !agent) {
    return std::unexpected("no SSH key: set REMOTE_SSH_KEY or add ~/.ssh/id_ed25519");
  }
  return SshCredentials{SshCredentials::PublicKey{
      std::move(key_path), secret_from_environment("REMOTE_SSH_KEY_PASSPHRASE"), std::move(agent)}};
}

std::expected<std::chrono::milliseconds, std::string> keepalive_interval_from_environment() {
  const auto text = varn_base::env::text("REMOTE_SSH_KEEPALIVE_SECONDS");
  if (!text) {
    // The default is taken from a default-built request, so its value is kept in the struct alone.
    return SshStartRequest{}.keepalive_interval;
  }
  unsigned seconds = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), seconds);
  // "30" gives 30 seconds, while "30s" stops at the s and fails the end test, and "-1" does not
  // parse as unsigned. A number too large for unsigned sets error, and 86401 parses but is over
  // the limit. Zero is accepted.
  if (text->empty() || error != std::errc() || end != text->data() + text->size() || seconds > 86'400) {
    return std::unexpected("REMOTE_SSH_KEEPALIVE_SECONDS must be a whole number of seconds from 0 to 86400");
  }
  return std::chrono::seconds(seconds);
}

std::expected<SshStartRequest, std::string> build_ssh_start_request(
    const remote::doc::ConnectionProfile& profile, Prompting prompting) {
  const auto keepalive = keepalive_interval_from_environment();
  if (!keepalive) {
    return std::unexpected(keepalive.error());
  }
  auto known_hosts = known_hosts_path();
  if (!known_hosts) {
    return std::unexpected("SSH host-key trust is unavailable: " + known_hosts.error());
  }
  const auto candidates = default_key_candidates();
  // Only Password and PublicKey are valid for SSH profiles; anything else logs in by password.
  auto credentials =
      resolve_ssh_credentials(profile.auth == remote::doc::AuthMethod::PublicKey, candidates, prompting);
  if (!credentials) {
    return std::unexpected(credentials.error());
  }
  // Designated initialisers must follow the order in which the struct declares its fields.
  return SshStartRequest{
      .host = profile.host,
      .user = login_name(profile),
      .known_hosts = std::move(*known_hosts),
      .credentials = std::move(*credentials),
      .port = profile.port,
      .columns = kTerminalColumns,
      .rows = kTerminalRows,
      .can_prompt = prompting == Prompting::Available,
      .keepalive_interval = *keepalive,
  };
}

}  // namespace remote::ssh
