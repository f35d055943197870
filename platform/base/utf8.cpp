/*
 * Whole-string UTF-8 work built on the header's decode_next and append, so what counts as well
 * formed is decided in one place. decode_next moves the cursor only on success, so a failure must
 * either end the call or be stepped over by hand.
 */
#include "platform/base/utf8.hpp"

#include <cstdint>

namespace varn_base::utf8 {

std::optional<std::u32string> decode(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    const auto scalar = decode_next(bytes, at);
    if (!scalar) {
      return std::nullopt;
    }
    out.push_back(*scalar);
  }
  return out;
}

bool is_valid(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (static_cast<std::uint8_t>(bytes[at]) < 0x80) {
      ++at;  // the common case, kept cheap
    } else if (!decode_next(bytes, at)) {
      return false;
    }
  }
  return true;
}

std::string lossy(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t start = at;
    if (decode_next(bytes, at)) {
      text.append(bytes.substr(start, at - start));
    } else {
      // The bytes E2 82 41 give two U+FFFD and then "A", since each failing byte is replaced
      // singly.
      append(text, kReplacement);
      ++at;  // resynchronise on the next byte
    }
  }
  return text;
}

std::optional<char32_t> first_scalar(std::string_view text) {
  std::size_t at = 0;
  // decode_next reads a byte unconditionally, so empty text is caught first.
  return text.empty() ? std::nullopt : decode_next(text, at);
}

std::string encode(std::u32string_view scalars) {
  std::string out;
  out.reserve(scalars.size());
  for (char32_t scalar : scalars) {
    append(out, scalar);
  }
  return out;
}

}  // namespace varn_base::utf8
