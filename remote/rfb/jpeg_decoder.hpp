#pragma once
// A libjpeg-turbo decompressor for Tight's JPEG rectangles, kept for the connection's lifetime.
#include <cstdint>
#include <span>

#include "remote/rfb/error.hpp"

namespace remote::rfb {

class JpegDecoder {
 public:
  JpegDecoder();
  ~JpegDecoder();
  JpegDecoder(JpegDecoder&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  JpegDecoder& operator=(JpegDecoder&&) = delete;
  JpegDecoder(const JpegDecoder&) = delete;
  JpegDecoder& operator=(const JpegDecoder&) = delete;

  // Decodes `jpeg` into `width` × `height` RGBA pixels (alpha 255) at `out`, rows `pitch` bytes
  // apart. The picture's own size must be exactly that, so a header cannot make it decode more.
  Result<void> decode(std::span<const std::uint8_t> jpeg, std::uint16_t width, std::uint16_t height,
                      std::uint8_t* out, std::size_t pitch);

 private:
  void* handle_;
};

}  // namespace remote::rfb
