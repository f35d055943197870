#pragma once
// The rows of one screen buffer (main or alternate): packed cells, reached through a table
// from screen row to storage row so that scrolling a region moves row numbers, not cells; and
// beside each row the combining marks of those of its cells that have any. The table is a
// window sliding along twice its length, so that scrolling from the top row, as output does
// line after line, moves the window instead of every row number.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "remote/vt/packed_cell.hpp"

namespace remote::vt {

struct CombiningEntry {
  std::uint16_t column = 0;
  CombiningMarks marks;
};

class ScreenGrid {
 public:
  ScreenGrid(std::size_t columns, std::size_t rows);

  std::size_t columns() const { return columns_; }
  std::size_t rows() const { return rows_; }

  PackedCell* row(std::size_t screen_row) { return cells_.data() + storage(screen_row) * columns_; }
  const PackedCell* row(std::size_t screen_row) const {
    return cells_.data() + storage(screen_row) * columns_;
  }
  std::span<const CombiningEntry> combining(std::size_t screen_row) const {
    return combining_[storage(screen_row)];
  }
  // The marks of a cell whose combining flag is set; empty otherwise.
  CombiningMarks marks_at(std::size_t screen_row, std::size_t column) const;
  // Joins a mark to the cell and sets its flag. A flag that was clear means any marks kept for
  // the column belong to a character since overwritten, so they are replaced.
  void add_mark(std::size_t screen_row, std::size_t column, char32_t mark);
  void set_marks(std::size_t screen_row, std::size_t column, const CombiningMarks& marks);

  // [first, last) of the row becomes `blank`.
  void fill(std::size_t screen_row, std::size_t first, std::size_t last, PackedCell blank);
  void fill_row(std::size_t screen_row, PackedCell blank);
  void fill_all(PackedCell blank);

  // Rows [top, bottom] move up (or down) by count; the rows that enter become `blank`.
  void scroll_up(std::size_t top, std::size_t bottom, std::size_t count, PackedCell blank);
  void scroll_down(std::size_t top, std::size_t bottom, std::size_t count, PackedCell blank);
  // Cells from column on move right (or left) by count within the row; the vacated ones become
  // `blank`.
  void insert_cells(std::size_t screen_row, std::size_t column, std::size_t count, PackedCell blank);
  void delete_cells(std::size_t screen_row, std::size_t column, std::size_t count, PackedCell blank);

  // Keeps rows [first_kept, first_kept + rows) of the old grid at the top (rows past the old
  // grid become blank) and cuts or pads every row to the new width.
  void resize(std::size_t columns, std::size_t rows, std::size_t first_kept);

 private:
  void clear_marks(std::size_t storage_row) {
    if (!combining_[storage_row].empty()) {
      combining_[storage_row].clear();
    }
  }
  void shift_marks(std::size_t screen_row, std::size_t column, std::ptrdiff_t by);
  std::uint32_t& storage(std::size_t screen_row) { return storage_of_[window_ + screen_row]; }
  std::uint32_t storage(std::size_t screen_row) const { return storage_of_[window_ + screen_row]; }
  std::uint32_t* window() { return storage_of_.data() + window_; }

  std::size_t columns_;
  std::size_t rows_;
  std::vector<PackedCell> cells_;
  std::vector<std::uint32_t> storage_of_;  // screen row r is storage row storage_of_[window_ + r]
  std::size_t window_ = 0;                 // 0 to rows_
  std::vector<std::vector<CombiningEntry>> combining_;  // by storage row
};

}  // namespace remote::vt
