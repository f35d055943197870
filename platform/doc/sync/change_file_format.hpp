#pragma once
// One device's file in a sync folder: the magic "VARNCHG1" and then the device's changes, one
// frame each: a 4-byte big-endian length, the change's 32-byte hash, the change's bytes. The
// file only ever grows, so a half-copied file is a shorter valid prefix; the hash catches a
// frame that arrived damaged.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/doc/document.hpp"

namespace varn_doc::sync {

inline constexpr std::string_view change_file_magic = "VARNCHG1";
inline constexpr std::size_t frame_header_bytes = 4 + 32;

// Appends the frame of one change to `out`.
void append_frame(std::vector<std::uint8_t>& out, const StoredChange& change);

// What one step of reading finds at an offset of a file's bytes.
struct FrameAt {
  struct Change {
    StoredChange change;
    std::size_t next = 0;
  };
  // The frame is whole but its bytes do not match its hash; reading goes on after it.
  struct Damaged {
    std::size_t next = 0;
  };
  // The bytes end inside the frame: the rest has not arrived yet.
  struct Incomplete {};
  // A length no change can have: nothing after it can be framed.
  struct Unframeable {
    std::uint32_t length = 0;
  };
  std::variant<Change, Damaged, Incomplete, Unframeable> found;
};
FrameAt read_frame(std::span<const std::uint8_t> bytes, std::size_t offset);

// Whether the bytes start with the magic (complete), could still become it (a prefix of it), or
// never will.
enum class MagicCheck { present, incomplete, foreign };
MagicCheck check_magic(std::span<const std::uint8_t> bytes);

}  // namespace varn_doc::sync
