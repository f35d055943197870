#pragma once
// What we remember about one SSH host key: its algorithm name and its SHA-256 fingerprint in
// the form OpenSSH prints ("SHA256:" and unpadded standard Base64 of the key blob's digest).
#include <libssh/libssh.h>

#include <expected>
#include <string>

namespace remote::ssh {

struct HostKeyIdentity {
  std::string algorithm;
  std::string fingerprint;

  friend bool operator==(const HostKeyIdentity&, const HostKeyIdentity&) = default;
};

// "ssh-ed25519 SHA256:…": the algorithm and the fingerprint as one line, as OpenSSH shows them.
inline std::string spelled(const HostKeyIdentity& identity) { return identity.algorithm + " " + identity.fingerprint; }

// The identity of a public key as a server presented it. RSA keys carry no signature hash
// here, so an RSA server is always "ssh-rsa". Fails only when libssh cannot hash the key.
std::expected<HostKeyIdentity, std::string> host_key_identity(const ssh_key key);

// The algorithm name we pin for a key (ssh-ed25519, ecdsa-sha2-nistp256, ssh-rsa, ...).
std::string host_key_algorithm_name(const ssh_key key);

}  // namespace remote::ssh
