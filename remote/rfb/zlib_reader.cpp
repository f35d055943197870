/*
 * Inflates one long-lived zlib stream on demand, block by block. begin_block names the source and
 * the compressed byte count, reads then drain output_ and call refill when it runs dry, and
 * end_block checks that the block held nothing more. refill never takes more than compressed_left_
 * bytes from the source, so a block that ends well leaves the ByteStream at the byte after it. The
 * z_stream and its dictionary outlive the block until reset starts them afresh.
 */
#include "remote/rfb/zlib_reader.hpp"

#include <zlib.h>

#include <algorithm>

namespace remote::rfb {

namespace {
constexpr std::size_t kInputChunk = 16 * 1024;
constexpr std::size_t kOutputChunk = 64 * 1024;
}  // namespace

// zlib's inflate state keeps a pointer back to its z_stream, so that struct has to stay at one
// address. On the heap it does, even when the reader is moved.
ZlibReader::ZlibReader()
    : stream_(std::make_unique<z_stream>()), input_(kInputChunk), output_(kOutputChunk) {
  // With zeroed allocators and no input, inflateInit only fails for lack of memory, which the
  // first read then reports as corrupt data.
  (void)inflateInit(stream_.get());
}

ZlibReader::~ZlibReader() {
  // A moved-from reader has a null stream_ and nothing to end.
  if (stream_) {
    inflateEnd(stream_.get());
  }
}

ZlibReader::ZlibReader(ZlibReader&&) noexcept = default;

ZlibReader& ZlibReader::operator=(ZlibReader&& other) noexcept {
  if (this != &other) {
    // The old inflate state must be ended first, because the unique_ptr frees only the struct and
    // not the memory zlib allocated for it.
    if (stream_) {
      inflateEnd(stream_.get());
    }
    stream_ = std::move(other.stream_);
    source_ = other.source_;
    compressed_left_ = other.compressed_left_;
    input_ = std::move(other.input_);
    output_ = std::move(other.output_);
    begin_ = other.begin_;
    end_ = other.end_;
    stream_ended_ = other.stream_ended_;
  }
  return *this;
}

void ZlibReader::reset() {
  inflateReset(stream_.get());
  // Leftover input belongs to the old stream and would otherwise be inflated as the start of the
  // new one.
  stream_->avail_in = 0;
  begin_ = end_ = 0;
  stream_ended_ = false;
}

void ZlibReader::begin_block(ByteStream& source, std::uint64_t compressed_bytes) {
  source_ = &source;
  compressed_left_ = compressed_bytes;
}

Result<void> ZlibReader::refill() {
  begin_ = end_ = 0;
  stream_->next_out = output_.data();
  stream_->avail_out = static_cast<uInt>(output_.size());
  // inflate can consume input without producing anything, a flush marker for example, so the loop
  // goes on until at least one byte has come out.
  while (stream_->avail_out == output_.size()) {
    if (stream_->avail_in == 0) {
      if (compressed_left_ == 0 || source_ == nullptr) {
        return invalid_data("RFB zlib data ends before the rectangle does");
      }
      const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(compressed_left_, input_.size()));
      if (auto read = source_->read_exact(std::span(input_).first(chunk)); !read) {
        return read;
      }
      compressed_left_ -= chunk;
      stream_->next_in = input_.data();
      stream_->avail_in = static_cast<uInt>(chunk);
    }
    if (stream_ended_) {
      return invalid_data("RFB zlib stream continues past its end");
    }
    const int status = inflate(stream_.get(), Z_SYNC_FLUSH);
    if (status == Z_STREAM_END) {
      stream_ended_ = true;
    } else if (status != Z_OK && status != Z_BUF_ERROR) {
      return invalid_data("RFB zlib data is corrupt");
    }
  }
  end_ = output_.size() - stream_->avail_out;
  return {};
}

// Copies in pieces, so a request may be larger than the 64 KiB output buffer. On failure the front
// of `into` may already have been written.
Result<void> ZlibReader::read_slow(std::span<std::uint8_t> into) {
  std::size_t done = 0;
  while (done < into.size()) {
    if (available() == 0) {
      if (auto filled = refill(); !filled) {
        return filled;
      }
    }
    const std::size_t take = std::min(available(), into.size() - done);
    std::memcpy(into.data() + done, output_.data() + begin_, take);
    begin_ += take;
    done += take;
  }
  return {};
}

Result<void> ZlibReader::end_block() {
  constexpr const char* kExtraOutput = "RFB zlib data holds more than the rectangle";
  if (available() > 0) {
    return invalid_data(kExtraOutput);
  }
  // What remains is normally only a flush marker, which inflates to nothing.
  while (compressed_left_ > 0 || stream_->avail_in > 0) {
    // refill reports running out of data as an error, yet here that is the expected end of the
    // block.
    if (auto filled = refill(); !filled) {
      if (compressed_left_ == 0 && stream_->avail_in == 0) {
        break;  // the rest inflated to nothing
      }
      return filled;
    }
    if (available() > 0) {
      return invalid_data(kExtraOutput);
    }
  }
  begin_ = end_ = 0;
  // With no source and no pending input, a read outside a block fails in refill instead of using a
  // stream the caller may have dropped.
  source_ = nullptr;
  return {};
}

}  // namespace remote::rfb

namespace remote::rfb {

Result<void> ZlibReader::skip_rest_of_block() {
  // The count is saved and the state cleared before the skip, so no source or input is left behind
  // even if skip_exact fails. The dictionary misses the skipped data, so the stream needs a reset
  // before another block.
  const std::uint64_t left = compressed_left_;
  compressed_left_ = 0;
  stream_->avail_in = 0;
  begin_ = end_ = 0;
  if (source_ == nullptr) {
    return {};
  }
  ByteStream& source = *source_;
  source_ = nullptr;
  return skip_exact(source, left);
}

}  // namespace remote::rfb
