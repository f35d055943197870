#pragma once
// UTF-8 <-> Unicode scalar values. Decoding is strict: no overlong forms, no surrogates, nothing
// above U+10FFFF, no truncated sequences. Encoding writes U+FFFD for anything that is not a
// scalar value, so its output is always valid UTF-8.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace varn_base::utf8 {

inline constexpr char32_t kReplacement = U'\uFFFD';

// The scalar starting at `at`, advancing `at` past it; nothing (and `at` unchanged) when the
// bytes there are not well formed. Inline, so that header-only users need not link this module.
inline std::optional<char32_t> decode_next(std::string_view bytes, std::size_t& at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  std::size_t length = 0;
  char32_t scalar = 0;
  char32_t smallest = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, scalar = lead & 0x1F, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, scalar = lead & 0x0F, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, scalar = lead & 0x07, smallest = 0x10000;
  } else {
    return std::nullopt;
  }
  if (bytes.size() - at < length) {
    return std::nullopt;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char follow = byte(at + i);
    if ((follow & 0xC0) != 0x80) {
      return std::nullopt;
    }
    scalar = (scalar << 6) | (follow & 0x3F);
  }
  if (scalar < smallest || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) {
    return std::nullopt;
  }
  at += length;
  return scalar;
}

std::optional<std::u32string> decode(std::string_view bytes);
bool is_valid(std::string_view bytes);

// The text with each byte that does not start a well-formed sequence replaced by U+FFFD.
std::string lossy(std::string_view bytes);

// The first scalar of well-formed text; nothing for empty text or text that starts badly.
std::optional<char32_t> first_scalar(std::string_view text);

// One scalar's bytes, without allocating.
class Encoded {
 public:
  explicit constexpr Encoded(char32_t scalar) {
    if ((scalar >= 0xD800 && scalar <= 0xDFFF) || scalar > 0x10FFFF) {
      scalar = kReplacement;
    }
    if (scalar < 0x80) {
      push(scalar);
    } else if (scalar < 0x800) {
      push(0xC0 | (scalar >> 6));
      push(0x80 | (scalar & 0x3F));
    } else if (scalar < 0x10000) {
      push(0xE0 | (scalar >> 12));
      push(0x80 | ((scalar >> 6) & 0x3F));
      push(0x80 | (scalar & 0x3F));
    } else {
      push(0xF0 | (scalar >> 18));
      push(0x80 | ((scalar >> 12) & 0x3F));
      push(0x80 | ((scalar >> 6) & 0x3F));
      push(0x80 | (scalar & 0x3F));
    }
  }

  constexpr std::string_view bytes() const { return {bytes_.data(), size_}; }

 private:
  constexpr void push(char32_t byte) { bytes_[size_++] = static_cast<char>(byte); }

  std::array<char, 4> bytes_{};
  std::size_t size_ = 0;
};

inline void append(std::string& out, char32_t scalar) {
  out.append(Encoded(scalar).bytes());
}
std::string encode(std::u32string_view scalars);

}  // namespace varn_base::utf8
