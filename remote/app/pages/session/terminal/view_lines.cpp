#include "remote/app/pages/session/terminal/view_lines.hpp"

#include <algorithm>

namespace remote::app::pages::session::terminal {

std::size_t max_scroll_offset(const vt::TerminalScreen& screen) {
  return screen.modes().alternate_screen ? 0 : screen.scrollback_size();
}

ViewLines::ViewLines(const vt::TerminalScreen& screen, std::size_t offset)
    : screen_(screen), offset_(std::min(offset, max_scroll_offset(screen))) {}

std::ptrdiff_t ViewLines::first_line() const {
  return -static_cast<std::ptrdiff_t>(max_scroll_offset(screen_));
}

void ViewLines::line(std::ptrdiff_t line, std::vector<vt::TerminalCell>& cells) const {
  const std::size_t columns = screen_.columns();
  cells.clear();
  if (line >= 0) {
    const auto row = static_cast<std::size_t>(line);
    cells.reserve(columns);
    for (std::size_t column = 0; column < columns; ++column) {
      cells.push_back(screen_.cell(row, column));
    }
    return;
  }
  const auto age = static_cast<std::size_t>(-line - 1);
  if (age < max_scroll_offset(screen_)) {
    cells = screen_.scrollback_line(age);
  }
  // A line kept from a wider screen is cut; a wide character cut in half leaves a blank.
  if (cells.size() > columns) {
    cells.resize(columns);
    if (!cells.empty() && cells.back().width == 2) {
      cells.back() = vt::blank_cell;
    }
  }
  cells.resize(columns, vt::blank_cell);
}

}  // namespace remote::app::pages::session::terminal
