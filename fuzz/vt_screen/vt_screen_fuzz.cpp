// Arbitrary shell output must never crash the screen, never put the cursor outside the grid,
// never store a character that is not a Unicode scalar value, and give the same screen
// however the bytes are split between feeds.
//
// Input layout: byte 0 picks the width, byte 1 the height, byte 2 where to split the rest
// into feeds; everything after is the output.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "remote/vt/terminal_screen.hpp"

namespace {

void check(bool holds) {
  if (!holds) {
    std::abort();
  }
}

bool is_scalar_value(char32_t character) {
  return character <= 0x10FFFF && (character < 0xD800 || character > 0xDFFF);
}

void check_screen(const remote::vt::TerminalScreen& screen) {
  check(screen.cursor_column() <= screen.columns());
  check(screen.cursor_row() < screen.row_count());
  for (std::size_t row = 0; row < screen.row_count(); ++row) {
    for (std::size_t column = 0; column < screen.columns(); ++column) {
      const remote::vt::TerminalCell cell = screen.cell(row, column);
      check(is_scalar_value(cell.character));
      check(cell.colour.is_default() || cell.colour.index() < 16);
      // C0 controls, DEL and C1 controls are executed or ignored, never printed.
      check(cell.character >= 0x20 && cell.character != 0x7F &&
            (cell.character < 0x80 || cell.character >= 0xA0));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) {
    return 0;
  }
  const std::size_t columns = data[0] % 100;  // 0 is allowed: it becomes 1
  const std::size_t rows = data[1] % 30;
  const std::size_t chunk = data[2] % 16 + 1;
  const std::string_view output(reinterpret_cast<const char*>(data + 3), size - 3);

  remote::vt::TerminalScreen whole(columns, rows);
  whole.feed(output);
  check_screen(whole);

  remote::vt::TerminalScreen in_chunks(columns, rows);
  for (std::size_t at = 0; at < output.size(); at += chunk) {
    in_chunks.feed(output.substr(at, chunk));
    check(in_chunks.cursor_column() <= in_chunks.columns());
    check(in_chunks.cursor_row() < in_chunks.row_count());
  }
  check(in_chunks.copy_for_drawing() == whole.copy_for_drawing());
  check(in_chunks.pen_colour() == whole.pen_colour() && in_chunks.pen_bold() == whole.pen_bold());
  return 0;
}
