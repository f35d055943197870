#pragma once
// H264Encoder: RGBA pictures in, Annex-B H.264 frames out, one encoded frame per picture and
// without delay (libx264, ultrafast, zero-latency tuning, no B-frames). Sequence and picture
// parameters are repeated before every keyframe, so a decoder can join at any keyframe.
// This is what a loopback device streams; tests and benchmarks use it to make real streams.
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace varn_ui::fabric {

struct EncoderSettings {
  std::uint32_t width = 640;   // even
  std::uint32_t height = 360;  // even
  int frames_per_second = 30;
  int keyframe_interval = 30;  // frames from one keyframe to the next
};

class H264Encoder {
 public:
  static std::expected<H264Encoder, std::string> create(const EncoderSettings& settings);

  H264Encoder(H264Encoder&&) noexcept;
  H264Encoder& operator=(H264Encoder&&) noexcept;
  ~H264Encoder();

  // `rgba` is width × height × 4 bytes. Gives the Annex-B bytes of exactly one frame.
  std::expected<std::vector<std::uint8_t>, std::string> encode(std::span<const std::uint8_t> rgba);

 private:
  struct Codec;
  explicit H264Encoder(std::unique_ptr<Codec> codec);

  std::unique_ptr<Codec> codec_;
};

}  // namespace varn_ui::fabric
