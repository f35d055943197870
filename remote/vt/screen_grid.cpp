/*
 * Edits one buffer of terminal cells and the combining marks kept beside each row. Scrolling
 * rearranges storage_of_, the table from screen rows to storage rows, then blanks the rows that
 * entered; cells and marks follow because both are indexed by storage row. A mark entry counts
 * only while its cell's combining flag is set, so overwriting a cell may leave a stale entry
 * behind. Row and column arguments must lie inside the grid: the editing methods clamp counts, not
 * positions.
 */
#include "remote/vt/screen_grid.hpp"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace remote::vt {

ScreenGrid::ScreenGrid(std::size_t columns, std::size_t rows)
    : columns_(columns), rows_(rows), cells_(columns * rows), storage_of_(2 * rows), combining_(rows) {
  // Only the first half of the table gets the identity order; the second half is written as the
  // window slides into it.
  std::iota(storage_of_.begin(), storage_of_.begin() + static_cast<std::ptrdiff_t>(rows), 0u);
}

CombiningMarks ScreenGrid::marks_at(std::size_t screen_row, std::size_t column) const {
  if (!row(screen_row)[column].has_combining()) {
    return {};
  }
  // add_mark appends, so the entries are in no column order and are searched from the start; a
  // column has at most one.
  for (const CombiningEntry& entry : combining(screen_row)) {
    if (entry.column == column) {
      return entry.marks;
    }
  }
  return {};
}

void ScreenGrid::add_mark(std::size_t screen_row, std::size_t column, char32_t mark) {
  PackedCell& cell = row(screen_row)[column];
  std::vector<CombiningEntry>& entries = combining_[storage(screen_row)];
  auto entry = std::ranges::find(entries, column, &CombiningEntry::column);
  if (entry == entries.end()) {
    entries.push_back(CombiningEntry{static_cast<std::uint16_t>(column), {}});
    // push_back may reallocate, so the iterator is taken again from the new end.
    entry = std::prev(entries.end());
  } else if (!cell.has_combining()) {
    entry->marks = {};
  }
  entry->marks.append(mark);
  cell.glyph |= PackedCell::combining_flag;
}

void ScreenGrid::set_marks(std::size_t screen_row, std::size_t column, const CombiningMarks& marks) {
  for (char32_t mark : marks.view()) {
    add_mark(screen_row, column, mark);
  }
}

void ScreenGrid::fill(std::size_t screen_row, std::size_t first, std::size_t last, PackedCell blank) {
  if (first >= last) {
    return;
  }
  // Word by word rather than std::fill, which the compiler leaves as a store per word instead of
  // one per cell: every line that scrolls in is blanked here.
  PackedCell* cells = row(screen_row);
  for (std::size_t column = first; column < last; ++column) {
    cells[column].glyph = blank.glyph;
    cells[column].colours = blank.colours;
  }
}

// Unlike fill, this also drops the row's mark entries, so a row reused by scrolling starts with an
// empty list.
void ScreenGrid::fill_row(std::size_t screen_row, PackedCell blank) {
  fill(screen_row, 0, columns_, blank);
  clear_marks(storage(screen_row));
}

void ScreenGrid::fill_all(PackedCell blank) {
  std::fill(cells_.begin(), cells_.end(), blank);
  for (std::vector<CombiningEntry>& entries : combining_) {
    entries.clear();
  }
}

