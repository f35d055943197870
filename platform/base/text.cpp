#include "platform/base/text.hpp"

#include "platform/base/utf8.hpp"

#include <cstdint>

namespace varn_base::text {
namespace {

bool is_white_space(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The scalar starting at `at` and its byte length. Malformed bytes read as a non-space value of
// length 1, so they are never trimmed away.
std::uint32_t decode_at(std::string_view text, std::size_t at, std::size_t& length) {
  std::size_t next = at;
  const auto scalar = utf8::decode_next(text, next);
  length = scalar ? next - at : 1;
  return scalar ? *scalar : 0xFFFD;
}

// The start of the scalar that ends right before `end`.
std::size_t previous_start(std::string_view text, std::size_t end) {
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) {
    --start;
  }
  return start;
}

}  // namespace

std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t length;
    if (!is_white_space(decode_at(text, begin, length)))
      break;
    begin += length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t start = previous_start(text, end);
    std::size_t length;
    const std::uint32_t code = decode_at(text, start, length);
    if (start + length != end || !is_white_space(code))
      break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace varn_base::text
