#pragma once
// The lines that scrolled off the top of the main screen, newest last, in a ring of at most
// `capacity` lines (0 keeps none). Each line is packed into bytes, trailing default blanks left
// out: a line of ASCII as one byte a cell and its style once per run of cells that share it;
// any other line as four bytes a cell (character, attributes and width) and its colours once
// per run of cells that share them. A line is packed straight into its place in a block of
// lines; plain ASCII costs under two bytes a cell, other text a little over four, and each
// change of style about ten more.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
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

  // Bytes held for the lines: their blocks (with the spare one) and the ring of line starts.
  std::size_t memory_bytes() const;

 private:
  // Lines are packed one after another into blocks, oldest block first, so that keeping a
  // line costs no allocation of its own: a block is taken when the newest one is full and
  // given back when its last line leaves the ring. Blocks grow from small to block_bytes, so
  // a short scrollback stays small.
  struct Block {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size = 0;
    std::size_t used = 0;
    std::size_t lines = 0;
  };
  static constexpr std::size_t first_block_bytes = 4 * 1024;
  static constexpr std::size_t block_bytes = 256 * 1024;

  std::size_t slot_of(std::size_t age) const { return (first_ + count_ - 1 - age) % capacity_; }
  // The newest block with room for `bytes` more.
  Block& block_with_room(std::size_t bytes);
  void drop_oldest();
  void retire(Block&& block);

  std::size_t capacity_;
  std::vector<const std::uint8_t*> starts_;  // grows to capacity_, then reused as a ring
  std::size_t first_ = 0;                    // slot of the oldest line
  std::size_t count_ = 0;
  std::deque<Block> blocks_;  // oldest first; the oldest line is in the front one
  Block spare_;               // the last block given back, kept for the next one needed
};

}  // namespace remote::vt