void ScreenGrid::scroll_up(std::size_t top, std::size_t bottom, std::size_t count, PackedCell blank) {
  count = std::min(count, bottom - top + 1);
  if (count == 1 && top == 0) {
    // One line at a time from the top is how output scrolls: the window moves down a row, and
    // only the rows below the region (a status line) move back to keep their places.
    const std::uint32_t leaving = storage(0);
    // The window has reached the end of the table, so its rows_ entries are copied to the front
    // before it slides again.
    if (window_ == rows_) {
      std::copy_n(storage_of_.begin() + static_cast<std::ptrdiff_t>(rows_), rows_, storage_of_.begin());
      window_ = 0;
    }
    ++window_;
    // With four rows, a region of 0 to 2 and a table of 0 1 2 3, the slide shows 1 2 3 and an old
    // entry; row 3 takes the 3 back and row 2 gets the 0, giving 1 2 0 3.
    for (std::size_t row = rows_ - 1; row > bottom; --row) {
      storage(row) = storage(row - 1);
    }
    storage(bottom) = leaving;
  } else if (count == 1) {
    const std::uint32_t leaving = storage(top);
    std::memmove(window() + top, window() + top + 1, (bottom - top) * sizeof(std::uint32_t));
    storage(bottom) = leaving;
  } else {
    std::rotate(window() + top, window() + top + count, window() + bottom + 1);
  }
  for (std::size_t row = bottom + 1 - count; row <= bottom; ++row) {
    fill_row(row, blank);
  }
}

void ScreenGrid::scroll_down(std::size_t top, std::size_t bottom, std::size_t count, PackedCell blank) {
  count = std::min(count, bottom - top + 1);
  // Turns the last count rows of the region to its top, where they are blanked: a b c d with count
  // 1 becomes d a b c, and d is cleared.
  std::rotate(window() + top, window() + bottom + 1 - count, window() + bottom + 1);
  for (std::size_t row = top; row < top + count; ++row) {
    fill_row(row, blank);
  }
}

void ScreenGrid::shift_marks(std::size_t screen_row, std::size_t column, std::ptrdiff_t by) {
  std::vector<CombiningEntry>& entries = combining_[storage(screen_row)];
  std::erase_if(entries, [&](CombiningEntry& entry) {
    if (entry.column < column) {
      return false;
    }
    // In 80 columns, inserting 2 cells at 10 moves a mark at 12 to 14, while one at 78 would reach
    // 80 and is dropped.
    const std::ptrdiff_t moved = static_cast<std::ptrdiff_t>(entry.column) + by;
    if (moved < 0 || moved >= static_cast<std::ptrdiff_t>(columns_)) {
      return true;
    }
    entry.column = static_cast<std::uint16_t>(moved);
    return false;
  });
}

void ScreenGrid::insert_cells(std::size_t screen_row, std::size_t column, std::size_t count,
                              PackedCell blank) {
  count = std::min(count, columns_ - column);
  PackedCell* cells = row(screen_row);
  std::move_backward(cells + column, cells + columns_ - count, cells + columns_);
  std::fill(cells + column, cells + column + count, blank);
  shift_marks(screen_row, column, static_cast<std::ptrdiff_t>(count));
}

void ScreenGrid::delete_cells(std::size_t screen_row, std::size_t column, std::size_t count,
                              PackedCell blank) {
  count = std::min(count, columns_ - column);
  PackedCell* cells = row(screen_row);
  std::move(cells + column + count, cells + columns_, cells + column);
  std::fill(cells + columns_ - count, cells + columns_, blank);
  // Marks of the deleted cells go; those after them move left with their cells.
  std::erase_if(combining_[storage(screen_row)], [&](const CombiningEntry& entry) {
    return entry.column >= column && entry.column < column + count;
  });
  // Runs after the erase: an entry left at a deleted column would share it with one moving in, and
  // marks_at returns the first it finds.
  shift_marks(screen_row, column + count, -static_cast<std::ptrdiff_t>(count));
}

void ScreenGrid::resize(std::size_t columns, std::size_t rows, std::size_t first_kept) {
  ScreenGrid resized(columns, rows);
  const std::size_t kept_columns = std::min(columns, columns_);
  for (std::size_t row = 0; row < rows; ++row) {
    const std::size_t old_row = first_kept + row;
    if (old_row >= rows_) {
      break;
    }
    std::copy_n(this->row(old_row), kept_columns, resized.row(row));
    for (const CombiningEntry& entry : combining(old_row)) {
      if (entry.column < kept_columns) {
        // The new grid's table is still the identity, so its screen row and storage row are the
        // same number.
        resized.combining_[row].push_back(entry);
      }
    }
  }
  *this = std::move(resized);
}

}  // namespace remote::vt
