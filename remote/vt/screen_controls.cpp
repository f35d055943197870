// C0 and C1 controls and the control sequences that move the cursor, erase, edit and scroll,
// each looked up by its byte in a table. A sequence with a private marker or intermediate
// bytes goes to dispatch_private_sequence; anything in no table is ignored.
#include <algorithm>
#include <array>

#include "remote/vt/character_width.hpp"
#include "remote/vt/terminal_screen.hpp"

namespace remote::vt {
namespace {

// A count that is missing or 0 counts as 1.
std::size_t count_at(const ControlParameters& parameters, std::size_t index) {
  const std::uint16_t value = parameters.first_value(index);
  // Since the result is at least 1, callers can subtract 1 to turn a one-based row or column into
  // a zero-based one without unsigned wrap-around.
  return value == 0 ? 1 : value;
}

}  // namespace

// Gives the handler for a control, or nullptr when it has no entry, which execute takes as "do
// nothing". Line feed, vertical tab and form feed share one handler.
TerminalScreen::ExecuteFunction TerminalScreen::execute_function_for(std::uint8_t control) {
  struct Entry {
    std::uint8_t control;
    ExecuteFunction function;
  };
  static constexpr Entry entries[] = {
      {0x08, &TerminalScreen::backspace},     {0x09, &TerminalScreen::horizontal_tab},
      {0x0A, &TerminalScreen::line_feed},     {0x0B, &TerminalScreen::line_feed},
      {0x0C, &TerminalScreen::line_feed},     {0x0D, &TerminalScreen::carriage_return},
      {0x0E, &TerminalScreen::shift_out},     {0x0F, &TerminalScreen::shift_in},
      {0x84, &TerminalScreen::index},         {0x85, &TerminalScreen::new_line},
      {0x88, &TerminalScreen::set_tab_stop},  {0x8D, &TerminalScreen::reverse_index},
  };
  // Indexed by the control itself: line ends come by the million.
  static constexpr std::array<ExecuteFunction, 0xA0> by_control = [] {
    // Built at compile time from the short list above; value-initialising it leaves each slot
    // without an entry null.
    std::array<ExecuteFunction, 0xA0> table{};
    for (const Entry& entry : entries) {
      table[entry.control] = entry.function;
    }
    return table;
  }();
  // The parameter can hold values up to 0xFF but the table ends at 0x9F, so the bound is tested
  // before indexing.
  return control < by_control.size() ? by_control[control] : nullptr;
}

// Works like execute_function_for, keyed by a sequence's final byte. Several bytes are synonyms,
// such as H and f, or G and the backquote, so a change to one of those handlers affects both
// sequences.
TerminalScreen::ControlFunction TerminalScreen::control_function_for(char final_byte) {
  struct Entry {
    char final_byte;
    ControlFunction function;
  };
  static constexpr Entry entries[] = {
      {'@', &TerminalScreen::insert_characters},    {'A', &TerminalScreen::cursor_up},
      {'B', &TerminalScreen::cursor_down},          {'C', &TerminalScreen::cursor_forward},
      {'D', &TerminalScreen::cursor_back},          {'E', &TerminalScreen::cursor_next_line},
      {'F', &TerminalScreen::cursor_previous_line}, {'G', &TerminalScreen::cursor_to_column},
      {'H', &TerminalScreen::cursor_position},      {'I', &TerminalScreen::tab_forward},
      {'J', &TerminalScreen::erase_in_display},     {'K', &TerminalScreen::erase_in_line},
      {'L', &TerminalScreen::insert_lines},         {'M', &TerminalScreen::delete_lines},
      {'P', &TerminalScreen::delete_characters},    {'S', &TerminalScreen::scroll_up_lines},
      {'T', &TerminalScreen::scroll_down_lines},    {'X', &TerminalScreen::erase_characters},
      {'Z', &TerminalScreen::tab_backward},         {'`', &TerminalScreen::cursor_to_column},
      {'a', &TerminalScreen::cursor_forward},       {'b', &TerminalScreen::repeat_character},
      {'c', &TerminalScreen::device_attributes},    {'d', &TerminalScreen::cursor_to_row},
      {'e', &TerminalScreen::cursor_down_rows},     {'f', &TerminalScreen::cursor_position},
      {'g', &TerminalScreen::clear_tab_stops},      {'h', &TerminalScreen::set_ansi_modes},
      {'l', &TerminalScreen::reset_ansi_modes},     {'m', &TerminalScreen::select_graphic_rendition},
      {'n', &TerminalScreen::device_status},        {'r', &TerminalScreen::set_scrolling_region},
      {'s', &TerminalScreen::save_cursor_parameters}, {'t', &TerminalScreen::window_operation},
      {'u', &TerminalScreen::restore_cursor_parameters},
  };
  static constexpr std::array<ControlFunction, 0x80> by_final_byte = [] {
    std::array<ControlFunction, 0x80> table{};
    for (const Entry& entry : entries) {
      table[static_cast<unsigned char>(entry.final_byte)] = entry.function;
    }
    return table;
  }();
  // Where char is signed, a byte from 0x80 up would be a negative index; as unsigned char it fails
  // the size test and yields nullptr.
  const auto index = static_cast<unsigned char>(final_byte);
  return index < by_final_byte.size() ? by_final_byte[index] : nullptr;
}

void TerminalScreen::execute(std::uint8_t control) {
  if (const ExecuteFunction function = execute_function_for(control)) {
    (this->*function)();
  }
}

// From the pending-wrap position the cursor is on the last column, so BS goes to the one
// before it.
void TerminalScreen::backspace() {
  pending_wrap_ = false;
  if (cursor_column_ > 0) {
    --cursor_column_;
  }
}

void TerminalScreen::horizontal_tab() {
  pending_wrap_ = false;
  // The search starts one column to the right, so a stop under the cursor does not hold it in
  // place. With no stop ahead, column runs up to columns_ and is brought back to the last column:
  // in 80 columns, a tab from 75 with no later stop ends at 79.
  std::size_t column = cursor_column_ + 1;
  while (column < columns_ && !tab_stops_[column]) {
    ++column;
  }
  cursor_column_ = std::min(column, columns_ - 1);
}

void TerminalScreen::carriage_return() {
  pending_wrap_ = false;
  cursor_column_ = 0;
}

void TerminalScreen::new_line() {
  carriage_return();
  index();
}

void TerminalScreen::shift_out() {
  // The new value is stored before update_plain_ascii runs, so that the update sees it.
  shifted_in_ = 1;
  update_plain_ascii();
}

void TerminalScreen::shift_in() {
  shifted_in_ = 0;
  update_plain_ascii();
}

void TerminalScreen::set_tab_stop() {
  tab_stops_[cursor_column_] = true;
}

void TerminalScreen::dispatch_control_sequence(const ControlSequence& sequence) {
  // The parser collects a private marker as an intermediate, so CSI ? 6 h leaves here and does not
  // reach set_ansi_modes, although its final byte is h too.
  if (!sequence.intermediates.bytes().empty()) {
    dispatch_private_sequence(sequence);
    return;
  }
  if (sequence.final_byte == 'm') {
    select_graphic_rendition(sequence.parameters);  // by far the most frequent, called directly
  } else if (const ControlFunction function = control_function_for(sequence.final_byte)) {
    (this->*function)(sequence.parameters);
  }
}

// Inside the scrolling region the cursor stops at its margins, outside it at the screen's
// edges.
void TerminalScreen::cursor_up(const ControlParameters& parameters) {
  // Only the top margin is compared, so a cursor below the region also stops at scroll_top_. With
  // the top at row 5, moving up 10 from row 7 is cut to 2 and ends at row 5; from row 3 the limit
  // is row 0. The cut also keeps the unsigned subtraction from wrapping.
  const std::size_t limit = cursor_row_ >= scroll_top_ ? scroll_top_ : 0;
  move_cursor_to(cursor_row_ - std::min(count_at(parameters, 0), cursor_row_ - limit), cursor_column_);
}

void TerminalScreen::cursor_down(const ControlParameters& parameters) {
  // The mirror of cursor_up: a cursor above the region stops at the bottom margin too, and only
  // one already below it can reach the last row.
  const std::size_t limit = cursor_row_ <= scroll_bottom_ ? scroll_bottom_ : rows_ - 1;
  move_cursor_to(cursor_row_ + std::min(count_at(parameters, 0), limit - cursor_row_), cursor_column_);
}

void TerminalScreen::cursor_forward(const ControlParameters& parameters) {
  move_cursor_to_column(cursor_column_ + count_at(parameters, 0));
}

void TerminalScreen::cursor_back(const ControlParameters& parameters) {
  // The count is cut to the current column, so the unsigned result bottoms out at 0.
  move_cursor_to_column(cursor_column_ - std::min(count_at(parameters, 0), cursor_column_));
}

void TerminalScreen::cursor_next_line(const ControlParameters& parameters) {
  cursor_down(parameters);
  cursor_column_ = 0;
}

void TerminalScreen::cursor_previous_line(const ControlParameters& parameters) {
  cursor_up(parameters);
  cursor_column_ = 0;
}

void TerminalScreen::cursor_to_column(const ControlParameters& parameters) {
  move_cursor_to_column(count_at(parameters, 0) - 1);
}

// Rows count from the region's top in origin mode, and the cursor stays inside the region.
void TerminalScreen::cursor_to_row(const ControlParameters& parameters) {
  const std::size_t row = count_at(parameters, 0) - 1;
  if (modes_.origin) {
    // With a region of rows 5 to 14, parameter 3 gives 5 + 2 = row 7, and parameter 20 gives 24,
    // held to row 14.
    move_cursor_to(std::min(scroll_top_ + row, scroll_bottom_), cursor_column_);
  } else {
    move_cursor_to(row, cursor_column_);
  }
}

void TerminalScreen::cursor_down_rows(const ControlParameters& parameters) {
  // The scrolling margins are not consulted here, unlike in cursor_down.
  move_cursor_to(cursor_row_ + count_at(parameters, 0), cursor_column_);
}

void TerminalScreen::cursor_position(const ControlParameters& parameters) {
  // Missing parameters give row 0 and column 0, so a bare CSI H goes home. Origin mode shifts the
  // row alone; the column counts from the left edge either way.
  const std::size_t row = count_at(parameters, 0) - 1;
  const std::size_t column = count_at(parameters, 1) - 1;
  if (modes_.origin) {
    move_cursor_to(std::min(scroll_top_ + row, scroll_bottom_), column);
  } else {
    move_cursor_to(row, column);
  }
}

void TerminalScreen::tab_forward(const ControlParameters& parameters) {
  pending_wrap_ = false;
  // A tab moves at least one column until the last is reached, so more than columns_ of them
  // change nothing; the cap keeps a large parameter from looping for nothing.
  for (std::size_t count = std::min(count_at(parameters, 0), columns_); count > 0; --count) {
    horizontal_tab();
  }
}

void TerminalScreen::tab_backward(const ControlParameters& parameters) {
  pending_wrap_ = false;
  for (std::size_t count = std::min(count_at(parameters, 0), columns_); count > 0 && cursor_column_ > 0; --count) {
    // Stepping left first leaves a stop under the cursor out of the count. With stops at 8 and 16,
    // one step back goes from 16 to 8, and from 10 to 8 as well. Column 0 ends the search whether
    // or not it has a stop.
    --cursor_column_;
    while (cursor_column_ > 0 && !tab_stops_[cursor_column_]) {
      --cursor_column_;
    }
  }
}

void TerminalScreen::clear_tab_stops(const ControlParameters& parameters) {
  // The raw value is read instead of count_at, because 0 is a choice of its own here: clear the
  // stop under the cursor.
  switch (parameters.first_value(0)) {
    case 0:
      tab_stops_[cursor_column_] = false;
      break;
    case 3:
      std::fill(tab_stops_.begin(), tab_stops_.end(), false);
      break;
    default:
      break;
  }
}

// Erasing leaves blanks in the pen's colours (xterm's background colour erase) and takes the
// pending wrap away: the cursor is on the last column, and that cell is erased too.
void TerminalScreen::erase_in_display(const ControlParameters& parameters) {
  const PackedCell blank = erased_cell();
  ScreenGrid& rows = grid();
  switch (parameters.first_value(0)) {
    case 0:
      // The end column is exclusive, so this clears from the cursor's cell to the end of the row;
      // the fill in case 1 needs cursor_column_ + 1 to take in the cursor's cell.
      rows.fill(cursor_row_, cursor_column_, columns_, blank);
      for (std::size_t row = cursor_row_ + 1; row < rows_; ++row) {
        rows.fill_row(row, blank);
      }
      break;
    case 1:
      for (std::size_t row = 0; row < cursor_row_; ++row) {
        rows.fill_row(row, blank);
      }
      rows.fill(cursor_row_, 0, cursor_column_ + 1, blank);
      break;
    case 2:
      for (std::size_t row = 0; row < rows_; ++row) {
        rows.fill_row(row, blank);
      }
      break;
    case 3:
      // Only the history is dropped. No cell on the screen changes, so this returns before the
      // pending wrap is reset.
      scrollback_.clear();
      return;
    default:
      return;
  }
  pending_wrap_ = false;
}

void TerminalScreen::erase_in_line(const ControlParameters& parameters) {
  const PackedCell blank = erased_cell();
  switch (parameters.first_value(0)) {
    case 0:
      grid().fill(cursor_row_, cursor_column_, columns_, blank);
      break;
    case 1:
      grid().fill(cursor_row_, 0, cursor_column_ + 1, blank);
      break;
    case 2:
      grid().fill_row(cursor_row_, blank);
      break;
    default:
      // An unknown parameter erases nothing and so leaves the pending wrap as it was.
      return;
  }
  pending_wrap_ = false;
}

void TerminalScreen::erase_characters(const ControlParameters& parameters) {
  // Erasing stops at the end of the row and shifts no cells: in 80 columns with the cursor at 75,
  // a count of 10 is cut to 5 and blanks columns 75 to 79.
  const std::size_t count = std::min(count_at(parameters, 0), columns_ - cursor_column_);
  grid().fill(cursor_row_, cursor_column_, cursor_column_ + count, erased_cell());
  pending_wrap_ = false;
}

// Lines are inserted and deleted only inside the scrolling region; the lines below the region
// stay where they are.
void TerminalScreen::insert_lines(const ControlParameters& parameters) {
  if (!cursor_in_region()) {
    return;
  }
  // The cursor's row is passed as the top of the range in place of scroll_top_, so region rows
  // above the cursor stay put.
  grid().scroll_down(cursor_row_, scroll_bottom_, count_at(parameters, 0), erased_cell());
  pending_wrap_ = false;
}

void TerminalScreen::delete_lines(const ControlParameters& parameters) {
  if (!cursor_in_region()) {
    return;
  }
  grid().scroll_up(cursor_row_, scroll_bottom_, count_at(parameters, 0), erased_cell());
  pending_wrap_ = false;
}

void TerminalScreen::insert_characters(const ControlParameters& parameters) {
  // Works within the cursor's row, so there is no cursor_in_region test as there is for whole
  // lines.
  grid().insert_cells(cursor_row_, cursor_column_, count_at(parameters, 0), erased_cell());
  pending_wrap_ = false;
}

void TerminalScreen::delete_characters(const ControlParameters& parameters) {
  grid().delete_cells(cursor_row_, cursor_column_, count_at(parameters, 0), erased_cell());
  pending_wrap_ = false;
}

void TerminalScreen::scroll_up_lines(const ControlParameters& parameters) {
  // Takes effect wherever the cursor is, unlike delete_lines, which needs it inside the region.
  scroll_region_up(count_at(parameters, 0));
}

// CSI T with more than one parameter is xterm's mouse highlight tracking, which is not kept.
void TerminalScreen::scroll_down_lines(const ControlParameters& parameters) {
  if (parameters.size() <= 1) {
    scroll_region_down(count_at(parameters, 0));
  }
}

// Repeats the last printed character; the count is held to a screenful, past which more
// repetitions cannot change what is shown.
void TerminalScreen::repeat_character(const ControlParameters& parameters) {
  // Zero means there is no character to repeat.
  if (last_printed_ == 0) {
    return;
  }
  const unsigned width = static_cast<unsigned>(character_width(last_printed_));
  // On an 80 by 24 screen the cap is 1920. Each repetition goes through put_glyph, with the width
  // looked up once before the loop.
  for (std::size_t count = std::min(count_at(parameters, 0), columns_ * rows_); count > 0; --count) {
    put_glyph(last_printed_, width);
  }
}

void TerminalScreen::set_scrolling_region(const ControlParameters& parameters) {
  const std::size_t top = count_at(parameters, 0) - 1;
  const std::uint16_t bottom_value = parameters.first_value(1);
  // A missing or zero bottom means the last row, and a larger one is held to it. On 24 rows, CSI 5
  // ; 30 r gives rows 4 to 23. The explicit template argument is needed because bottom_value - 1
  // is an int while rows_ - 1 is a std::size_t.
  const std::size_t bottom = bottom_value == 0 ? rows_ - 1 : std::min<std::size_t>(bottom_value - 1, rows_ - 1);
  // This also turns away a top beyond the screen, since bottom is at most rows_ - 1; the old
  // region and the cursor are then left alone.
  if (top >= bottom) {
    return;  // a region needs two rows at least
  }
  scroll_top_ = top;
  scroll_bottom_ = bottom;
  // The margins are stored first, so in origin mode the cursor goes to the top of the new region.
  move_cursor_to(modes_.origin ? scroll_top_ : 0, 0);
}

// Parameters are ignored; the signature is there to fit the ControlFunction table.
void TerminalScreen::save_cursor_parameters(const ControlParameters&) {
  save_cursor();
}

void TerminalScreen::restore_cursor_parameters(const ControlParameters&) {
  restore_cursor();
}

}  // namespace remote::vt
