/*
 * Drains unwanted bytes from a stream in bounded pieces, and serves reads from memory by moving a
 * position along a fixed span.
 */
#include "remote/rfb/byte_stream.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace remote::rfb {

Result<void> skip_exact(ByteStream& stream, std::uint64_t count) {
  std::array<std::uint8_t, 4096> scratch;
  while (count > 0) {
    // Compared in 64 bits, so a large count is not truncated first; 10000 bytes go as 4096, 4096
    // and 1808.
    const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(count, scratch.size()));
    if (auto read = stream.read_exact(std::span(scratch).first(chunk)); !read) {
      return read;
    }
    count -= chunk;
  }
  return {};
}

Result<void> MemoryStream::read_exact(std::span<std::uint8_t> into) {
  if (into.size() > remaining()) {
    // A failed read uses up the input, so later non-empty reads fail too until rewind.
    position_ = input_.size();
    return fail(ErrorKind::unexpected_end, kEndOfStreamText);
  }
  if (!into.empty()) {
    std::memcpy(into.data(), input_.data() + position_, into.size());
  }
  position_ += into.size();
  return {};
}

Result<void> MemoryStream::write_all(std::span<const std::uint8_t> bytes) {
  written_ += bytes.size();
  return {};
}

}  // namespace remote::rfb
