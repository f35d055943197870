#pragma once
// Map keys, each spelled once per document. Every connection repeats the same ten field names
// and the connections map holds thousands of distinct ids, so map entries store a small
// number instead of a string.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/doc/flat_index.hpp"
#include "platform/doc/text_arena.hpp"

namespace varn_doc::detail {

using KeyId = std::uint32_t;

class KeyTable {
 public:
  KeyTable() = default;
  KeyTable(KeyTable&&) noexcept = default;
  KeyTable& operator=(KeyTable&&) noexcept = default;
  KeyTable(const KeyTable&) = delete;
  KeyTable& operator=(const KeyTable&) = delete;

  std::optional<KeyId> find(std::string_view key) const { return find(key, hash(key)); }

  KeyId intern(std::string_view key) {
    const std::uint64_t key_hash = hash(key);
    if (const auto found = find(key, key_hash)) {
      return *found;
    }
    const auto id = static_cast<KeyId>(texts_.size());
    texts_.push_back(arena_.copy(key));
    index_.insert(key_hash, id);
    return id;
  }

  std::string_view text(KeyId id) const { return texts_[id]; }

 private:
  static std::uint64_t hash(std::string_view key) { return std::hash<std::string_view>{}(key); }
  std::optional<KeyId> find(std::string_view key, std::uint64_t key_hash) const {
    return index_.find(key_hash, [&](std::uint32_t id) { return texts_[id] == key; });
  }

  TextArena arena_;
  std::vector<std::string_view> texts_;
  FlatIndex index_;
};

}  // namespace varn_doc::detail
