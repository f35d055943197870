#pragma once
// A text object: a replicated growable array (RGA) of Unicode scalar values. Every character
// keeps its operation id; a new character goes after its anchor, past any characters with a
// larger id (they were inserted concurrently, or later, after the same anchor), so replicas
// agree on the order whatever order the inserts arrive in. Deleted characters stay as
// tombstones so later inserts can still anchor on them.
//
// Characters typed together have consecutive ids and sit next to each other, so ids are kept
// as runs (a name is usually one) beside the characters themselves: a quarter of the memory of
// an id per character. Runs and characters live in blocks of bounded size, and a text with
// many runs indexes where each run is, so that a text built from many small inserts (another
// replica can send millions) costs a bounded amount per insert instead of a scan of the text.
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/doc/op_id.hpp"

namespace varn_doc::detail {

class TextSequence {
 public:
  // Inserts `text` with ids first_id, first_id+1, ... after `anchor` (nothing = the start).
  // False when the anchor is unknown.
  bool insert(std::optional<Id> anchor, Id first_id, std::u32string_view text, const IdOrder& order);
  // Tombstones the element; false when unknown.
  bool erase(const Id& element);

  // Undoing local edits that were never committed, newest first: takes out the characters an
  // insert added, or brings back an erased one.
  void remove_inserted(Id first_id, std::size_t count);
  void restore(const Id& element);

  std::size_t visible_length() const;
  std::string visible_utf8() const;
  // The element id of the visible character at `position`, if there is one.
  std::optional<Id> visible_id(std::size_t position) const;
  // The ids of `count` visible characters starting at `position` (fewer at the end).
  std::vector<Id> visible_ids(std::size_t position, std::size_t count) const;

 private:
  // The ids of `length` neighbouring characters: first, first + 1, ... of one actor.
  struct IdRun {
    std::uint64_t first = 0;
    std::uint32_t actor = 0;
    std::uint32_t length = 0;
  };
  struct Block {
    std::vector<IdRun> runs;
    std::vector<std::uint32_t> chars;  // scalar values in text order, tombstones marked
    // No character of the block has a smaller counter (it may be smaller than the least).
    std::uint64_t least_counter = std::numeric_limits<std::uint64_t>::max();
    std::uint32_t number = 0;  // stable while the block moves in `blocks_`; used by the index
  };
  // Where each run is: kept once a text has many runs.
  struct RunIndex {
    std::map<std::pair<std::uint32_t, std::uint64_t>, std::uint32_t> block_of_run;  // (actor, first)
    std::vector<std::uint32_t> position_of_block;                                   // by number
  };
  // A place in the text: character `offset` of run `run` of block `block`, which is character
  // `at` of the block. run == runs.size() is the end of the block.
  struct Place {
    std::size_t block = 0;
    std::size_t run = 0;
    std::uint32_t offset = 0;
    std::size_t at = 0;
  };
  static constexpr std::uint32_t deleted_mark = 0x80000000u;  // scalar values need 21 bits
  static constexpr std::size_t block_runs = 128;
  static constexpr std::size_t block_chars = 4096;
  static constexpr std::size_t index_from_runs = 32;

  std::optional<Place> find(const Id& id) const;
  std::optional<Place> find_in_block(std::size_t block, const Id& id) const;
  Place skip_larger_ids(Place place, const Id& first_id, const IdOrder& order) const;
  Place add_ids(Place place, Id first_id, std::uint32_t count);
  void rebalance(std::size_t block);
  void split(std::size_t block);
  void index_if_large();
  void note_run(const IdRun& run, std::uint32_t block_number);
  void forget_run(const IdRun& run);

  std::vector<Block> blocks_;
  std::unique_ptr<RunIndex> index_;
};

}  // namespace varn_doc::detail
