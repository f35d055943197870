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
    : columns_(std::clamp<std::size_t>(columns, 1, max_size)),
      row_count_(std::clamp<std::size_t>(rows, 1, max_size)),
      cells_(columns_ * row_count_, packed_blank) {
  static_assert(pack(blank_cell) == packed_blank);
}

void TerminalScreen::feed(std::string_view bytes) {
  ParserEvents events(*this);
  parser_.feed(bytes, events);
}

TerminalCell TerminalScreen::cell(std::size_t row, std::size_t column) const {
  if (row >= row_count_ || column >= columns_) {
    return blank_cell;
  }
  return unpack(row_storage(row)[column]);
}

std::string TerminalScreen::row_text(std::size_t row) const {
  if (row >= row_count_) {
    return {};
  }
  const PackedCell* cells = row_storage(row);
  std::size_t length = columns_;
  while (length > 0 && unpack(cells[length - 1]).character == U' ') {
    --length;
  }
  std::string text;
  text.reserve(length);
  for (std::size_t column = 0; column < length; ++column) {
    append_utf8(text, unpack(cells[column]).character);
  }
  return text;
}

ScreenCopy TerminalScreen::copy_for_drawing() const {
  ScreenCopy copy;
  copy.rows.resize(row_count_);
  for (std::size_t row = 0; row < row_count_; ++row) {
    const PackedCell* cells = row_storage(row);
    copy.rows[row].reserve(columns_);
    for (std::size_t column = 0; column < columns_; ++column) {
      copy.rows[row].push_back(unpack(cells[column]));
    }
  }
  copy.cursor_column = cursor_column_;
  copy.cursor_row = cursor_row_;
  return copy;
}

namespace {

// The cells and the text never overlap; saying so lets the compiler vectorise the loop
// without checking at run time, which would cost more than the short runs between colour
// changes take to write.
void write_ascii(std::uint64_t* __restrict cells, const char* __restrict text, std::size_t count,
                 std::uint64_t pen) {
  for (std::size_t i = 0; i < count; ++i) {
    cells[i] = pen | static_cast<unsigned char>(text[i]);
  }
}

}  // namespace

// Same as print for each byte, a row segment at a time.
void TerminalScreen::print_ascii_across_rows(std::string_view run) {
  const PackedCell pen = packed_pen_;
  while (!run.empty()) {
    wrap_if_pending();
    const std::size_t count = std::min(run.size(), columns_ - cursor_column_);
    write_ascii(row_storage(cursor_row_) + cursor_column_, run.data(), count, pen);
    cursor_column_ += count;
    run.remove_prefix(count);
  }
}

void TerminalScreen::wrap() {
  cursor_column_ = 0;
  line_feed();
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
  if (cursor_column_ < columns_) {
    PackedCell* cells = row_storage(cursor_row_);
    std::fill(cells + cursor_column_, cells + columns_, packed_blank);
  }
}

void TerminalScreen::erase_row(std::size_t row) {
  PackedCell* cells = row_storage(row);
  std::fill(cells, cells + columns_, packed_blank);
}

void TerminalScreen::erase_display() {
  std::fill(cells_.begin(), cells_.end(), packed_blank);
}

}  // namespace remote::vt
