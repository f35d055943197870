#pragma once
// What a connection's decoders keep from one rectangle to the next: the zlib streams, whose
// dictionaries carry over between updates as the encodings require, the JPEG decompressor,
// and buffers reused so that a steady stream of updates allocates nothing.
#include <array>
#include <cstdint>
#include <vector>

#include "remote/rfb/jpeg_decoder.hpp"
#include "remote/rfb/zlib_reader.hpp"

namespace remote::rfb {

struct DecoderState {
  std::array<ZlibReader, 4> tight_streams;
  ZlibReader zrle_stream;
  JpegDecoder jpeg;
  std::vector<std::uint8_t> scratch;
};

}  // namespace remote::rfb
