#pragma once
// UUIDs as 16 bytes. Text form: hyphenated, 36 characters, lower case on output; parsing
// accepts exactly that shape in either case and nothing else (no braces, no "urn:", no
// surrounding space), so an id that round-trips through text is always the same text.
#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varn_base {

class Uuid {
 public:
  using Bytes = std::array<std::uint8_t, 16>;

  constexpr Uuid() = default;  // the nil UUID
  explicit constexpr Uuid(const Bytes& bytes) : bytes_(bytes) {}

  static Uuid generate_v4();
  static std::optional<Uuid> parse(std::string_view text);

  std::string to_string() const;
  const Bytes& bytes() const { return bytes_; }
  bool is_nil() const { return *this == Uuid(); }
  int version() const { return bytes_[6] >> 4; }

  friend auto operator<=>(const Uuid&, const Uuid&) = default;

 private:
  Bytes bytes_{};
};

}  // namespace varn_base

template <>
struct std::hash<varn_base::Uuid> {
  std::size_t operator()(const varn_base::Uuid& id) const noexcept;
};
