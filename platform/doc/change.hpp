#pragma once
// One change: the operations of one local transaction, with the author's actor id, its
// sequence number, the Lamport counter of its first operation and the hashes of the changes
// it builds on. Operations name objects and text elements by operation ids local to the
// change: actor 0 is the change's own actor, actor i > 0 is `other_actors[i - 1]`.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/doc/types.hpp"

namespace varn_doc {

struct OpRef {
  std::uint64_t counter = 0;  // 0 names the root map (as an object) or the text's start (as an anchor)
  std::uint32_t actor = 0;
  friend bool operator==(const OpRef&, const OpRef&) = default;
};

// Map operations carry `pred`: the values of the key this replica had seen. They replace (or,
// for a delete, remove) exactly those values, so a concurrent write survives.
struct MakeObject {
  OpRef obj;
  std::string key;
  ObjType type = ObjType::Map;
  std::vector<OpRef> pred;
  friend bool operator==(const MakeObject&, const MakeObject&) = default;
};
struct PutScalar {
  OpRef obj;
  std::string key;
  Scalar value;
  std::vector<OpRef> pred;
  friend bool operator==(const PutScalar&, const PutScalar&) = default;
};
struct DeleteKey {
  OpRef obj;
  std::string key;
  std::vector<OpRef> pred;
  friend bool operator==(const DeleteKey&, const DeleteKey&) = default;
};
// A run of Unicode scalar values inserted one after the other, the first after `after`.
// Each character takes one operation id, in order.
struct InsertText {
  OpRef obj;
  OpRef after;
  std::u32string text;
  friend bool operator==(const InsertText&, const InsertText&) = default;
};
// Tombstones text elements; takes one operation id per element.
struct DeleteText {
  OpRef obj;
  std::vector<OpRef> elements;
  friend bool operator==(const DeleteText&, const DeleteText&) = default;
};

// The variant order is part of the change encoding (an operation's tag is its index).
using Op = std::variant<MakeObject, PutScalar, DeleteKey, InsertText, DeleteText>;

// How many operation ids an operation takes.
std::uint64_t op_width(const Op& op);

struct Change {
  ActorId actor{};
  std::uint64_t seq = 0;
  std::uint64_t start_op = 0;
  std::vector<ChangeHash> deps;
  std::vector<ActorId> other_actors;
  std::vector<Op> ops;

  // The counter of the last operation id this change takes (start_op - 1 when empty).
  std::uint64_t last_op() const;
  friend bool operator==(const Change&, const Change&) = default;
};

}  // namespace varn_doc
