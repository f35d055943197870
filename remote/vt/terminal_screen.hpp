#pragma once
// The screen model of the SSH terminal: a fixed grid of cells that the shell's output paints
// through the VT parser. It understands printing, BS, HT, LF, VT, FF, CR, cursor movement
// (CSI A B C D G H f), erasing (CSI J K) and colours and bold (CSI m); every other sequence is
// parsed and discarded. It never answers the remote side.
//
// There is no scrollback, no alternate screen, no scrolling region and no character width:
// every character takes one cell, and a row scrolled off the top is gone.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "remote/vt/control_sequence.hpp"
#include "remote/vt/parser.hpp"
#include "remote/vt/screen_copy.hpp"
#include "remote/vt/terminal_cell.hpp"
#include "remote/vt/terminal_colour.hpp"

namespace remote::vt {

class TerminalScreen {
 public:
  // A zero for either size becomes 1. Every cell starts blank, the cursor at the top left.
  TerminalScreen(std::size_t columns, std::size_t rows);

  // Feeds may split escape sequences and UTF-8 characters anywhere.
  void feed(std::string_view bytes);

  std::size_t columns() const { return columns_; }
  std::size_t row_count() const { return row_count_; }
  // 0 to columns(): columns() is the pending-wrap position after the last column.
  std::size_t cursor_column() const { return cursor_column_; }
  std::size_t cursor_row() const { return cursor_row_; }
  TerminalColour pen_colour() const { return pen_colour_; }
  bool pen_bold() const { return pen_bold_; }

  // Outside the grid: a blank cell, an empty row.
  const TerminalCell& cell(std::size_t row, std::size_t column) const;
  std::span<const TerminalCell> row_cells(std::size_t row) const;
  // The row's characters as UTF-8 with trailing spaces trimmed; empty outside the grid.
  std::string row_text(std::size_t row) const;

  ScreenCopy copy_for_drawing() const;

 private:
  class ParserEvents;
  using ExecuteFunction = void (TerminalScreen::*)();
  using ControlFunction = void (TerminalScreen::*)(const ControlParameters&);

  static ExecuteFunction execute_function_for(std::uint8_t control);
  static ControlFunction control_function_for(char final_byte);

  std::span<TerminalCell> row_storage(std::size_t row);
  std::span<const TerminalCell> row_storage(std::size_t row) const;

  void print(char32_t character);
  void print_ascii(std::string_view run);
  void wrap_if_pending();
  void line_feed();
  void scroll_up();
  void erase_to_end_of_row();
  void erase_row(std::size_t row);

  void execute(std::uint8_t control);
  void backspace();
  void horizontal_tab();
  void carriage_return();

  void dispatch_control_sequence(const ControlSequence& sequence);
  void cursor_up(const ControlParameters& parameters);
  void cursor_down(const ControlParameters& parameters);
  void cursor_forward(const ControlParameters& parameters);
  void cursor_back(const ControlParameters& parameters);
  void cursor_to_column(const ControlParameters& parameters);
  void cursor_position(const ControlParameters& parameters);
  void erase_in_display(const ControlParameters& parameters);
  void erase_in_line(const ControlParameters& parameters);
  void select_graphic_rendition(const ControlParameters& parameters);

  std::size_t columns_;
  std::size_t row_count_;
  // The rows form a ring so that scrolling blanks one row instead of moving every cell:
  // screen row r lives at storage row (first_row_ + r) mod row_count_.
  std::vector<TerminalCell> cells_;
  std::size_t first_row_ = 0;
  std::size_t cursor_column_ = 0;
  std::size_t cursor_row_ = 0;
  TerminalColour pen_colour_;
  bool pen_bold_ = false;
  Parser parser_;
};

}  // namespace remote::vt
