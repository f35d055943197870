#pragma once
// The server side of a persistent zlib stream for hand-built Tight and ZRLE updates: each block
// is flushed (Z_SYNC_FLUSH) like a server's, so later blocks may refer back to earlier ones.
#include <zlib.h>

#include <cstdint>
#include <vector>

namespace rfb_test {

class Deflater {
 public:
  Deflater() { deflateInit(&stream_, Z_BEST_COMPRESSION); }
  ~Deflater() { deflateEnd(&stream_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  std::vector<std::uint8_t> block(const std::vector<std::uint8_t>& plain) {
    std::vector<std::uint8_t> out(deflateBound(&stream_, plain.size()) + 64);
    stream_.next_in = const_cast<std::uint8_t*>(plain.data());
    stream_.avail_in = static_cast<uInt>(plain.size());
    stream_.next_out = out.data();
    stream_.avail_out = static_cast<uInt>(out.size());
    deflate(&stream_, Z_SYNC_FLUSH);
    out.resize(out.size() - stream_.avail_out);
    return out;
  }

 private:
  z_stream stream_{};
};

}  // namespace rfb_test
