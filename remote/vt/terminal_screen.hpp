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
  // Neither size can be addressed by a control sequence past 65535.
  static constexpr std::size_t max_size = 65535;

  // A zero for either size becomes 1 and a size past max_size becomes max_size. Every cell
  // starts blank, the cursor at the top left.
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

  // A blank cell outside the grid.
  TerminalCell cell(std::size_t row, std::size_t column) const;
  // The row's characters as UTF-8 with trailing spaces trimmed; empty outside the grid.
  std::string row_text(std::size_t row) const;

  ScreenCopy copy_for_drawing() const;

 private:
  class ParserEvents;
  using ExecuteFunction = void (TerminalScreen::*)();
  using ControlFunction = void (TerminalScreen::*)(const ControlParameters&);

  static ExecuteFunction execute_function_for(std::uint8_t control);
  static ControlFunction control_function_for(char final_byte);

  // Cells are stored packed into one word each, so that printing a character and blanking a
  // row are plain word stores: bits 0-31 the character, 32-39 the colour (0xFF default), bit
  // 40 bold.
  using PackedCell = std::uint64_t;
  static constexpr PackedCell pack(TerminalCell cell) {
    const PackedCell colour = cell.colour.is_default() ? 0xFF : cell.colour.index();
    return PackedCell{cell.character} | colour << 32 | PackedCell{cell.bold} << 40;
  }
  static constexpr TerminalCell unpack(PackedCell packed) {
    const auto colour = static_cast<std::uint8_t>(packed >> 32);
    return TerminalCell{
        static_cast<char32_t>(packed & 0xFFFFFFFFu),
        colour == 0xFF ? TerminalColour::default_colour() : TerminalColour::indexed(colour),
        ((packed >> 40) & 1u) != 0,
    };
  }
  static constexpr PackedCell packed_blank = U' ' | PackedCell{0xFF} << 32;
  void set_pen(TerminalColour colour, bool bold) {
    pen_colour_ = colour;
    pen_bold_ = bold;
    packed_pen_ = pack(TerminalCell{0, colour, bold});
  }

  std::size_t storage_offset(std::size_t row) const {
    std::size_t storage_row = first_row_ + row;
    if (storage_row >= row_count_) {
      storage_row -= row_count_;
    }
    return storage_row * columns_;
  }
  PackedCell* row_storage(std::size_t row) { return cells_.data() + storage_offset(row); }
  const PackedCell* row_storage(std::size_t row) const { return cells_.data() + storage_offset(row); }

  // Inline: it runs once per non-ASCII character.
  void print(char32_t character) {
    wrap_if_pending();
    row_storage(cursor_row_)[cursor_column_] = packed_pen_ | character;
    ++cursor_column_;
  }
  // Inline for a run that fits the cursor row, as the few characters between two colour
  // changes do; longer runs and wrapping take print_ascii_across_rows.
  void print_ascii(std::string_view run) {
    if (run.size() <= 8 && columns_ - cursor_column_ >= run.size()) {
      PackedCell* cells = row_storage(cursor_row_) + cursor_column_;
      for (std::size_t i = 0; i < run.size(); ++i) {
        cells[i] = packed_pen_ | static_cast<unsigned char>(run[i]);
      }
      cursor_column_ += run.size();
      return;
    }
    print_ascii_across_rows(run);
  }
  void print_ascii_across_rows(std::string_view run);
  void wrap_if_pending() {
    if (cursor_column_ >= columns_) {
      wrap();
    }
  }
  void wrap();
  void line_feed();
  void scroll_up();
  void erase_to_end_of_row();
  void erase_row(std::size_t row);
  void erase_display();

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
  std::vector<PackedCell> cells_;
  std::size_t first_row_ = 0;
  std::size_t cursor_column_ = 0;
  std::size_t cursor_row_ = 0;
  TerminalColour pen_colour_;
  bool pen_bold_ = false;
  PackedCell packed_pen_ = pack(TerminalCell{0, pen_colour_, pen_bold_});  // kept by set_pen
  Parser parser_;
};

}  // namespace remote::vt
