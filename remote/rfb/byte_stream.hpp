#pragma once
// The byte stream the RFB code speaks over. Reads are exact (short reads are retried; the end
// of the stream in the middle is "failed to fill whole buffer") and writes are whole.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "remote/rfb/error.hpp"

namespace remote::rfb {

inline constexpr const char* kEndOfStreamText = "failed to fill whole buffer";
inline constexpr const char* kShortWriteText = "failed to write whole buffer";

class ByteStream {
 public:
  virtual ~ByteStream() = default;
  virtual Result<void> read_exact(std::span<std::uint8_t> into) = 0;
  virtual Result<void> write_all(std::span<const std::uint8_t> bytes) = 0;
};

// Reads and drops `count` bytes through a small buffer, so a peer's claimed length never turns
// into an allocation.
Result<void> skip_exact(ByteStream& stream, std::uint64_t count);

// An in-memory stream: reads come from a fixed byte span, writes are counted and dropped. For
// the fuzz target and the benchmark; `rewind` replays the same input.
class MemoryStream final : public ByteStream {
 public:
  explicit MemoryStream(std::span<const std::uint8_t> input) : input_(input) {}

  Result<void> read_exact(std::span<std::uint8_t> into) override;
  Result<void> write_all(std::span<const std::uint8_t> bytes) override;

  std::size_t remaining() const { return input_.size() - position_; }
  std::size_t bytes_written() const { return written_; }
  void rewind() { position_ = 0; }

 private:
  std::span<const std::uint8_t> input_;
  std::size_t position_ = 0;
  std::size_t written_ = 0;
};

// Passes reads and writes through to another stream and keeps a copy of every byte read: what
// a server sent, for captures and benchmarks.
class RecordingStream final : public ByteStream {
 public:
  explicit RecordingStream(ByteStream& inner) : inner_(inner) {}

  Result<void> read_exact(std::span<std::uint8_t> into) override {
    auto read = inner_.read_exact(into);
    if (read) {
      recorded_.insert(recorded_.end(), into.begin(), into.end());
    }
    return read;
  }
  Result<void> write_all(std::span<const std::uint8_t> bytes) override { return inner_.write_all(bytes); }

  const std::vector<std::uint8_t>& recorded() const { return recorded_; }

 private:
  ByteStream& inner_;
  std::vector<std::uint8_t> recorded_;
};

}  // namespace remote::rfb
