/*
 * Rebuilds the text one character at a time, filtering before the size check, so dropped control
 * characters use up none of the limit.
 */
#include "platform/base/display_text.hpp"

#include "platform/base/utf8.hpp"

namespace varn_base::text {
namespace {

constexpr std::string_view kEllipsis = "\u2026";

bool is_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

bool becomes_space(char32_t c) {
  return c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::string for_display(std::string_view bytes, std::size_t max_bytes) {
  std::string shown;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const auto decoded = utf8::decode_next(bytes, at);
    if (!decoded) {
      ++at;
    }
    const char32_t c = decoded.value_or(utf8::kReplacement);
    if (is_control(c) && !becomes_space(c)) {
      continue;
    }
    const utf8::Encoded encoded(becomes_space(c) ? U' ' : c);
    // With a limit of 5, "abcdef" fills up at "abcde"; the "f" does not fit, so letters go until
    // the 3-byte ellipsis does, which gives "ab…". A limit below 3 gives an empty text.
    if (shown.size() + encoded.bytes().size() > max_bytes) {
      // Room is made for the ellipsis by dropping whole characters from the end.
      while (!shown.empty() && shown.size() + kEllipsis.size() > max_bytes) {
        std::size_t start = shown.size() - 1;
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so this steps back to its first
        // byte.
        while (start > 0 && (static_cast<unsigned char>(shown[start]) & 0xC0) == 0x80) {
          --start;
        }
        shown.resize(start);
      }
      return shown + std::string(kEllipsis.size() <= max_bytes ? kEllipsis : "");
    }
    shown.append(encoded.bytes());
  }
  return shown;
}

}  // namespace varn_base::text
