#pragma once
// One character cell of the terminal grid with everything the view paints from.
//
// A wide character (East Asian Wide or Fullwidth, most emoji) takes two cells: the first holds
// the character with width 2, the second is its continuation with width 0 and a space for a
// character (so a painter that draws one character per cell still lines up). Combining marks
// and zero-width joiners that followed the character are kept with it in `combining`.
#include <array>
#include <cstdint>
#include <string_view>

#include "remote/vt/terminal_colour.hpp"

namespace remote::vt {

// The marks joined to a cell's character, in arrival order; marks past the capacity are dropped
// (libvterm keeps the same number).
class CombiningMarks {
 public:
  static constexpr std::size_t capacity = 5;

  std::u32string_view view() const { return {marks_.data(), count_}; }
  bool empty() const { return count_ == 0; }
  void append(char32_t mark) {
    if (count_ < capacity) {
      marks_[count_++] = mark;
    }
  }

  friend constexpr bool operator==(const CombiningMarks&, const CombiningMarks&) = default;

 private:
  std::array<char32_t, capacity> marks_{};
  std::uint8_t count_ = 0;
};

struct TerminalCell {
  char32_t character = U' ';
  TerminalColour colour;  // the foreground
  bool bold = false;
  TerminalColour background;
  bool dim = false;
  bool italic = false;
  bool underline = false;  // any underline style (single, double, curly, ...)
  bool blink = false;
  bool reverse = false;
  bool invisible = false;
  bool strikethrough = false;
  std::uint8_t width = 1;  // 1; 2 for a wide character; 0 for the cell a wide character covers
  CombiningMarks combining;

  friend constexpr bool operator==(const TerminalCell&, const TerminalCell&) = default;
};

// Default colours, a space, no attributes: what erasing leaves behind with the default pen.
inline constexpr TerminalCell blank_cell{};

}  // namespace remote::vt
