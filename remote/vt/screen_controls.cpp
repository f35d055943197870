// The control functions the screen understands: C0 controls and CSI sequences, each looked up
// by its byte in a table. Anything not in a table is ignored.
#include <algorithm>
#include <array>

#include "remote/vt/terminal_screen.hpp"

namespace remote::vt {
namespace {

// A count that is missing or 0 counts as 1.
std::size_t count_at(const ControlParameters& parameters, std::size_t index) {
  const std::uint16_t value = parameters.first_value(index);
  return value == 0 ? 1 : value;
}

}  // namespace

TerminalScreen::ExecuteFunction TerminalScreen::execute_function_for(std::uint8_t control) {
  struct Entry {
    std::uint8_t control;
    ExecuteFunction function;
  };
  static constexpr Entry entries[] = {
      {0x08, &TerminalScreen::backspace}, {0x09, &TerminalScreen::horizontal_tab},
      {0x0A, &TerminalScreen::line_feed}, {0x0B, &TerminalScreen::line_feed},
      {0x0C, &TerminalScreen::line_feed}, {0x0D, &TerminalScreen::carriage_return},
  };
  for (const Entry& entry : entries) {
    if (entry.control == control) {
      return entry.function;
    }
  }
  return nullptr;
}

TerminalScreen::ControlFunction TerminalScreen::control_function_for(char final_byte) {
  struct Entry {
    char final_byte;
    ControlFunction function;
  };
  static constexpr Entry entries[] = {
      {'A', &TerminalScreen::cursor_up},        {'B', &TerminalScreen::cursor_down},
      {'C', &TerminalScreen::cursor_forward},   {'D', &TerminalScreen::cursor_back},
      {'G', &TerminalScreen::cursor_to_column}, {'H', &TerminalScreen::cursor_position},
      {'f', &TerminalScreen::cursor_position},  {'J', &TerminalScreen::erase_in_display},
      {'K', &TerminalScreen::erase_in_line},    {'m', &TerminalScreen::select_graphic_rendition},
  };
  for (const Entry& entry : entries) {
    if (entry.final_byte == final_byte) {
      return entry.function;
    }
  }
  return nullptr;
}

void TerminalScreen::execute(std::uint8_t control) {
  if (const ExecuteFunction function = execute_function_for(control)) {
    (this->*function)();
  }
}

void TerminalScreen::backspace() {
  if (cursor_column_ > 0) {
    --cursor_column_;
  }
}

// Tab stops are fixed every 8 columns; the last column stops the cursor, also from the
// pending-wrap position.
void TerminalScreen::horizontal_tab() {
  cursor_column_ = std::min(cursor_column_ / 8 * 8 + 8, columns_ - 1);
}

void TerminalScreen::carriage_return() {
  cursor_column_ = 0;
}

// Private markers, intermediates and the overflow flag are not looked at: "CSI ? 2 J" erases
// like "CSI 2 J".
void TerminalScreen::dispatch_control_sequence(const ControlSequence& sequence) {
  if (const ControlFunction function = control_function_for(sequence.final_byte)) {
    (this->*function)(sequence.parameters);
  }
}

void TerminalScreen::cursor_up(const ControlParameters& parameters) {
  cursor_row_ -= std::min(count_at(parameters, 0), cursor_row_);
}

void TerminalScreen::cursor_down(const ControlParameters& parameters) {
  cursor_row_ = std::min(cursor_row_ + count_at(parameters, 0), row_count_ - 1);
}

void TerminalScreen::cursor_forward(const ControlParameters& parameters) {
  cursor_column_ = std::min(cursor_column_ + count_at(parameters, 0), columns_ - 1);
}

void TerminalScreen::cursor_back(const ControlParameters& parameters) {
  cursor_column_ -= std::min(count_at(parameters, 0), cursor_column_);
}

void TerminalScreen::cursor_to_column(const ControlParameters& parameters) {
  cursor_column_ = std::min(count_at(parameters, 0) - 1, columns_ - 1);
}

void TerminalScreen::cursor_position(const ControlParameters& parameters) {
  cursor_row_ = std::min(count_at(parameters, 0) - 1, row_count_ - 1);
  cursor_column_ = std::min(count_at(parameters, 1) - 1, columns_ - 1);
}

void TerminalScreen::erase_in_display(const ControlParameters& parameters) {
  const std::uint16_t mode = parameters.first_value(0);
  if (mode == 2 || mode == 3) {
    std::fill(cells_.begin(), cells_.end(), blank_cell);
    return;
  }
  erase_to_end_of_row();
}

void TerminalScreen::erase_in_line(const ControlParameters& parameters) {
  if (parameters.first_value(0) == 2) {
    erase_row(cursor_row_);
    return;
  }
  erase_to_end_of_row();
}

// Each parameter is read by its first value on its own; no code consumes the ones after it.
// So 38 and 48 introduce nothing: in "38;5;1" the 1 turns bold on, in "38;5;31" the 31
// selects red, and in "38;5;196" nothing happens at all.
void TerminalScreen::select_graphic_rendition(const ControlParameters& parameters) {
  if (parameters.empty()) {
    pen_colour_ = TerminalColour::default_colour();
    pen_bold_ = false;
    return;
  }
  for (std::size_t index = 0; index < parameters.size(); ++index) {
    const std::uint16_t code = parameters.first_value(index);
    if (code == 0) {
      pen_colour_ = TerminalColour::default_colour();
      pen_bold_ = false;
    } else if (code == 1) {
      pen_bold_ = true;
    } else if (code == 22) {
      pen_bold_ = false;
    } else if (code == 39) {
      pen_colour_ = TerminalColour::default_colour();
    } else if (code >= 30 && code <= 37) {
      pen_colour_ = TerminalColour::indexed(static_cast<std::uint8_t>(code - 30));
    } else if (code >= 90 && code <= 97) {
      pen_colour_ = TerminalColour::indexed(static_cast<std::uint8_t>(code - 82));
    }
  }
}

}  // namespace remote::vt
