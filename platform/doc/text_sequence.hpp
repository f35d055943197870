#pragma once
// A text object: a replicated growable array (RGA) of Unicode scalar values. Every character
// keeps its operation id; a new character goes after its anchor, past any characters with a
// larger id (they were inserted concurrently, or later, after the same anchor), so replicas
// agree on the order whatever order the inserts arrive in. Deleted characters stay as
// tombstones so later inserts can still anchor on them.
#include <optional>
#include <string>
#include <vector>

#include "platform/doc/op_id.hpp"

namespace varn_doc::detail {

class TextSequence {
 public:
  // Sixteen bytes: the id spelled out, the scalar value and the tombstone mark in one word
  // (scalar values need 21 bits).
  struct Element {
    std::uint64_t counter = 0;
    std::uint32_t actor = 0;
    std::uint32_t scalar_and_mark = 0;

    static constexpr std::uint32_t deleted_mark = 0x80000000u;
    Id id() const { return Id{counter, actor}; }
    char32_t scalar() const { return scalar_and_mark & ~deleted_mark; }
    bool deleted() const { return (scalar_and_mark & deleted_mark) != 0; }
  };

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
  std::optional<std::size_t> index_of(const Id& id) const;

  std::vector<Element> elements_;
};

}  // namespace varn_doc::detail
