#pragma once
// A text object: a replicated growable array (RGA) of Unicode scalar values. Every character
// keeps its operation id; a new character goes after its anchor, past any characters with a
// larger id (they were inserted concurrently, or later, after the same anchor), so replicas
// agree on the order whatever order the inserts arrive in. Deleted characters stay as
// tombstones so later inserts can still anchor on them.
//
// Characters typed together have consecutive ids and sit next to each other, so ids are kept
// as runs (a name is usually one) beside an array of the characters themselves: a quarter of
// the memory of an id per character.
#include <cstdint>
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
  // A place in the text: run `run`, character `offset` of it (run == runs_.size() at the end).
  struct Place {
    std::size_t run = 0;
    std::uint32_t offset = 0;
  };
  static constexpr std::uint32_t deleted_mark = 0x80000000u;  // scalar values need 21 bits

  std::optional<std::size_t> index_of(const Id& id) const;
  Place place_of(std::size_t index) const;
  void add_ids(Place place, Id first_id, std::uint32_t count);

  std::vector<IdRun> runs_;
  std::vector<std::uint32_t> chars_;  // scalar values in text order, tombstones marked
};

}  // namespace varn_doc::detail
