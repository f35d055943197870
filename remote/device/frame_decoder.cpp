/*
 * Wraps the H.264 decoder in the FrameDecoder interface, so that callers hold a base pointer and
 * never name the concrete class. The factory creates the decoder first and builds the wrapper
 * around it only on success; otherwise it passes on the creation error.
 */
#include "remote/device/frame_decoder.hpp"

#include <utility>

#include "platform/callstream/h264_decoder.hpp"

namespace remote::device {
namespace {

class H264FrameDecoder final : public FrameDecoder {
 public:
  explicit H264FrameDecoder(varn_callstream::decoder::H264Decoder decoder) : decoder_(std::move(decoder)) {}
  std::optional<DecodedFrame> decode(std::span<const std::uint8_t> frame_bytes) override {
    return decoder_.decode(frame_bytes);
  }

 private:
  varn_callstream::decoder::H264Decoder decoder_;
};

}  // namespace

std::expected<std::unique_ptr<FrameDecoder>, std::string> make_h264_frame_decoder() {
  auto decoder = varn_callstream::decoder::H264Decoder::create();
  if (!decoder) {
    return std::unexpected(decoder.error());
  }
  return std::make_unique<H264FrameDecoder>(std::move(*decoder));
}

}  // namespace remote::device
