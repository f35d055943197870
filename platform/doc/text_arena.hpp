#pragma once
// Copies of short texts (map keys, string values) that never move and are never freed one by
// one: they live in large blocks for as long as the document does. A document only grows
// (its history is kept too), so texts that a later write replaced cost little, while one
// allocation per text would cost a heap entry each.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace varn_doc::detail {

class TextArena {
 public:
  // A stable copy of `text`.
  std::string_view copy(std::string_view text) { return {place(text, 0), text.size()}; }

  // A stable copy of `text` after its length, for holders that keep one pointer only.
  const char* copy_with_length(std::string_view text) {
    const std::size_t size = text.size();
    char* at = place(text, sizeof size);
    std::memcpy(at - sizeof size, &size, sizeof size);
    return at - sizeof size;
  }
  static std::string_view read_with_length(const char* record) {
    std::size_t size = 0;
    std::memcpy(&size, record, sizeof size);
    return {record + sizeof size, size};
  }

 private:
  static constexpr std::size_t block_size = 64 * 1024;

  // Copies `text` after `header` free bytes; returns where the text starts.
  char* place(std::string_view text, std::size_t header) {
    const std::size_t need = header + text.size();
    char* at = nullptr;
    if (need > block_size / 4) {
      // A long text gets a block of its own rather than wasting the rest of a shared one.
      at = own_blocks_.emplace_back(std::make_unique_for_overwrite<char[]>(need)).get();
    } else {
      if (blocks_.empty() || used_ + need > block_size) {
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(block_size));
        used_ = 0;
      }
      at = blocks_.back().get() + used_;
      used_ += need;
    }
    std::copy(text.begin(), text.end(), at + header);
    return at + header;
  }

  std::vector<std::unique_ptr<char[]>> blocks_;  // the last one is being filled
  std::size_t used_ = 0;
  std::vector<std::unique_ptr<char[]>> own_blocks_;
};

}  // namespace varn_doc::detail
