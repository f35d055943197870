/*
 * Puts a fresh libssh session into one fixed configuration. apply() lays out the endpoint, the
 * header's algorithm lists, the re-key limits and the login switches as a table, then hands its
 * rows to set() from top to bottom. set() turns a refusal by libssh into a readable error, and the
 * first refusal ends the run. Rows applied before it stay in force, so after a failed apply() the
 * session is only partly configured.
 */
#include "remote/ssh/ssh_client_config.hpp"

namespace remote::ssh::client_config {
namespace {

std::expected<void, std::string> set(ssh_session session, ssh_options_e option, const void* value,
                                     const char* name) {
  // libssh keeps its error text on the session, so it is read right after the failing call. When
  // that text is empty the message ends after the option's name, without a dangling colon.
  if (ssh_options_set(session, option, value) != SSH_OK) {
    const std::string detail = ssh_get_error(session);
    return std::unexpected("cannot set " + std::string(name) + (detail.empty() ? "" : ": " + detail));
  }
  return {};
}

}  // namespace

std::expected<void, std::string> apply(ssh_session session, const std::string& host, std::uint16_t port,
                                       const std::string& user) {
  // ssh_options_set() gets an untyped pointer and reads as many bytes as the option calls for. The
  // port is read as an int-sized value, so passing the address of the 16-bit parameter would make
  // libssh read past it.
  const int port_number = port;
  const int no = 0;
  const int yes = 1;
  const std::uint64_t rekey_bytes = kRekeyBytes;
  const std::uint32_t rekey_seconds = kRekeySeconds;
  struct Setting {
    ssh_options_e option;
    const void* value;
    const char* name;
  };
  const Setting settings[] = {
      // Never read ~/.ssh/config or /etc/ssh/ssh_config: they could change everything below.
      {SSH_OPTIONS_PROCESS_CONFIG, &no, "configuration processing"},
      // Our own store is the only trust; OpenSSH's files would also reorder host-key preferences.
      {SSH_OPTIONS_KNOWNHOSTS, "/dev/null", "known hosts"},
      {SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null", "global known hosts"},
      {SSH_OPTIONS_HOST, host.c_str(), "host"},
      {SSH_OPTIONS_PORT, &port_number, "port"},
      {SSH_OPTIONS_USER, user.c_str(), "user"},
      {SSH_OPTIONS_KEY_EXCHANGE, kKeyExchange, "key exchange algorithms"},
      {SSH_OPTIONS_HOSTKEYS, kHostKeys, "host-key algorithms"},
      {SSH_OPTIONS_PUBLICKEY_ACCEPTED_TYPES, kPublicKeys, "public-key algorithms"},
      {SSH_OPTIONS_CIPHERS_C_S, kCiphers, "ciphers"},
      {SSH_OPTIONS_CIPHERS_S_C, kCiphers, "ciphers"},
      {SSH_OPTIONS_HMAC_C_S, kMacs, "MACs"},
      {SSH_OPTIONS_HMAC_S_C, kMacs, "MACs"},
      {SSH_OPTIONS_COMPRESSION_C_S, kCompression, "compression"},
      {SSH_OPTIONS_COMPRESSION_S_C, kCompression, "compression"},
      {SSH_OPTIONS_REKEY_DATA, &rekey_bytes, "re-key data limit"},
      {SSH_OPTIONS_REKEY_TIME, &rekey_seconds, "re-key time limit"},
      {SSH_OPTIONS_NODELAY, &no, "TCP no-delay"},
      // Only the methods we drive ourselves: none, password, keyboard-interactive, public keys
      // (files and, through our own gate, the agent; see ssh_agent.hpp).
      {SSH_OPTIONS_GSSAPI_AUTH, &no, "GSSAPI authentication"},
      {SSH_OPTIONS_KBDINT_AUTH, &yes, "keyboard-interactive authentication"},
  };
  for (const auto& setting : settings) {
    if (auto applied = set(session, setting.option, setting.value, setting.name); !applied) {
      return applied;
    }
  }
  return {};
}

}  // namespace remote::ssh::client_config
