#pragma once
// What the decode thread decodes with. In the application it is the H.264 decoder; tests put a
// stand-in here to see which frames were decoded and when.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/callstream/decoded_frame.hpp"

namespace remote::device {

using varn_callstream::decoder::DecodedFrame;

class FrameDecoder {
 public:
  virtual ~FrameDecoder() = default;
  virtual std::optional<DecodedFrame> decode(std::span<const std::uint8_t> frame_bytes) = 0;
};

// Called once on the decode thread, which ends at once when it fails.
using FrameDecoderFactory = std::function<std::expected<std::unique_ptr<FrameDecoder>, std::string>()>;

std::expected<std::unique_ptr<FrameDecoder>, std::string> make_h264_frame_decoder();

}  // namespace remote::device
