#pragma once
// Operation ids inside one document: a Lamport counter and an index into the document's actor
// table. Ordering by id (counter first, then actor bytes) is what makes every replica pick the
// same winner, so it always goes through `IdOrder`, never through the index.
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/doc/types.hpp"

namespace varn_doc::detail {

struct Id {
  std::uint64_t counter = 0;
  std::uint32_t actor = 0;
  friend bool operator==(const Id&, const Id&) = default;
};

struct IdHash {
  std::size_t operator()(const Id& id) const noexcept {
    return std::hash<std::uint64_t>{}(id.counter * 0x9E3779B97F4A7C15ull + id.actor);
  }
};

class IdOrder {
 public:
  explicit IdOrder(const std::vector<ActorId>& actors) : actors_(&actors) {}
  bool less(const Id& a, const Id& b) const {
    if (a.counter != b.counter) {
      return a.counter < b.counter;
    }
    return (*actors_)[a.actor] < (*actors_)[b.actor];
  }

 private:
  const std::vector<ActorId>* actors_;
};

}  // namespace varn_doc::detail

namespace varn_doc::detail {

// Change hashes are SHA-256 digests: their first eight bytes hash well, and a replica cannot
// choose them without searching for them. (Actor ids it can choose freely, so they are never
// hashed this way.)
struct HashHash {
  std::size_t operator()(const ChangeHash& hash) const noexcept {
    std::uint64_t prefix = 0;
    for (int i = 0; i < 8; ++i) {
      prefix = (prefix << 8) | hash[i];
    }
    return std::hash<std::uint64_t>{}(prefix);
  }
};

}  // namespace varn_doc::detail
