#pragma once
// How many cells a character takes: 0 for combining marks, zero-width joiners and other
// characters that join the one before, 2 for East Asian Wide and Fullwidth characters and
// emoji, 1 for the rest. The table is generated from glibc's locale data by
// generate_character_width.py; width_table::unicode_version names its Unicode version.
#include <cstdint>

namespace remote::vt {

namespace width_table {
// For each page of 256 code points, the block of 64 bytes holding each code point's width in
// two bits.
extern const std::uint8_t block_of_page[0x1100];
extern const std::uint8_t blocks[][64];
extern const char* const unicode_version;
}  // namespace width_table

inline int character_width(char32_t character) {
  if (character < 0x300) {
    return 1;  // once controls are taken out, which the parser does
  }
  if (character >= 0x110000) {
    return 1;
  }
  const std::uint8_t packed = width_table::blocks[width_table::block_of_page[character >> 8]][(character & 0xFF) >> 2];
  return (packed >> ((character & 3) * 2)) & 3;
}

}  // namespace remote::vt
