/*
 * Settles which RFB 3.x minor version a connection uses. The server speaks first: its 12 bytes are
 * read and parsed, a minor version is chosen from them, and the answer is written back on the same
 * stream. A failure at any step ends the exchange with that step's error, and a version that does
 * not parse gets no answer.
 */
#include "remote/rfb/version.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string_view>

#include "platform/base/utf8.hpp"
#include "remote/rfb/wire.hpp"

namespace remote::rfb {

namespace {

constexpr const char* kBadVersion = "bad ProtocolVersion";

bool is_white_space(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\v' || c == '\f';
}

std::optional<std::uint8_t> parse_u8(std::string_view digits) {
  if (digits.empty()) {
    return std::nullopt;
  }
  for (char c : digits) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
  }
  unsigned value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // "003" gives 3 and "256" is refused; a digit string too long for unsigned is caught by the
  // conversion error.
  if (error != std::errc() || end != digits.data() + digits.size() || value > 255) {
    return std::nullopt;
  }
  return static_cast<std::uint8_t>(value);
}

}  // namespace

Result<ProtocolVersion> parse_protocol_version(std::span<const std::uint8_t> bytes) {
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!varn_base::utf8::is_valid(text) || !text.starts_with("RFB ")) {
    return invalid_data(kBadVersion);
  }
  text.remove_prefix(4);
  while (!text.empty() && is_white_space(text.back())) {
    text.remove_suffix(1);
  }
  const auto dot = text.find('.');
  if (dot == std::string_view::npos) {
    return invalid_data(kBadVersion);
  }
  const auto major = parse_u8(text.substr(0, dot));
  // Everything after the first dot must be digits, so "3.8.1" fails on its second dot.
  const auto minor = parse_u8(text.substr(dot + 1));
  if (!major || !minor) {
    return invalid_data(kBadVersion);
  }
  return ProtocolVersion{*major, *minor};
}

std::uint8_t choose_minor_version(ProtocolVersion server) {
  // The answer is sent with major version 3 whatever the server said, so a higher major maps to 8
  // and a lower one to 3.
  if (server.major != 3) {
    return server.major > 3 ? 8 : 3;
  }
  if (server.minor >= 8) {
    return 8;
  }
  // In-between minors fall back to the oldest form: 3.5 is answered with 3.
  return server.minor == 7 ? 7 : 3;
}

std::array<std::uint8_t, 12> encode_protocol_version(std::uint8_t minor) {
  std::array<std::uint8_t, 12> bytes;
  // Twelve characters and the terminator, which is not sent. Three digits hold any 8-bit minor, so
  // the length stays fixed.
  char text[13];
  std::snprintf(text, sizeof text, "RFB 003.%03u\n", static_cast<unsigned>(minor));
  std::copy_n(text, 12, bytes.begin());
  return bytes;
}

Result<std::uint8_t> exchange_versions(ByteStream& stream) {
  auto server_bytes = wire::read_array<12>(stream);
  if (!server_bytes) {
    return std::unexpected(server_bytes.error());
  }
  auto server = parse_protocol_version(*server_bytes);
  if (!server) {
    return std::unexpected(server.error());
  }
  const std::uint8_t minor = choose_minor_version(*server);
  if (auto sent = stream.write_all(encode_protocol_version(minor)); !sent) {
    return std::unexpected(sent.error());
  }
  return minor;
}

}  // namespace remote::rfb
