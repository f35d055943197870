#pragma once
// The ProtocolVersion exchange: the server's 12 bytes, our choice among 3.3, 3.7 and 3.8.
#include <array>
#include <cstdint>
#include <span>

#include "remote/rfb/byte_stream.hpp"

namespace remote::rfb {

struct ProtocolVersion {
  std::uint8_t major = 0;
  std::uint8_t minor = 0;
  friend bool operator==(const ProtocolVersion&, const ProtocolVersion&) = default;
};

// "RFB " then major "." minor as unsigned 8-bit decimals (leading zeros allowed), trailing white
// space removed. Anything else fails with "bad ProtocolVersion".
Result<ProtocolVersion> parse_protocol_version(std::span<const std::uint8_t> bytes);

// The minor version we answer with: 3, 7 or 8.
std::uint8_t choose_minor_version(ProtocolVersion server);

std::array<std::uint8_t, 12> encode_protocol_version(std::uint8_t minor);

// Reads the server's version, sends ours; the result is the negotiated minor version.
Result<std::uint8_t> exchange_versions(ByteStream& stream);

}  // namespace remote::rfb
