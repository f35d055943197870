// Feeds arbitrary bytes to the H.264 decoder as a device would: cut into frames at access-unit
// boundaries and decoded one frame after another by one decoder. Whatever comes back must be a
// well-formed RGBA picture; anything else aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "platform/callstream/h264_decoder.hpp"

namespace {

using varn_callstream::decoder::DecodedFrame;
using varn_callstream::decoder::H264Decoder;

// Start of every NAL unit (the byte after a 00 00 01 start code).
std::vector<std::size_t> nal_starts(std::span<const std::uint8_t> bytes) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i + 3 < bytes.size(); ++i) {
    if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1) {
      starts.push_back(i + 3);
      i += 2;
    }
  }
  return starts;
}

bool begins_a_picture(std::uint8_t header, std::uint8_t next) {
  const int type = header & 0x1f;
  const bool first_slice_of_picture =
      (type == 1 || type == 5) && (next & 0x80) != 0;  // first_mb_in_slice == 0
  return type == 7 || type == 9 || first_slice_of_picture;
}

bool is_slice(std::uint8_t header) {
  const int type = header & 0x1f;
  return type == 1 || type == 5;
}

// Frames as a device sends them: each ends where the next picture begins.
std::vector<std::span<const std::uint8_t>> split_into_frames(std::span<const std::uint8_t> bytes) {
  std::vector<std::span<const std::uint8_t>> frames;
  std::size_t frame_start = 0;
  bool frame_has_slice = false;
  for (const std::size_t nal : nal_starts(bytes)) {
    if (nal >= bytes.size()) {
      break;
    }
    const std::uint8_t next = nal + 1 < bytes.size() ? bytes[nal + 1] : 0;
    const std::size_t start_code = nal >= 4 && bytes[nal - 4] == 0 ? nal - 4 : nal - 3;
    if (frame_has_slice && begins_a_picture(bytes[nal], next) && start_code > frame_start) {
      frames.push_back(bytes.subspan(frame_start, start_code - frame_start));
      frame_start = start_code;
      frame_has_slice = false;
    }
    frame_has_slice = frame_has_slice || is_slice(bytes[nal]);
  }
  frames.push_back(bytes.subspan(frame_start));
  return frames;
}

void check_picture(const DecodedFrame& picture) {
  if (picture.width == 0 || picture.height == 0 ||
      picture.pixels.size() != std::size_t{picture.width} * picture.height * 4) {
    std::abort();
  }
  for (std::size_t i = 3; i < picture.pixels.size(); i += 4) {
    if (picture.pixels[i] != 255) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto decoder = H264Decoder::create();
  if (!decoder) {
    std::abort();
  }
  const std::span<const std::uint8_t> bytes(data, size);
  for (const auto frame : split_into_frames(bytes)) {
    if (auto picture = decoder->decode(frame)) {
      check_picture(*picture);
    }
  }
  // The whole input once more as a single frame, as a misbehaving device might send it.
  if (auto picture = decoder->decode(bytes)) {
    check_picture(*picture);
  }
  return 0;
}
