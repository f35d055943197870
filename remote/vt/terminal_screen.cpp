// The grid, the cursor and printing; control functions are in screen_controls.cpp.
#include "remote/vt/terminal_screen.hpp"

#include <algorithm>

#include "remote/vt/utf8_encoding.hpp"

namespace remote::vt {

// The parser's handler: printing, controls and CSI reach the screen; escape sequences, OSC
// strings and DCS strings are recognised and dropped.
class TerminalScreen::ParserEvents {
 public:
  explicit ParserEvents(TerminalScreen& screen) : screen_(screen) {}

  void print(char32_t character) { screen_.print(character); }
  void print_ascii(std::string_view run) { screen_.print_ascii(run); }
  void execute(std::uint8_t control) { screen_.execute(control); }
  void csi_dispatch(const ControlSequence& sequence) { screen_.dispatch_control_sequence(sequence); }
  void esc_dispatch(const ControlSequence&) {}
  void osc_dispatch(std::string_view, bool) {}
  void dcs_hook(const ControlSequence&) {}
  void dcs_put(char32_t) {}
  void dcs_unhook() {}

 private:
  TerminalScreen& screen_;
};

TerminalScreen::TerminalScreen(std::size_t columns, std::size_t rows)
    : columns_(std::max<std::size_t>(columns, 1)),
      row_count_(std::max<std::size_t>(rows, 1)),
      cells_(columns_ * row_count_, blank_cell) {}

void TerminalScreen::feed(std::string_view bytes) {
  ParserEvents events(*this);
  parser_.feed(bytes, events);
}

const TerminalCell& TerminalScreen::cell(std::size_t row, std::size_t column) const {
  if (row >= row_count_ || column >= columns_) {
    return blank_cell;
  }
  return row_storage(row)[column];
}

std::span<const TerminalCell> TerminalScreen::row_cells(std::size_t row) const {
  if (row >= row_count_) {
    return {};
  }
  return row_storage(row);
}

std::string TerminalScreen::row_text(std::size_t row) const {
  std::span<const TerminalCell> cells = row_cells(row);
  while (!cells.empty() && cells.back().character == U' ') {
    cells = cells.first(cells.size() - 1);
  }
  std::string text;
  text.reserve(cells.size());
  for (const TerminalCell& cell : cells) {
    append_utf8(text, cell.character);
  }
  return text;
}

ScreenCopy TerminalScreen::copy_for_drawing() const {
  ScreenCopy copy;
  copy.rows.reserve(row_count_);
  for (std::size_t row = 0; row < row_count_; ++row) {
    const std::span<const TerminalCell> cells = row_storage(row);
    copy.rows.emplace_back(cells.begin(), cells.end());
  }
  copy.cursor_column = cursor_column_;
  copy.cursor_row = cursor_row_;
  return copy;
}

std::span<TerminalCell> TerminalScreen::row_storage(std::size_t row) {
  std::size_t storage_row = first_row_ + row;
  if (storage_row >= row_count_) {
    storage_row -= row_count_;
  }
  return std::span<TerminalCell>(cells_).subspan(storage_row * columns_, columns_);
}

std::span<const TerminalCell> TerminalScreen::row_storage(std::size_t row) const {
  return const_cast<TerminalScreen*>(this)->row_storage(row);
}

void TerminalScreen::print(char32_t character) {
  wrap_if_pending();
  row_storage(cursor_row_)[cursor_column_] = TerminalCell{character, pen_colour_, pen_bold_};
  ++cursor_column_;
}

// Same as print for each byte, a row segment at a time.
void TerminalScreen::print_ascii(std::string_view run) {
  const TerminalCell pen_cell{U' ', pen_colour_, pen_bold_};
  while (!run.empty()) {
    wrap_if_pending();
    const std::size_t count = std::min(run.size(), columns_ - cursor_column_);
    TerminalCell* cell = row_storage(cursor_row_).data() + cursor_column_;
    for (std::size_t i = 0; i < count; ++i) {
      cell[i] = pen_cell;
      cell[i].character = static_cast<unsigned char>(run[i]);
    }
    cursor_column_ += count;
    run.remove_prefix(count);
  }
}

void TerminalScreen::wrap_if_pending() {
  if (cursor_column_ >= columns_) {
    cursor_column_ = 0;
    line_feed();
  }
}

void TerminalScreen::line_feed() {
  if (cursor_row_ + 1 < row_count_) {
    ++cursor_row_;
    return;
  }
  scroll_up();
}

// The top row is blanked and becomes the new bottom row.
void TerminalScreen::scroll_up() {
  erase_row(0);
  first_row_ = first_row_ + 1 == row_count_ ? 0 : first_row_ + 1;
}

void TerminalScreen::erase_to_end_of_row() {
  const std::span<TerminalCell> cells = row_storage(cursor_row_);
  if (cursor_column_ < columns_) {
    std::fill(cells.begin() + static_cast<std::ptrdiff_t>(cursor_column_), cells.end(), blank_cell);
  }
}

void TerminalScreen::erase_row(std::size_t row) {
  const std::span<TerminalCell> cells = row_storage(row);
  std::fill(cells.begin(), cells.end(), blank_cell);
}

}  // namespace remote::vt
