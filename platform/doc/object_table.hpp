#pragma once
// The objects of a document by the id of the operation that created them. Objects are never
// removed, and they are kept in fixed-size chunks, so an object never moves once made: growing
// the table copies nothing and a found object stays valid across later additions.
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "platform/doc/flat_index.hpp"
#include "platform/doc/map_object.hpp"
#include "platform/doc/op_id.hpp"
#include "platform/doc/text_sequence.hpp"

namespace varn_doc::detail {

using Object = std::variant<MapObject, TextSequence>;

class ObjectTable {
 public:
  ObjectTable() { add(Id{}, MapObject{}); }  // the root map
  ObjectTable(ObjectTable&& other) noexcept
      : chunks_(std::move(other.chunks_)),
        index_(std::move(other.index_)),
        last_found_(std::exchange(other.last_found_, nullptr)) {}
  ObjectTable& operator=(ObjectTable&& other) noexcept {
    chunks_ = std::move(other.chunks_);
    index_ = std::move(other.index_);
    last_found_ = std::exchange(other.last_found_, nullptr);
    return *this;
  }

  const Object* find(const Id& id) const {
    const auto position = position_of(id);
    return position ? &at(*position).object : nullptr;
  }

  // Writes come in runs on one object (a change sets the fields of one connection), so the
  // last object found is remembered.
  Object* find(const Id& id) {
    if (!(last_found_ && last_found_->id == id)) {
      const auto position = position_of(id);
      if (!position) {
        return nullptr;
      }
      last_found_ = &at(*position);
    }
    return &last_found_->object;
  }

  // Adds an object under an id that has none.
  void add(const Id& id, Object object) {
    if (chunks_.empty() || chunks_.back().size() == chunk_size) {
      chunks_.emplace_back().reserve(chunk_size);
    }
    const std::size_t position = (chunks_.size() - 1) * chunk_size + chunks_.back().size();
    index_.insert(IdHash{}(id), static_cast<std::uint32_t>(position));
    chunks_.back().push_back(Slot{id, std::move(object)});
  }

  // Takes back the object added last, when it is `id` (an uncommitted local change undone).
  void remove_newest(const Id& id) {
    if (chunks_.empty() || chunks_.back().empty() || !(chunks_.back().back().id == id)) {
      return;
    }
    const std::size_t position = (chunks_.size() - 1) * chunk_size + chunks_.back().size() - 1;
    index_.erase(IdHash{}(id), static_cast<std::uint32_t>(position));
    chunks_.back().pop_back();
    if (chunks_.back().empty()) {
      chunks_.pop_back();
    }
    last_found_ = nullptr;
  }

 private:
  static constexpr std::size_t chunk_size = 1024;
  struct Slot {
    Id id;
    Object object;
  };

  Slot& at(std::uint32_t position) { return chunks_[position / chunk_size][position % chunk_size]; }
  const Slot& at(std::uint32_t position) const {
    return chunks_[position / chunk_size][position % chunk_size];
  }
  std::optional<std::uint32_t> position_of(const Id& id) const {
    return index_.find(IdHash{}(id), [&](std::uint32_t position) { return at(position).id == id; });
  }

  std::vector<std::vector<Slot>> chunks_;  // each reserved to chunk_size, so slots never move
  FlatIndex index_;
  Slot* last_found_ = nullptr;
};

}  // namespace varn_doc::detail
