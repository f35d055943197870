/*
 * Turns a libssh public key into the algorithm name and fingerprint that pins are compared by.
 * host_key_identity hashes the key, encodes the digest and adds the name from
 * host_key_algorithm_name, which consults a fixed table before it asks libssh. Pins store both
 * strings, so a change in how either is spelled makes existing pins stop matching.
 */
#include "remote/ssh/host_key_identity.hpp"

#include <sodium.h>

#include <array>
#include <memory>
#include <utility>

namespace remote::ssh {
namespace {

struct KeyTypeName {
  ssh_keytypes_e type;
  const char* name;
};

// The names we write ourselves rather than trusting ssh_key_type_to_char, whose text for a
// few kinds (generic ECDSA, certificates) differs between libssh releases.
constexpr std::array kKeyTypeNames{
    KeyTypeName{SSH_KEYTYPE_DSS, "ssh-dss"},
    KeyTypeName{SSH_KEYTYPE_RSA, "ssh-rsa"},
    KeyTypeName{SSH_KEYTYPE_ECDSA_P256, "ecdsa-sha2-nistp256"},
    KeyTypeName{SSH_KEYTYPE_ECDSA_P384, "ecdsa-sha2-nistp384"},
    KeyTypeName{SSH_KEYTYPE_ECDSA_P521, "ecdsa-sha2-nistp521"},
    KeyTypeName{SSH_KEYTYPE_ED25519, "ssh-ed25519"},
    KeyTypeName{SSH_KEYTYPE_SK_ECDSA, "sk-ecdsa-sha2-nistp256@openssh.com"},
    KeyTypeName{SSH_KEYTYPE_SK_ED25519, "sk-ssh-ed25519@openssh.com"},
};

// libssh allocated the digest and must free it. Its function takes the pointer's address, here
// that of the local parameter.
struct HashDeleter {
  void operator()(unsigned char* hash) const { ssh_clean_pubkey_hash(&hash); }
};

std::string unpadded_base64(const unsigned char* bytes, std::size_t length) {
  std::string text(sodium_base64_encoded_len(length, sodium_base64_VARIANT_ORIGINAL_NO_PADDING), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes, length, sodium_base64_VARIANT_ORIGINAL_NO_PADDING);
  // The encoded length counts the terminating zero, which is cut off here: a 32-byte digest needs
  // 44 bytes and leaves 43 characters.
  text.resize(text.find('\0'));
  return text;
}

}  // namespace

std::string host_key_algorithm_name(const ssh_key key) {
  const ssh_keytypes_e type = ssh_key_type(key);
  for (const auto& entry : kKeyTypeNames) {
    if (entry.type == type) {
      return entry.name;
    }
  }
  const char* own_name = ssh_key_type_to_char(type);
  return own_name != nullptr ? own_name : "unknown";
}

std::expected<HostKeyIdentity, std::string> host_key_identity(const ssh_key key) {
  unsigned char* raw_hash = nullptr;
  std::size_t length = 0;
  if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &raw_hash, &length) != SSH_OK) {
    return std::unexpected("cannot compute the SHA-256 fingerprint of the host key");
  }
  // Owns the digest from here on, so it is freed even if building the strings throws.
  std::unique_ptr<unsigned char, HashDeleter> hash(raw_hash);
  return HostKeyIdentity{host_key_algorithm_name(key), "SHA256:" + unpadded_base64(hash.get(), length)};
}

}  // namespace remote::ssh
