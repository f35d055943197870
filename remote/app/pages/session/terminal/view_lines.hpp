#pragma once
// The lines the terminal view shows: the live screen, or with an offset of k the screen moved k
// lines down so that the k newest scrollback lines show above it. A view row maps to a line
// number: 0 .. rows-1 are the screen's rows, -1 the newest scrollback line, -2 the one before.
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "remote/vt/terminal_screen.hpp"

namespace remote::app::pages::session::terminal {

class ViewLines {
 public:
  // The offset is clamped to the scrollback there is (none on the alternate screen).
  ViewLines(const vt::TerminalScreen& screen, std::size_t offset);

  std::size_t rows() const { return screen_.row_count(); }
  std::size_t columns() const { return screen_.columns(); }
  std::size_t offset() const { return offset_; }

  // The line a view row shows.
  std::ptrdiff_t line_of_row(std::size_t row) const {
    return static_cast<std::ptrdiff_t>(row) - static_cast<std::ptrdiff_t>(offset_);
  }
  // Exactly columns() cells: scrollback lines are padded with blanks or cut.
  void line(std::ptrdiff_t line, std::vector<vt::TerminalCell>& cells) const;
  void row(std::size_t row, std::vector<vt::TerminalCell>& cells) const { line(line_of_row(row), cells); }
  // The oldest line number there is (-scrollback size).
  std::ptrdiff_t first_line() const;

 private:
  const vt::TerminalScreen& screen_;
  std::size_t offset_;
};

// Appends the characters of `cells` (with their combining marks, wide characters once) to
// `text`; answers where `text` ends without the trailing blanks it just added.
std::size_t append_cells_text(std::string& text, std::span<const vt::TerminalCell> cells);

// What the view shows as text: every view row, trailing blanks trimmed, wide characters once,
// joined by "\n".
std::string visible_text(const ViewLines& lines);

// The most the view can scroll back: the scrollback's size on the main screen, none on the
// alternate screen (which keeps no scrollback).
std::size_t max_scroll_offset(const vt::TerminalScreen& screen);

}  // namespace remote::app::pages::session::terminal
