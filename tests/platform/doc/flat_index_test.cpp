#include "platform/doc/flat_index.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

namespace varn_doc::detail {
namespace {

// Keys are numbers stored at positions of a table; the index maps each key to its position.
// Hashes are taken from a few classes only, so probe runs are long, collide and wrap around
// the end of the slot array: the cases where erasing by shifting back can go wrong.
struct Table {
  std::vector<std::uint32_t> keys;  // by position
  FlatIndex index;
  std::uint64_t hash_classes;

  std::uint64_t hash(std::uint32_t key) const { return key % hash_classes; }

  std::optional<std::uint32_t> find(std::uint32_t key) const {
    return index.find(hash(key), [&](std::uint32_t at) { return keys[at] == key; });
  }
  void add(std::uint32_t key) {
    index.insert(hash(key), static_cast<std::uint32_t>(keys.size()));
    keys.push_back(key);
  }
  // Removes the key the way the maps do: the last position fills the hole.
  void remove(std::uint32_t key) {
    const std::uint32_t at = *find(key);
    const auto last = static_cast<std::uint32_t>(keys.size() - 1);
    index.erase(hash(key), at);
    if (at != last) {
      index.move(hash(keys[last]), last, at);
      keys[at] = keys[last];
    }
    keys.pop_back();
  }
};

TEST(FlatIndex, AgreesWithAReferenceOverRandomInsertsAndErases) {
  for (const std::uint64_t classes : {1u, 3u, 7u, 1000u}) {
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
      SCOPED_TRACE("classes " + std::to_string(classes) + " seed " + std::to_string(seed));
      std::mt19937 random(seed);
      Table table{{}, {}, classes};
      std::map<std::uint32_t, bool> present;
      for (int step = 0; step < 400; ++step) {
        const std::uint32_t key = random() % 40;
        if (present[key]) {
          table.remove(key);
          present[key] = false;
        } else {
          table.add(key);
          present[key] = true;
        }
        for (std::uint32_t probe = 0; probe < 40; ++probe) {
          const auto found = table.find(probe);
          ASSERT_EQ(found.has_value(), present[probe]) << "key " << probe << " after step " << step;
          if (found) {
            ASSERT_EQ(table.keys[*found], probe);
          }
        }
        ASSERT_EQ(table.index.size(), table.keys.size());
      }
    }
  }
}

TEST(FlatIndex, EmptyIndexFindsNothingAndIgnoresErase) {
  FlatIndex index;
  EXPECT_FALSE(index.find(5, [](std::uint32_t) { return true; }).has_value());
  index.erase(5, 0);
  index.move(5, 0, 1);
  EXPECT_EQ(index.size(), 0u);
}

}  // namespace
}  // namespace varn_doc::detail
