/*
 * Runs UTF-8 through a byte-fed state machine: a lead byte sets the count and first range of the
 * continuation bytes, each of which adds six bits until the character is handed out.
 */
#include "remote/vt/utf8_decoder.hpp"

namespace remote::vt {

Utf8Decoder::Step Utf8Decoder::decode(std::uint8_t byte) {
  if (bytes_needed_ == 0) {
    if (byte < 0x80) {
      return {Outcome::decoded, byte};
    }
    if (byte >= 0xC2 && byte <= 0xDF) {
      bytes_needed_ = 1;
      partial_ = byte & 0x1Fu;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      lower_bound_ = byte == 0xE0 ? 0xA0 : 0x80;
      upper_bound_ = byte == 0xED ? 0x9F : 0xBF;
      bytes_needed_ = 2;
      partial_ = byte & 0x0Fu;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      lower_bound_ = byte == 0xF0 ? 0x90 : 0x80;
      upper_bound_ = byte == 0xF4 ? 0x8F : 0xBF;
      bytes_needed_ = 3;
      partial_ = byte & 0x07u;
    } else {
      return {Outcome::malformed, replacement_character};
    }
    return {Outcome::needs_more, 0};
  }
  if (byte < lower_bound_ || byte > upper_bound_) {
    // Reset before the retry, so that the same byte is judged as a lead; otherwise it would fail
    // this range check forever.
    start_over();
    return {Outcome::malformed_then_retry, replacement_character};
  }
  lower_bound_ = 0x80;
  upper_bound_ = 0xBF;
  // E2 82 AC grows 0x2 to 0x82 and then to 0x20AC.
  partial_ = (partial_ << 6) | (byte & 0x3Fu);
  if (++bytes_seen_ < bytes_needed_) {
    return {Outcome::needs_more, 0};
  }
  const char32_t character = partial_;
  start_over();
  return {Outcome::decoded, character};
}

void Utf8Decoder::start_over() {
  partial_ = 0;
  bytes_needed_ = 0;
  bytes_seen_ = 0;
  lower_bound_ = 0x80;
  upper_bound_ = 0xBF;
}

}  // namespace remote::vt
