#pragma once
// The text of an operating system command (OSC) as it arrives, kept up to a fixed size.
#include <array>
#include <cstddef>
#include <string_view>

#include "remote/vt/utf8_encoding.hpp"

namespace remote::vt {

class OscString {
 public:
  static constexpr std::size_t capacity = 8192;

  std::string_view text() const { return {bytes_.data(), size_}; }
  // Bytes past the capacity were dropped.
  bool truncated() const { return truncated_; }

  void clear() {
    size_ = 0;
    truncated_ = false;
  }

  void append(char32_t character) {
    if (character < 0x80) {
      append_byte(static_cast<char>(character));
      return;
    }
    const Utf8Encoded encoded(character);
    // A character that does not fit whole is dropped whole, so the text stays valid UTF-8.
    if (size_ + encoded.bytes().size() > capacity) {
      truncated_ = true;
      return;
    }
    for (char byte : encoded.bytes()) {
      bytes_[size_++] = byte;
    }
  }

 private:
  void append_byte(char byte) {
    if (size_ == capacity) {
      truncated_ = true;
      return;
    }
    bytes_[size_++] = byte;
  }

  std::array<char, capacity> bytes_{};
  std::size_t size_ = 0;
  bool truncated_ = false;
};

}  // namespace remote::vt
