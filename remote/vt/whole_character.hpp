#pragma once
// Whole UTF-8 characters read straight from a buffer, for the ground-state shortcuts of the
// parser and the screen's printing of text: a character that is not whole and well formed
// here is left to the incremental Utf8Decoder, which knows what to make of it.
#include <cstddef>

namespace remote::vt {

struct WholeCharacter {
  char32_t character = 0;
  std::size_t length = 0;
};

// A complete, well-formed multi-byte character that prints in ground state; length 0 when the
// bytes are incomplete, malformed or a C1 control, which the byte-by-byte path handles.
// The bounds are checked on the value: a value below the length's smallest is an overlong
// form, and surrogates and values past U+10FFFF are not characters.
inline WholeCharacter decode_whole_character(const unsigned char* next, const unsigned char* end) {
  const auto available = end - next;
  const unsigned char lead = *next;
  const auto is_continuation = [](unsigned char byte) { return (byte & 0xC0) == 0x80; };
  if (lead < 0xC2) {
    return {};
  }
  if (lead < 0xE0) {
    if (available < 2 || !is_continuation(next[1])) {
      return {};
    }
    const char32_t character = (lead & 0x1Fu) << 6 | (next[1] & 0x3Fu);
    return character < 0xA0 ? WholeCharacter{} : WholeCharacter{character, 2};  // C1 controls
  }
  if (lead < 0xF0) {
    if (available < 3 || !is_continuation(next[1]) || !is_continuation(next[2])) {
      return {};
    }
    const char32_t character = (lead & 0x0Fu) << 12 | (next[1] & 0x3Fu) << 6 | (next[2] & 0x3Fu);
    const bool is_character = character >= 0x800 && (character < 0xD800 || character > 0xDFFF);
    return is_character ? WholeCharacter{character, 3} : WholeCharacter{};
  }
  if (lead < 0xF5) {
    if (available < 4 || !is_continuation(next[1]) || !is_continuation(next[2]) ||
        !is_continuation(next[3])) {
      return {};
    }
    const char32_t character =
        (lead & 0x07u) << 18 | (next[1] & 0x3Fu) << 12 | (next[2] & 0x3Fu) << 6 | (next[3] & 0x3Fu);
    const bool is_character = character >= 0x10000 && character <= 0x10FFFF;
    return is_character ? WholeCharacter{character, 4} : WholeCharacter{};
  }
  return {};
}

}  // namespace remote::vt
