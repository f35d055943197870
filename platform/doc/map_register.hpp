#pragma once
// A map object: each key holds a multi-value register. A write lists the values it had seen
// (`pred`) and replaces exactly those; concurrent writes therefore both stay, and every replica
// reads the one with the largest operation id. Almost every key holds one value, so the first
// is kept inline and only concurrent values take an allocation.
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/doc/op_id.hpp"

namespace varn_doc::detail {

struct HeldValue {
  Id id;
  std::optional<ObjType> object;  // set: the value is the object created by `id`
  Scalar scalar;
};

class Register {
 public:
  bool empty() const { return !first_; }

  template <typename Seen>
  void remove_seen(const Seen& seen) {
    const auto is_seen = [&](const HeldValue& held) {
      return std::find(seen.begin(), seen.end(), held.id) != seen.end();
    };
    if (more_) {
      std::erase_if(*more_, is_seen);
    }
    if (first_ && is_seen(*first_)) {
      first_.reset();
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
    if (!first_) {
      first_ = std::move(value);
      return;
    }
    if (!more_) {
      more_ = std::make_unique<std::vector<HeldValue>>();
    }
    more_->push_back(std::move(value));
  }

  const HeldValue& winner(const IdOrder& order) const {
    const HeldValue* best = &*first_;
    if (more_) {
      for (const HeldValue& other : *more_) {
        if (order.less(best->id, other.id)) {
          best = &other;
        }
      }
    }
    return *best;
  }

  void append_ids(std::vector<Id>& ids) const {
    if (first_) {
      ids.push_back(first_->id);
    }
    if (more_) {
      for (const HeldValue& other : *more_) {
        ids.push_back(other.id);
      }
    }
  }

 private:
  std::optional<HeldValue> first_;
  std::unique_ptr<std::vector<HeldValue>> more_;  // concurrent values, rare
};

// Keys in ascending byte order. A small map (a connection has ten keys) is one sorted vector,
// cheap to build and to search; a map that grows past `flat_limit` keys moves to a tree so
// that inserting stays cheap however large it gets.
class MapObject {
 public:
  static constexpr std::size_t flat_limit = 32;
  static constexpr std::size_t first_capacity = 10;

  MapObject() = default;
  MapObject(MapObject&&) noexcept = default;
  MapObject& operator=(MapObject&&) noexcept = default;
  MapObject(const MapObject&) = delete;
  MapObject& operator=(const MapObject&) = delete;

  // Removes the values named in `seen`, then adds `value` when there is one.
  template <typename Seen>
  void write(std::string_view key, const Seen& seen, std::optional<HeldValue> value) {
    Register* entry = value ? &find_or_insert(key) : find(key);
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

  const HeldValue* winner(std::string_view key, const IdOrder& order) const {
    const Register* entry = find(key);
    return entry == nullptr ? nullptr : &entry->winner(order);
  }

  std::vector<Id> seen_ids(std::string_view key) const {
    std::vector<Id> ids;
    if (const Register* entry = find(key)) {
      entry->append_ids(ids);
    }
    return ids;
  }

  std::size_t size() const { return is_tree_ ? tree_.size() : flat_.size(); }

  // Calls f(key, register) for every key in ascending byte order.
  template <typename F>
  void for_each(F&& f) const {
    if (is_tree_) {
      for (const auto& [key, entry] : tree_) {
        f(std::string_view(key), entry);
      }
    } else {
      for (const auto& [key, entry] : flat_) {
        f(std::string_view(key), entry);
      }
    }
  }

 private:
  using Entry = std::pair<std::string, Register>;

  std::vector<Entry>::const_iterator flat_position(std::string_view key) const {
    return std::lower_bound(flat_.begin(), flat_.end(), key,
                            [](const Entry& entry, std::string_view wanted) { return entry.first < wanted; });
  }

  const Register* find(std::string_view key) const {
    if (is_tree_) {
      const auto found = tree_.find(key);
      return found == tree_.end() ? nullptr : &found->second;
    }
    const auto found = flat_position(key);
    return found != flat_.end() && found->first == key ? &found->second : nullptr;
  }
  Register* find(std::string_view key) { return const_cast<Register*>(std::as_const(*this).find(key)); }

  Register& find_or_insert(std::string_view key) {
    if (!is_tree_ && flat_.size() >= flat_limit && find(key) == nullptr) {
      for (Entry& entry : flat_) {
        tree_.emplace(std::move(entry.first), std::move(entry.second));
      }
      std::vector<Entry>().swap(flat_);
      is_tree_ = true;
    }
    if (is_tree_) {
      const auto found = tree_.find(key);
      return found != tree_.end() ? found->second : tree_.emplace(std::string(key), Register{}).first->second;
    }
    const auto position = flat_position(key);
    if (position != flat_.end() && position->first == key) {
      return flat_[static_cast<std::size_t>(position - flat_.begin())].second;
    }
    if (flat_.capacity() == 0) {
      flat_.reserve(first_capacity);  // a connection's fields, without growing on the way
      return flat_.emplace_back(std::string(key), Register{}).second;
    }
    return flat_.insert(position, Entry{std::string(key), Register{}})->second;
  }

  void erase(std::string_view key) {
    if (is_tree_) {
      if (const auto found = tree_.find(key); found != tree_.end()) {
        tree_.erase(found);
      }
      return;
    }
    const auto position = flat_position(key);
    if (position != flat_.end() && position->first == key) {
      flat_.erase(position);
    }
  }

  std::vector<Entry> flat_;
  std::map<std::string, Register, std::less<>> tree_;
  bool is_tree_ = false;
};

}  // namespace varn_doc::detail
