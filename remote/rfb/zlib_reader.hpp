#pragma once
// One zlib stream of a connection, read in blocks: the server sends each block as a byte count
// followed by that many compressed bytes, and the stream's dictionary carries over from block
// to block (Tight keeps four of these, ZRLE one). Output is pulled exactly as the decoder needs
// it, so the decoder's own limits bound what is inflated; a block that holds more output than
// the decoder took is malformed, which also stops a small block from inflating without end.
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "remote/rfb/byte_stream.hpp"

struct z_stream_s;

namespace remote::rfb {

class ZlibReader {
 public:
  ZlibReader();
  ~ZlibReader();
  ZlibReader(ZlibReader&&) noexcept;
  ZlibReader& operator=(ZlibReader&&) noexcept;

  // Forgets the dictionary (Tight's reset bits): the next block starts a new zlib stream.
  void reset();

  // Starts a block of `compressed_bytes` bytes that follow in `source`.
  void begin_block(ByteStream& source, std::uint64_t compressed_bytes);

  // Exactly `into.size()` bytes of output, or an error when the block ends first or its data
  // is corrupt.
  Result<void> read(std::span<std::uint8_t> into) {
    if (into.size() <= available()) {
      std::memcpy(into.data(), output_.data() + begin_, into.size());
      begin_ += into.size();
      return {};
    }
    return read_slow(into);
  }
  Result<std::uint8_t> u8() {
    if (begin_ < end_) {
      return output_[begin_++];
    }
    std::uint8_t byte = 0;
    if (auto got = read_slow(std::span(&byte, 1)); !got) {
      return std::unexpected(got.error());
    }
    return byte;
  }

  // Reads what is left of the block's compressed bytes; fails if they hold more output.
  Result<void> end_block();
  // Reads and drops what is left of the block's compressed bytes without inflating them, for
  // a one-message stream whose remaining content is of no interest.
  Result<void> skip_rest_of_block();

 private:
  std::size_t available() const { return end_ - begin_; }
  Result<void> read_slow(std::span<std::uint8_t> into);
  // Inflates into the output buffer (which must be empty); fails when nothing more can come.
  Result<void> refill();

  std::unique_ptr<z_stream_s> stream_;
  ByteStream* source_ = nullptr;
  std::uint64_t compressed_left_ = 0;
  std::vector<std::uint8_t> input_;
  std::vector<std::uint8_t> output_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool stream_ended_ = false;
};

}  // namespace remote::rfb
