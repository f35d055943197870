/*
 * Makes, parses, prints and hashes 16-byte ids; libuuid supplies the random bytes and the
 * lower-case text, while parsing is done by hand.
 */
#include "platform/base/uuid.hpp"

#include <uuid/uuid.h>

#include <cstring>
#include <string_view>

namespace varn_base {

Uuid Uuid::generate_v4() {
  Bytes bytes;
  // uuid_generate_random reads the kernel's random source and sets the version-4 bits.
  uuid_generate_random(bytes.data());
  return Uuid(bytes);
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
  static constexpr std::string_view shape = "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";
  if (text.size() != shape.size()) {
    return std::nullopt;
  }
  auto hex_value = [](char c) -> int {
    if (c >= '0' && c <= '9')
      return c - '0';
    if (c >= 'a' && c <= 'f')
      return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
      return c - 'A' + 10;
    return -1;
  };
  Bytes bytes{};
  std::size_t nibble = 0;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (shape[i] == '-') {
      if (text[i] != '-')
        return std::nullopt;
      continue;
    }
    const int value = hex_value(text[i]);
    if (value < 0)
      return std::nullopt;
    // The high half of a byte comes first: "a7" stores 0xa0, then 0xa0 | 7 = 0xa7. Hyphens do not
    // advance nibble, so they never shift the byte index.
    bytes[nibble / 2] = static_cast<std::uint8_t>(bytes[nibble / 2] | (nibble % 2 == 0 ? value << 4 : value));
    ++nibble;
  }
  return Uuid(bytes);
}

std::string Uuid::to_string() const {
  // 36 characters plus the terminating null that libuuid writes.
  char text[37];
  uuid_unparse_lower(bytes_.data(), text);
  return std::string(text, 36);
}

}  // namespace varn_base

std::size_t std::hash<varn_base::Uuid>::operator()(const varn_base::Uuid& id) const noexcept {
  std::size_t low;
  std::memcpy(&low, id.bytes().data(), sizeof low);
  std::size_t high;
  std::memcpy(&high, id.bytes().data() + 8, sizeof high);
  // The multiplication keeps the halves distinct: a plain xor would hash every id with two equal
  // halves to 0.
  return low ^ (high * 0x9e3779b97f4a7c15ULL);
}
