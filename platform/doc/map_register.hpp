#pragma once
// A map object: each key holds a multi-value register. A write lists the values it had seen
// (`pred`) and replaces exactly those; concurrent writes therefore both stay, and every replica
// reads the one with the largest operation id. Almost every key holds one value, so the first
// is kept inline and only concurrent values take an allocation.
#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/doc/flat_index.hpp"
#include "platform/doc/held_value.hpp"
#include "platform/doc/key_table.hpp"
#include "platform/doc/op_id.hpp"

namespace varn_doc::detail {

class Register {
 public:
  bool empty() const { return first_.empty(); }

  template <typename Seen>
  void remove_seen(const Seen& seen) {
    const auto is_seen = [&](const HeldValue& held) {
      return std::find(seen.begin(), seen.end(), held.id()) != seen.end();
    };
    if (more_) {
      std::erase_if(*more_, is_seen);
    }
    if (!empty() && is_seen(first_)) {
      first_ = HeldValue{};
      if (more_ && !more_->empty()) {
        first_ = std::move(more_->back());
        more_->pop_back();
      }
    }
    if (more_ && more_->empty()) {
      more_.reset();
    }
  }

  void add(HeldValue value) {
    if (empty()) {
      first_ = std::move(value);
      return;
    }
    if (!more_) {
      more_ = std::make_unique<std::vector<HeldValue>>();
    }
    more_->push_back(std::move(value));
  }

  const HeldValue& winner(const IdOrder& order) const {
    const HeldValue* best = &first_;
    if (more_) {
      for (const HeldValue& other : *more_) {
        if (order.less(best->id(), other.id())) {
          best = &other;
        }
      }
    }
    return *best;
  }

  void append_ids(std::vector<Id>& ids) const {
    if (!empty()) {
      ids.push_back(first_.id());
    }
    if (more_) {
      for (const HeldValue& other : *more_) {
        ids.push_back(other.id());
      }
    }
  }

 private:
  HeldValue first_;
  std::unique_ptr<std::vector<HeldValue>> more_;  // concurrent values, rare
};

// A small map (a connection has ten keys) is one vector sorted by key text: cheap to build,
// and found by scanning key numbers. A map that grows past `indexed_from` keys (the
// connections map) keeps its entries in arrival order with a hash index, so that adding a key
// stays cheap however large it gets; it is sorted only when it is listed.
class MapObject {
 public:
  static constexpr std::size_t indexed_from = 32;
  static constexpr std::size_t first_capacity = 10;

  MapObject() = default;
  MapObject(MapObject&&) noexcept = default;
  MapObject& operator=(MapObject&&) noexcept = default;
  MapObject(const MapObject&) = delete;
  MapObject& operator=(const MapObject&) = delete;

  // Removes the values named in `seen`, then adds `value` when there is one.
  template <typename Seen>
  void write(KeyId key, const KeyTable& keys, const Seen& seen, std::optional<HeldValue> value) {
    Register* entry = value ? &find_or_insert(key, keys) : find(key);
    if (entry == nullptr) {
      return;
    }
    entry->remove_seen(seen);
    if (value) {
      entry->add(std::move(*value));
    }
    if (entry->empty()) {
      erase(key);
    }
  }

  const Register* find(KeyId key) const {
    const auto position = position_of(key);
    return position ? &entries_[*position].value : nullptr;
  }
  Register* find(KeyId key) { return const_cast<Register*>(std::as_const(*this).find(key)); }

  std::vector<Id> seen_ids(KeyId key) const {
    std::vector<Id> ids;
    if (const Register* entry = find(key)) {
      entry->append_ids(ids);
    }
    return ids;
  }

  std::size_t size() const { return entries_.size(); }

  // Calls f(key, register) for every key in ascending byte order.
  template <typename F>
  void for_each(const KeyTable& keys, F&& f) const {
    if (!index_) {
      for (const Entry& entry : entries_) {
        f(keys.text(entry.key), entry.value);
      }
      return;
    }
    std::vector<std::uint32_t> order(entries_.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) {
      order[i] = i;
    }
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
      return keys.text(entries_[a].key) < keys.text(entries_[b].key);
    });
    for (const std::uint32_t i : order) {
      f(keys.text(entries_[i].key), entries_[i].value);
    }
  }

 private:
  struct Entry {
    KeyId key;
    Register value;
  };

  static std::uint64_t hash(KeyId key) { return key; }

  std::optional<std::uint32_t> position_of(KeyId key) const {
    if (index_) {
      return index_->find(hash(key), [&](std::uint32_t at) { return entries_[at].key == key; });
    }
    for (std::uint32_t at = 0; at < entries_.size(); ++at) {
      if (entries_[at].key == key) {
        return at;
      }
    }
    return std::nullopt;
  }

  Register& find_or_insert(KeyId key, const KeyTable& keys) {
    if (const auto position = position_of(key)) {
      return entries_[*position].value;
    }
    if (!index_ && entries_.size() >= indexed_from) {
      index_ = std::make_unique<FlatIndex>();
      for (std::uint32_t at = 0; at < entries_.size(); ++at) {
        index_->insert(hash(entries_[at].key), at);
      }
    }
    if (index_) {
      index_->insert(hash(key), static_cast<std::uint32_t>(entries_.size()));
      return entries_.emplace_back(Entry{key, Register{}}).value;
    }
    if (entries_.capacity() == 0) {
      entries_.reserve(first_capacity);  // a connection's fields, without growing on the way
    }
    const std::string_view text = keys.text(key);
    const auto position = std::lower_bound(
        entries_.begin(), entries_.end(), text,
        [&](const Entry& entry, std::string_view wanted) { return keys.text(entry.key) < wanted; });
    return entries_.insert(position, Entry{key, Register{}})->value;
  }

  void erase(KeyId key) {
    const auto position = position_of(key);
    if (!position) {
      return;
    }
    if (!index_) {
      entries_.erase(entries_.begin() + *position);
      return;
    }
    // Arrival order does not matter once indexed: the last entry fills the hole.
    const auto last = static_cast<std::uint32_t>(entries_.size() - 1);
    index_->erase(hash(key), *position);
    if (*position != last) {
      index_->move(hash(entries_[last].key), last, *position);
      entries_[*position] = std::move(entries_[last]);
    }
    entries_.pop_back();
  }

  std::vector<Entry> entries_;
  std::unique_ptr<FlatIndex> index_;  // set once the map has grown past `indexed_from`
};

}  // namespace varn_doc::detail
