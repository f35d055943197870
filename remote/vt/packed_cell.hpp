#pragma once
// How the screen stores a cell: two words, so that printing a run of characters and blanking
// a row are plain stores the compiler can vectorise.
//
//   glyph:   bits 0-31 the character, 32-39 the attributes (CellAttribute), 40-41 the width,
//            bit 42 "combining marks are kept for this cell" (the marks live beside the row)
//   colours: bits 0-31 the foreground's TerminalColour::code(), 32-63 the background's
#include <cstdint>

#include "remote/vt/terminal_cell.hpp"

namespace remote::vt {

enum CellAttribute : std::uint64_t {
  attribute_bold = 1u << 0,
  attribute_dim = 1u << 1,
  attribute_italic = 1u << 2,
  attribute_underline = 1u << 3,
  attribute_blink = 1u << 4,
  attribute_reverse = 1u << 5,
  attribute_invisible = 1u << 6,
  attribute_strikethrough = 1u << 7,
};

struct PackedCell {
  static constexpr int attribute_shift = 32;
  static constexpr int width_shift = 40;
  static constexpr std::uint64_t character_mask = 0xFFFF'FFFFu;
  static constexpr std::uint64_t attribute_mask = std::uint64_t{0xFF} << attribute_shift;
  static constexpr std::uint64_t width_mask = std::uint64_t{3} << width_shift;
  static constexpr std::uint64_t combining_flag = std::uint64_t{1} << 42;
  static constexpr std::uint64_t width_one = std::uint64_t{1} << width_shift;
  static constexpr std::uint64_t width_two = std::uint64_t{2} << width_shift;

  std::uint64_t glyph = U' ' | width_one;
  std::uint64_t colours = 0;

  char32_t character() const { return static_cast<char32_t>(glyph & character_mask); }
  unsigned width() const { return static_cast<unsigned>((glyph & width_mask) >> width_shift); }
  bool has_combining() const { return (glyph & combining_flag) != 0; }
  std::uint64_t attributes() const { return (glyph & attribute_mask) >> attribute_shift; }
  // Attributes and colours: what a run of same-looking cells shares.
  std::uint64_t style() const { return glyph & attribute_mask; }

  friend constexpr bool operator==(const PackedCell&, const PackedCell&) = default;
};

constexpr std::uint64_t pack_colours(TerminalColour foreground, TerminalColour background) {
  return std::uint64_t{foreground.code()} | std::uint64_t{background.code()} << 32;
}

inline TerminalCell unpack(PackedCell packed) {
  const std::uint64_t attributes = packed.attributes();
  TerminalCell cell;
  cell.character = packed.character();
  cell.colour = TerminalColour::from_code(static_cast<std::uint32_t>(packed.colours));
  cell.background = TerminalColour::from_code(static_cast<std::uint32_t>(packed.colours >> 32));
  cell.bold = (attributes & attribute_bold) != 0;
  cell.dim = (attributes & attribute_dim) != 0;
  cell.italic = (attributes & attribute_italic) != 0;
  cell.underline = (attributes & attribute_underline) != 0;
  cell.blink = (attributes & attribute_blink) != 0;
  cell.reverse = (attributes & attribute_reverse) != 0;
  cell.invisible = (attributes & attribute_invisible) != 0;
  cell.strikethrough = (attributes & attribute_strikethrough) != 0;
  cell.width = static_cast<std::uint8_t>(packed.width());
  return cell;
}

// A blank in the given colours, as erasing with a coloured background leaves it.
constexpr PackedCell blank_in(std::uint64_t colours) {
  return PackedCell{U' ' | PackedCell::width_one, colours};
}

}  // namespace remote::vt
