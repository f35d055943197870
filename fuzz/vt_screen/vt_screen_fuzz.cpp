// Arbitrary shell output must never crash the screen, never put the cursor outside the grid,
// never store a character that is not a Unicode scalar value or a cell that breaks the wide
// character rule, never let replies or the scrollback grow past their bounds, and give the same
// screen however the bytes are split between feeds, also across resizes.
//
// Input layout: byte 0 picks the width, byte 1 the height, byte 2 where to split the rest into
// feeds, byte 3 the size a resize halfway through goes to; everything after is the output.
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
      check(cell.width <= 2);
      // C0 controls, DEL and C1 controls are executed or ignored, never printed.
      check(cell.character >= 0x20 && cell.character != 0x7F &&
            (cell.character < 0x80 || cell.character >= 0xA0));
      for (char32_t mark : cell.combining.view()) {
        check(is_scalar_value(mark) && mark >= 0x300);
      }
    }
  }
  check(screen.scrollback_size() <= 64);
  for (std::size_t age = 0; age < screen.scrollback_size(); ++age) {
    check(screen.scrollback_line(age).size() <= remote::vt::TerminalScreen::max_size);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) {
    return 0;
  }
  const std::size_t columns = data[0] % 100;  // 0 is allowed: it becomes 1
  const std::size_t rows = data[1] % 30;
  const std::size_t chunk = data[2] % 16 + 1;
  const std::size_t resized_columns = data[3] % 16 * 6;
  const std::size_t resized_rows = data[3] / 16 * 2;
  const std::string_view output(reinterpret_cast<const char*>(data + 4), size - 4);
  const std::size_t halfway = output.size() / 2;

  remote::vt::TerminalScreen whole(columns, rows, 64);
  whole.feed(output.substr(0, halfway));
  whole.resize(resized_columns, resized_rows);
  whole.feed(output.substr(halfway));
  check_screen(whole);
  check(whole.take_replies().size() <= remote::vt::ReplyQueue::capacity);
  if (const auto clipboard = whole.take_clipboard_write()) {
    check(clipboard->data.size() <= remote::vt::TerminalScreen::max_clipboard_bytes);
  }

  remote::vt::TerminalScreen in_chunks(columns, rows, 64);
  for (std::size_t at = 0; at < output.size(); at += chunk) {
    const std::size_t end = std::min(at + chunk, output.size());
    // The chunk that holds the halfway offset (also when it is 0) is split there for the resize.
    if (at <= halfway && halfway < end) {
      in_chunks.feed(output.substr(at, halfway - at));
      in_chunks.resize(resized_columns, resized_rows);
      in_chunks.feed(output.substr(halfway, end - halfway));
    } else {
      in_chunks.feed(output.substr(at, end - at));
    }
    check(in_chunks.cursor_column() <= in_chunks.columns());
    check(in_chunks.cursor_row() < in_chunks.row_count());
  }
  if (output.empty()) {
    in_chunks.resize(resized_columns, resized_rows);
  }
  check(in_chunks.copy_for_drawing() == whole.copy_for_drawing());
  check(in_chunks.pen() == whole.pen());
  check(in_chunks.modes() == whole.modes() && in_chunks.title() == whole.title());
  check(in_chunks.scrollback_size() == whole.scrollback_size());
  return 0;
}
