#pragma once
// A map object: each key holds a multi-value register. A write lists the values it had seen
// (`pred`) and replaces exactly those; concurrent writes therefore both stay, and every replica
// reads the one with the largest operation id.
//
// Almost every key holds one value, so an entry is that value and its key in 32 bytes; the
// values of concurrent writes beyond the first wait in a side list, which most maps never
// allocate.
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
    auto position = position_of(key);
    if (!position) {
      if (!value) {
        return;
      }
      position = insert(key, keys);
    }
    Entry& entry = entries_[*position];
    remove_seen(entry, seen);
    if (value) {
      add(entry, std::move(*value));
    }
    if (entry.value.empty()) {
      erase(*position);
    }
  }

  // The value every replica reads: the one with the largest id.
  const HeldValue* winner(KeyId key, const IdOrder& order) const {
    const auto position = position_of(key);
    return position ? &winner_of(entries_[*position], order) : nullptr;
  }

  std::vector<Id> seen_ids(KeyId key) const {
    std::vector<Id> ids;
    if (const auto position = position_of(key)) {
      const Entry& entry = entries_[*position];
      ids.push_back(entry.value.id());
      for_each_concurrent(entry, [&](const HeldValue& other) { ids.push_back(other.id()); });
    }
    return ids;
  }

  // Every value the key holds, the read one first.
  std::vector<HeldValue> values_of(KeyId key) const {
    std::vector<HeldValue> values;
    if (const auto position = position_of(key)) {
      const Entry& entry = entries_[*position];
      values.push_back(entry.value);
      for_each_concurrent(entry, [&](const HeldValue& other) { values.push_back(other); });
    }
    return values;
  }

  // Makes the key hold exactly `values` again (undoing an uncommitted local write).
  void restore(KeyId key, const KeyTable& keys, const std::vector<HeldValue>& values) {
    write(key, keys, seen_ids(key), std::nullopt);
    for (const HeldValue& value : values) {
      write(key, keys, std::vector<Id>{}, value);
    }
  }

  std::size_t size() const { return entries_.size(); }

  // Calls f(key, winning value) for every key in ascending byte order.
  template <typename F>
  void for_each(const KeyTable& keys, const IdOrder& order, F&& f) const {
    if (!indexed()) {
      for (const Entry& entry : entries_) {
        f(keys.text(entry.key), winner_of(entry, order));
      }
      return;
    }
    std::vector<std::uint32_t> sorted(entries_.size());
    for (std::uint32_t i = 0; i < sorted.size(); ++i) {
      sorted[i] = i;
    }
    std::sort(sorted.begin(), sorted.end(), [&](std::uint32_t a, std::uint32_t b) {
      return keys.text(entries_[a].key) < keys.text(entries_[b].key);
    });
    for (const std::uint32_t i : sorted) {
      f(keys.text(entries_[i].key), winner_of(entries_[i], order));
    }
  }

 private:
  struct Entry {
    HeldValue value;
    KeyId key = 0;
    bool has_concurrent = false;  // more values of this key wait in the side list
  };
  struct Concurrent {
    KeyId key;
    HeldValue value;
  };
  // What most maps never need: the index of a large map, and concurrent values.
  struct Extras {
    std::unique_ptr<FlatIndex> index;
    std::vector<Concurrent> concurrent;
  };

  static std::uint64_t hash(KeyId key) { return key; }
  bool indexed() const { return extras_ && extras_->index; }

  template <typename F>
  void for_each_concurrent(const Entry& entry, F&& f) const {
    if (entry.has_concurrent) {
      for (const Concurrent& other : extras_->concurrent) {
        if (other.key == entry.key) {
          f(other.value);
        }
      }
    }
  }

  const HeldValue& winner_of(const Entry& entry, const IdOrder& order) const {
    const HeldValue* best = &entry.value;
    for_each_concurrent(entry, [&](const HeldValue& other) {
      if (order.less(best->id(), other.id())) {
        best = &other;
      }
    });
    return *best;
  }

  template <typename Seen>
  void remove_seen(Entry& entry, const Seen& seen) {
    const auto is_seen = [&](const HeldValue& held) {
      return std::find(seen.begin(), seen.end(), held.id()) != seen.end();
    };
    if (entry.has_concurrent) {
      std::erase_if(extras_->concurrent,
                    [&](const Concurrent& other) { return other.key == entry.key && is_seen(other.value); });
    }
    if (!entry.value.empty() && is_seen(entry.value)) {
      entry.value = HeldValue{};
      if (entry.has_concurrent) {
        // A remaining concurrent value takes the entry's place.
        auto& list = extras_->concurrent;
        const auto found = std::find_if(list.begin(), list.end(),
                                        [&](const Concurrent& other) { return other.key == entry.key; });
        if (found != list.end()) {
          entry.value = found->value;
          list.erase(found);
        }
      }
    }
    if (entry.has_concurrent) {
      const auto& list = extras_->concurrent;
      entry.has_concurrent = std::any_of(list.begin(), list.end(),
                                         [&](const Concurrent& other) { return other.key == entry.key; });
    }
  }

  void add(Entry& entry, HeldValue value) {
    if (entry.value.empty()) {
      entry.value = value;
      return;
    }
    if (!extras_) {
      extras_ = std::make_unique<Extras>();
    }
    extras_->concurrent.push_back(Concurrent{entry.key, value});
    entry.has_concurrent = true;
  }

  std::optional<std::uint32_t> position_of(KeyId key) const {
    if (indexed()) {
      return extras_->index->find(hash(key), [&](std::uint32_t at) { return entries_[at].key == key; });
    }
    for (std::uint32_t at = 0; at < entries_.size(); ++at) {
      if (entries_[at].key == key) {
        return at;
      }
    }
    return std::nullopt;
  }

  // Adds an empty entry for a key the map does not hold; returns its position.
  std::uint32_t insert(KeyId key, const KeyTable& keys) {
    if (!indexed() && entries_.size() >= indexed_from) {
      if (!extras_) {
        extras_ = std::make_unique<Extras>();
      }
      extras_->index = std::make_unique<FlatIndex>();
      for (std::uint32_t at = 0; at < entries_.size(); ++at) {
        extras_->index->insert(hash(entries_[at].key), at);
      }
    }
    if (indexed()) {
      const auto position = static_cast<std::uint32_t>(entries_.size());
      extras_->index->insert(hash(key), position);
      entries_.push_back(Entry{HeldValue{}, key});
      return position;
    }
    if (entries_.capacity() == 0) {
      entries_.reserve(first_capacity);  // a connection's fields, without growing on the way
    }
    const std::string_view text = keys.text(key);
    const auto position = std::lower_bound(
        entries_.begin(), entries_.end(), text,
        [&](const Entry& entry, std::string_view wanted) { return keys.text(entry.key) < wanted; });
    const auto inserted = entries_.insert(position, Entry{HeldValue{}, key});  // may move the entries
    return static_cast<std::uint32_t>(inserted - entries_.begin());
  }

  // Removes an entry whose values are all gone.
  void erase(std::uint32_t position) {
    if (!indexed()) {
      entries_.erase(entries_.begin() + position);
      return;
    }
    // Arrival order does not matter once indexed: the last entry fills the hole.
    FlatIndex& index = *extras_->index;
    const auto last = static_cast<std::uint32_t>(entries_.size() - 1);
    index.erase(hash(entries_[position].key), position);
    if (position != last) {
      index.move(hash(entries_[last].key), last, position);
      entries_[position] = entries_[last];
    }
    entries_.pop_back();
  }

  std::vector<Entry> entries_;
  std::unique_ptr<Extras> extras_;
};

}  // namespace varn_doc::detail
