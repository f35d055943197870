#pragma once
// H264Decoder: turns the Annex-B access units of one H.264 stream, as a device sends them, into
// RGBA pictures. One decoder per stream; it keeps the reference pictures between calls.
//
// decode() never fails loudly: garbage, truncated data or a frame whose references are missing
// simply yield no picture, and the next good keyframe decodes again. A change of picture size in
// mid-stream (new sequence parameters) is followed. Pictures larger than kMaxPixels (the RFB
// framebuffer limit) are refused before any is decoded, with a text saying so.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/callstream/decoded_frame.hpp"

namespace varn_callstream::decoder {

class H264Decoder {
 public:
  static constexpr std::uint64_t kMaxPixels = 16'777'216;

  static std::expected<H264Decoder, std::string> create();

  H264Decoder(H264Decoder&&) noexcept;
  H264Decoder& operator=(H264Decoder&&) noexcept;
  ~H264Decoder();

  // Decodes one frame's bytes. Gives the newest picture the bytes completed, if any.
  std::optional<DecodedFrame> decode(std::span<const std::uint8_t> frame_bytes);

  // Why the last decode() gave no picture, when the stream was refused rather than merely
  // incomplete: "H.264 picture of W × H pixels exceeds the limit of 16,777,216 pixels".
  const std::optional<std::string>& refusal() const { return refusal_; }

 private:
  struct Codec;
  explicit H264Decoder(std::unique_ptr<Codec> codec);

  std::unique_ptr<Codec> codec_;
  std::optional<std::string> refusal_;
};

}  // namespace varn_callstream::decoder
