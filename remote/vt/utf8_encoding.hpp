#pragma once
// UTF-8 encoding of one Unicode scalar value. Values that are not scalar values (surrogates,
// past U+10FFFF) are written as U+FFFD so the output is always valid UTF-8.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace remote::vt {

class Utf8Encoded {
 public:
  explicit constexpr Utf8Encoded(char32_t character) {
    if ((character >= 0xD800 && character <= 0xDFFF) || character > 0x10FFFF) {
      character = U'\uFFFD';
    }
    if (character < 0x80) {
      push(character);
    } else if (character < 0x800) {
      push(0xC0 | (character >> 6));
      push(0x80 | (character & 0x3F));
    } else if (character < 0x10000) {
      push(0xE0 | (character >> 12));
      push(0x80 | ((character >> 6) & 0x3F));
      push(0x80 | (character & 0x3F));
    } else {
      push(0xF0 | (character >> 18));
      push(0x80 | ((character >> 12) & 0x3F));
      push(0x80 | ((character >> 6) & 0x3F));
      push(0x80 | (character & 0x3F));
    }
  }

  constexpr std::string_view bytes() const { return {bytes_.data(), size_}; }

 private:
  constexpr void push(char32_t byte) { bytes_[size_++] = static_cast<char>(byte); }

  std::array<char, 4> bytes_{};
  std::size_t size_ = 0;
};

inline void append_utf8(std::string& out, char32_t character) {
  out.append(Utf8Encoded(character).bytes());
}

}  // namespace remote::vt
