/*
 * Both public functions rest on one validator, which measures the sequence at an offset and yields
 * its code point, or returns 0 for a malformed one. utf8_lossy walks the bytes with it, copying
 * good sequences and replacing bad bytes one at a time; first_code_point asks it once, at offset
 * 0.
 */
#include "remote/rfb/utf8.hpp"

namespace remote::rfb {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid sequence starting at `at`, or 0 when the bytes there are not one.
std::size_t valid_sequence_length(std::string_view bytes, std::size_t at, std::uint32_t* code_point) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  const std::uint8_t lead = byte(at);
  std::size_t length = 0;
  std::uint32_t value = 0;
  std::uint32_t minimum = 0;
  if (lead < 0x80) {
    *code_point = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  if (at + length > bytes.size()) {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) {
      return 0;
    }
    value = value << 6 | (byte(at + i) & 0x3F);
  }
  // Rejects overlong forms (E0 80 80 gives 0, below 0x800), surrogates (ED A0 80 gives 0xD800) and
  // values past the last code point (F4 90 80 80 gives 0x110000).
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return 0;
  }
  *code_point = value;
  return length;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::uint32_t ignored = 0;
    const std::size_t length = valid_sequence_length(bytes, at, &ignored);
    if (length == 0) {
      // One replacement stands for one byte, not one sequence: a text cut off after E2 82 ends in
      // two of them, so the result can outgrow the reserved size.
      text += kReplacement;
      ++at;  // resynchronise on the next byte
    } else {
      text.append(bytes.substr(at, length));
      at += length;
    }
  }
  return text;
}

std::optional<std::uint32_t> first_code_point(std::string_view text) {
  if (text.empty()) {
    return std::nullopt;
  }
  std::uint32_t code_point = 0;
  if (valid_sequence_length(text, 0, &code_point) == 0) {
    return std::nullopt;
  }
  return code_point;
}

}  // namespace remote::rfb
