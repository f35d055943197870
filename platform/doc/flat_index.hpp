#pragma once
// An open-addressing hash index from keys to positions in a table the caller owns (objects,
// changes, interned keys). It stores only a position and 32 bits of the key's hash per slot,
// so a lookup touches one cache line and growing never needs the keys; the caller hashes the
// key and says whether a stored position holds it. A node-based map would take one
// allocation per entry, which is most of the cost of loading a large document.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace varn_doc::detail {

class FlatIndex {
 public:
  std::size_t size() const { return size_; }

  // The position whose key `is_key` accepts, among those stored under `hash`.
  template <typename IsKey>
  std::optional<std::uint32_t> find(std::uint64_t hash, IsKey&& is_key) const {
    if (slots_.empty()) {
      return std::nullopt;
    }
    const auto fragment = fragment_of(hash);
    for (std::size_t at = home(fragment);; at = next(at)) {
      const Slot& slot = slots_[at];
      if (slot.position == empty) {
        return std::nullopt;
      }
      if (slot.fragment == fragment && is_key(slot.position)) {
        return slot.position;
      }
    }
  }

  // Adds a position whose key is not stored yet.
  void insert(std::uint64_t hash, std::uint32_t position) {
    if ((size_ + 1) * 4 > slots_.size() * 3) {
      grow();
    }
    place(Slot{fragment_of(hash), position});
    ++size_;
  }

  // Removes `position` (stored under `hash`), shifting later slots of its probe run back so
  // that no lookup ever stops early at the hole.
  void erase(std::uint64_t hash, std::uint32_t position) {
    std::size_t hole = locate(hash, position);
    if (hole == slots_.size()) {
      return;
    }
    for (std::size_t at = next(hole);; at = next(at)) {
      Slot& slot = slots_[at];
      if (slot.position == empty) {
        break;
      }
      // A slot may fill the hole when its home is not cyclically within (hole, at].
      const std::size_t slot_home = home(slot.fragment);
      const bool home_in_between =
          hole <= at ? (hole < slot_home && slot_home <= at) : (hole < slot_home || slot_home <= at);
      if (!home_in_between) {
        slots_[hole] = slot;
        hole = at;
      }
    }
    slots_[hole] = Slot{};
    --size_;
  }

  // The entry stored under `hash` at `from` now lives at `to` (the caller moved it).
  void move(std::uint64_t hash, std::uint32_t from, std::uint32_t to) {
    const std::size_t at = locate(hash, from);
    if (at != slots_.size()) {
      slots_[at].position = to;
    }
  }

 private:
  static constexpr std::uint32_t empty = ~std::uint32_t{0};
  struct Slot {
    std::uint32_t fragment = 0;
    std::uint32_t position = empty;
  };

  // The high bits mix best in the hashes we are given; fold them into the fragment.
  static std::uint32_t fragment_of(std::uint64_t hash) {
    hash *= 0x9E3779B97F4A7C15ull;
    return static_cast<std::uint32_t>(hash >> 32);
  }
  std::size_t home(std::uint32_t fragment) const { return fragment & (slots_.size() - 1); }
  std::size_t next(std::size_t at) const { return (at + 1) & (slots_.size() - 1); }

  std::size_t locate(std::uint64_t hash, std::uint32_t position) const {
    if (slots_.empty()) {
      return 0;
    }
    const auto fragment = fragment_of(hash);
    for (std::size_t at = home(fragment);; at = next(at)) {
      if (slots_[at].position == empty) {
        return slots_.size();
      }
      if (slots_[at].position == position) {
        return at;
      }
    }
  }

  void place(Slot slot) {
    std::size_t at = home(slot.fragment);
    while (slots_[at].position != empty) {
      at = next(at);
    }
    slots_[at] = slot;
  }

  void grow() {
    std::vector<Slot> old(slots_.empty() ? 16 : slots_.size() * 2);
    old.swap(slots_);
    for (const Slot& slot : old) {
      if (slot.position != empty) {
        place(slot);
      }
    }
  }

  std::vector<Slot> slots_;
  std::size_t size_ = 0;
};

}  // namespace varn_doc::detail
