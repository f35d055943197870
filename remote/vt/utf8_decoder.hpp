#pragma once
// Incremental UTF-8 decoding that survives any split of the input and any malformed byte.
//
// Each malformed sequence (a stray continuation byte, a byte that can never start a
// character, a lead byte cut short, an overlong form, a surrogate or a value past U+10FFFF)
// becomes exactly one U+FFFD, replacing its maximal well-formed prefix. A byte that broke an
// unfinished character is then decoded again on its own, so "E4 41" gives U+FFFD then "A".
#include <cstdint>

namespace remote::vt {

inline constexpr char32_t replacement_character = U'\uFFFD';

class Utf8Decoder {
 public:
  enum class Outcome : std::uint8_t {
    needs_more,            // the byte was part of an unfinished character
    decoded,               // `character` holds the finished character
    malformed,             // `character` is U+FFFD; the byte was consumed
    malformed_then_retry,  // `character` is U+FFFD; decode the same byte again
  };
  struct Step {
    Outcome outcome;
    char32_t character;
  };

  // True when no character is half-read.
  bool is_idle() const { return bytes_needed_ == 0; }

  Step decode(std::uint8_t byte);

 private:
  void start_over();

  char32_t partial_ = 0;
  std::uint8_t bytes_needed_ = 0;
  std::uint8_t bytes_seen_ = 0;
  // Bounds of the next continuation byte; narrower than 80-BF right after E0, ED, F0 and F4,
  // which is how overlong forms, surrogates and values past U+10FFFF are refused early.
  std::uint8_t lower_bound_ = 0x80;
  std::uint8_t upper_bound_ = 0xBF;
};

}  // namespace remote::vt
