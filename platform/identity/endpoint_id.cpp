#include "platform/identity/endpoint_id.hpp"

#include <sodium.h>

#include <cstdlib>

namespace varn_identity {
namespace {

// sodium_init is idempotent and thread-safe; calling it at each entry keeps this module free
// of start-up order requirements.
void ensure_sodium() {
  if (sodium_init() < 0) {
    std::abort();  // libsodium cannot run without a random source; nothing sensible remains
  }
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

}  // namespace

std::optional<EndpointId> EndpointId::parse(std::string_view text) {
  if (text.size() != 64) {
    return std::nullopt;
  }
  Bytes key{};
  for (std::size_t i = 0; i < key.size(); ++i) {
    const int high = hex_digit(text[2 * i]);
    const int low = hex_digit(text[2 * i + 1]);
    if (high < 0 || low < 0) {
      return std::nullopt;
    }
    key[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return from_bytes(key);
}

std::optional<EndpointId> EndpointId::from_bytes(const Bytes& public_key) {
  ensure_sodium();
  // Rejects non-canonical encodings, points off the curve, small-order points and points
  // outside the main subgroup: none of them is the public key of any secret.
  if (crypto_core_ed25519_is_valid_point(public_key.data()) != 1) {
    return std::nullopt;
  }
  return EndpointId(public_key);
}

EndpointId EndpointId::from_secret_seed(const SecretSeed& seed) {
  ensure_sodium();
  Bytes public_key{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key{};
  crypto_sign_seed_keypair(public_key.data(), secret_key.data(), seed.data());
  sodium_memzero(secret_key.data(), secret_key.size());
  return EndpointId(public_key);
}

std::string EndpointId::to_string() const {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(64);
  for (const std::uint8_t byte : key_) {
    text.push_back(digits[byte >> 4]);
    text.push_back(digits[byte & 0x0F]);
  }
  return text;
}

}  // namespace varn_identity
