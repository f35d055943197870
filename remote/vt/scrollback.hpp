#pragma once
// The lines that scrolled off the top of the main screen, newest last, in a ring of at most
// `capacity` lines (0 keeps none). Each line is packed into bytes, trailing default blanks left
// out: a line of ASCII as one byte a cell and its style once per run of cells that share it;
// any other line as four bytes a cell (character, attributes and width) and its colours once
// per run of cells that share them. Packing is a copy or two; plain ASCII costs under two bytes
// a cell, other text a little over four, and each change of style about ten more.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "remote/vt/screen_grid.hpp"

namespace remote::vt {

class Scrollback {
 public:
  explicit Scrollback(std::size_t capacity) : capacity_(capacity) {}

  std::size_t capacity() const { return capacity_; }
  std::size_t size() const { return count_; }

  void push(std::span<const PackedCell> cells, std::span<const CombiningEntry> marks);
  // The line `age` lines up from the newest (0 is the newest): its stored cells, which may be
  // fewer than the screen is wide, and their marks.
  void unpack_line(std::size_t age, std::vector<PackedCell>& cells, std::vector<CombiningEntry>& marks) const;
  void drop_newest();
  void clear();

  // Bytes held for the lines, counting each line's allocation and its handle.
  std::size_t memory_bytes() const;

 private:
  std::size_t slot_of(std::size_t age) const { return (first_ + count_ - 1 - age) % capacity_; }

  std::size_t capacity_;
  std::vector<std::vector<std::uint8_t>> lines_;  // grows to capacity_, then reused as a ring
  std::size_t first_ = 0;                         // slot of the oldest line
  std::size_t count_ = 0;
  std::vector<std::uint8_t> scratch_;  // where a line is packed before it is copied to its slot
};

}  // namespace remote::vt
