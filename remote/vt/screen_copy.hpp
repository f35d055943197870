#pragma once
// What the session view draws from: a copy of every row (top row first, each exactly
// `columns` cells) and the cursor. The cursor column may equal the column count: the cursor
// has passed the last column and the next printed character wraps.
#include <cstddef>
#include <vector>

#include "remote/vt/terminal_cell.hpp"

namespace remote::vt {

struct ScreenCopy {
  std::vector<std::vector<TerminalCell>> rows;
  std::size_t cursor_column = 0;
  std::size_t cursor_row = 0;

  friend bool operator==(const ScreenCopy&, const ScreenCopy&) = default;
};

}  // namespace remote::vt
