/*
 * Reads terminal lines by number, from the live screen or the scrollback, and turns cells into
 * text. ViewLines fixes its offset when built and borrows the screen, which must outlive it. Its
 * line method gives rows of equal width, which visible_text trims and joins.
 */
#include "remote/app/pages/session/terminal/view_lines.hpp"

#include <algorithm>

#include "remote/vt/utf8_encoding.hpp"

namespace remote::app::pages::session::terminal {

std::size_t append_cells_text(std::string& text, std::span<const vt::TerminalCell> cells) {
  // Starts at the old end, so a row of blanks adds nothing once the caller cuts the text here.
  // Appending "ab" and two spaces to a 3-byte text returns 5.
  std::size_t kept = text.size();  // the end of the last non-blank character
  for (const vt::TerminalCell& cell : cells) {
    if (cell.width == 0) {
      continue;  // the right half of a wide character
    }
    text += vt::Utf8Encoded(cell.character).bytes();
    for (const char32_t mark : cell.combining.view()) {
      text += vt::Utf8Encoded(mark).bytes();
    }
    if (cell.character != U' ' || !cell.combining.empty()) {
      kept = text.size();
    }
  }
  return kept;
}

std::string visible_text(const ViewLines& lines) {
  std::string text;
  std::vector<vt::TerminalCell> cells;
  for (std::size_t row = 0; row < lines.rows(); ++row) {
    if (row != 0) {
      text += '\n';
    }
    lines.row(row, cells);
    text.resize(append_cells_text(text, cells));
  }
  return text;
}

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
  // Line -1 gives age 0, the newest, and line -3 gives age 2. An age past the scrollback leaves
  // cells empty, and the padding below makes it a blank line.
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
