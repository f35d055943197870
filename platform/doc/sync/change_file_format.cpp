/*
 * Packs changes into frames, unpacks them again, and recognises the magic in front of them.
 * append_frame and read_frame mirror each other, so a change of layout has to be made in both. No
 * state is kept between calls: read_frame sorts what stands at one offset into one of four
 * outcomes and, for a whole frame, gives the offset to read next.
 */
#include "platform/doc/sync/change_file_format.hpp"

#include <algorithm>

#include "platform/doc/change_codec.hpp"

namespace varn_doc::sync {

void append_frame(std::vector<std::uint8_t>& out, const StoredChange& change) {
  const auto length = static_cast<std::uint32_t>(change.bytes.size());
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<std::uint8_t>(length >> shift));
  }
  out.insert(out.end(), change.hash.begin(), change.hash.end());
  out.insert(out.end(), change.bytes.begin(), change.bytes.end());
}

FrameAt read_frame(std::span<const std::uint8_t> bytes, std::size_t offset) {
  // `offset` must not lie past the end: the subtraction is unsigned and would wrap to a huge size.
  if (bytes.size() - offset < frame_header_bytes) {
    return {FrameAt::Incomplete{}};
  }
  std::uint32_t length = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    length = (length << 8) | bytes[offset + i];
  }
  if (length == 0 || length > max_change_bytes) {
    return {FrameAt::Unframeable{length}};
  }
  const std::size_t body = offset + frame_header_bytes;
  if (bytes.size() - body < length) {
    return {FrameAt::Incomplete{}};
  }
  StoredChange change;
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset + 4), change.hash.size(), change.hash.begin());
  const auto content = bytes.subspan(body, length);
  if (hash_change_bytes(content) != change.hash) {
    return {FrameAt::Damaged{body + length}};
  }
  change.bytes.assign(content.begin(), content.end());
  return {FrameAt::Change{std::move(change), body + length}};
}

MagicCheck check_magic(std::span<const std::uint8_t> bytes) {
  // An empty file, or one holding just "VARN", is incomplete; a single wrong byte makes it
  // foreign.
  const std::size_t compared = std::min(bytes.size(), change_file_magic.size());
  if (!std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(compared), change_file_magic.begin())) {
    return MagicCheck::foreign;
  }
  return compared == change_file_magic.size() ? MagicCheck::present : MagicCheck::incomplete;
}

}  // namespace varn_doc::sync
