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
  // Indexed by the control itself: line ends come by the million.
  static constexpr std::array<ExecuteFunction, 0x20> by_control = [] {
    std::array<ExecuteFunction, 0x20> table{};
    for (const Entry& entry : entries) {
      table[entry.control] = entry.function;
    }
    return table;
  }();
  return control < by_control.size() ? by_control[control] : nullptr;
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
  static constexpr std::array<ControlFunction, 0x80> by_final_byte = [] {
    std::array<ControlFunction, 0x80> table{};
    for (const Entry& entry : entries) {
      table[static_cast<unsigned char>(entry.final_byte)] = entry.function;
    }
    return table;
  }();
  const auto index = static_cast<unsigned char>(final_byte);
  return index < by_final_byte.size() ? by_final_byte[index] : nullptr;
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
    erase_display();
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

namespace {

enum class PenChange : std::uint8_t { none, reset, bold_on, bold_off, default_colour, indexed_colour };

struct RenditionRule {
  std::uint16_t first_code;
  std::uint16_t last_code;
  PenChange change;
  std::uint8_t first_index = 0;  // for indexed_colour: the index of first_code
};

constexpr RenditionRule rendition_rules[] = {
    {0, 0, PenChange::reset},
    {1, 1, PenChange::bold_on},
    {22, 22, PenChange::bold_off},
    {39, 39, PenChange::default_colour},
    {30, 37, PenChange::indexed_colour, 0},
    {90, 97, PenChange::indexed_colour, 8},
};

struct RenditionEntry {
  PenChange change = PenChange::none;
  std::uint8_t index = 0;
};

// Indexed by code; every code from 98 up does nothing.
constexpr std::array<RenditionEntry, 98> rendition_by_code = [] {
  std::array<RenditionEntry, 98> table{};
  for (const RenditionRule& rule : rendition_rules) {
    for (std::uint16_t code = rule.first_code; code <= rule.last_code; ++code) {
      table[code] = {rule.change, static_cast<std::uint8_t>(rule.first_index + (code - rule.first_code))};
    }
  }
  return table;
}();

}  // namespace

// Each parameter is read by its first value on its own; no code consumes the ones after it.
// So 38 and 48 introduce nothing: in "38;5;1" the 1 turns bold on, in "38;5;31" the 31
// selects red, and in "38;5;196" nothing happens at all. No parameter at all resets.
void TerminalScreen::select_graphic_rendition(const ControlParameters& parameters) {
  TerminalColour colour = parameters.empty() ? TerminalColour::default_colour() : pen_colour_;
  bool bold = parameters.empty() ? false : pen_bold_;
  for (std::size_t index = 0; index < parameters.size(); ++index) {
    const std::uint16_t code = parameters.first_value(index);
    const RenditionEntry entry = code < rendition_by_code.size() ? rendition_by_code[code] : RenditionEntry{};
    switch (entry.change) {
      case PenChange::none:
        break;
      case PenChange::reset:
        colour = TerminalColour::default_colour();
        bold = false;
        break;
      case PenChange::bold_on:
        bold = true;
        break;
      case PenChange::bold_off:
        bold = false;
        break;
      case PenChange::default_colour:
        colour = TerminalColour::default_colour();
        break;
      case PenChange::indexed_colour:
        colour = TerminalColour::indexed(entry.index);
        break;
    }
  }
  set_pen(colour, bold);
}

}  // namespace remote::vt
