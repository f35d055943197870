#pragma once
// The client configuration every connection uses: algorithm preferences, re-keying, and the
// settings that keep libssh away from ~/.ssh/config and OpenSSH's known_hosts files.
//
// libssh on its own would read ~/.ssh/config (off: PROCESS_CONFIG), look for the agent at
// SSH_AUTH_SOCK and for ~/.ssh/id_* whenever ssh_userauth_publickey_auto() or
// ssh_userauth_agent() is called, and forward the agent when a channel asks for it. We never
// call the auto variant nor request agent forwarding; the agent is reached only through the
// AgentGate socket we hand it, and only for public-key profiles.
#include <libssh/libssh.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>

namespace remote::ssh::client_config {

// In preference order, comma-separated without white space (libssh drops names after a space).
// libssh 0.10 silently skips the names it does not implement (mlkem768x25519-sha256,
// diffie-hellman-group17-sha512 and -group15-sha512, ext-info-s, kex-strict-s-v00) and adds
// ext-info-c and kex-strict-c-v00@openssh.com itself.
inline constexpr const char* kKeyExchange =
    "mlkem768x25519-sha256,curve25519-sha256,curve25519-sha256@libssh.org,"
    "diffie-hellman-group-exchange-sha256,diffie-hellman-group18-sha512,diffie-hellman-group17-sha512,"
    "diffie-hellman-group16-sha512,diffie-hellman-group15-sha512,diffie-hellman-group14-sha256,"
    "ext-info-c,ext-info-s,kex-strict-c-v00@openssh.com,kex-strict-s-v00@openssh.com";
inline constexpr const char* kHostKeys =
    "ssh-ed25519,ecdsa-sha2-nistp256,ecdsa-sha2-nistp384,ecdsa-sha2-nistp521,rsa-sha2-512,rsa-sha2-256,ssh-"
    "rsa";
// ssh-rsa must be accepted here too, or an RSA key falls back to nothing on servers that do not
// announce rsa-sha2-*. libssh itself picks rsa-sha2-512, then rsa-sha2-256, from server-sig-algs.
inline constexpr const char* kPublicKeys = kHostKeys;
inline constexpr const char* kCiphers =
    "chacha20-poly1305@openssh.com,aes256-gcm@openssh.com,aes256-ctr,aes192-ctr,aes128-ctr";
inline constexpr const char* kMacs =
    "hmac-sha2-512-etm@openssh.com,hmac-sha2-256-etm@openssh.com,hmac-sha2-512,hmac-sha2-256";
inline constexpr const char* kCompression = "none,zlib,zlib@openssh.com";

inline constexpr std::uint64_t kRekeyBytes = std::uint64_t{1} << 30;
inline constexpr std::uint32_t kRekeySeconds = 3600;
inline constexpr std::chrono::seconds kInactivityTimeout{3600};

// Applies everything above plus host, port and user to a fresh session.
std::expected<void, std::string> apply(ssh_session session, const std::string& host, std::uint16_t port,
                                       const std::string& user);

}  // namespace remote::ssh::client_config
