#pragma once
// A device endpoint id: the device's 32-byte Ed25519 public key. Its text form is exactly 64
// lower-case hexadecimal characters; parsing accepts only that form, and only keys that are
// valid Ed25519 points, so a typo cannot name a device that could never exist.
#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varn_identity {

class EndpointId {
 public:
  using Bytes = std::array<std::uint8_t, 32>;
  using SecretSeed = std::array<std::uint8_t, 32>;

  static std::optional<EndpointId> parse(std::string_view text);
  static std::optional<EndpointId> from_bytes(const Bytes& public_key);
  // The public key that belongs to an Ed25519 secret seed.
  static EndpointId from_secret_seed(const SecretSeed& seed);

  std::string to_string() const;
  const Bytes& bytes() const { return key_; }

  friend auto operator<=>(const EndpointId&, const EndpointId&) = default;

 private:
  explicit EndpointId(const Bytes& key) : key_(key) {}
  Bytes key_{};
};

}  // namespace varn_identity
