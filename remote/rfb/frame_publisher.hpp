#pragma once
// How a session hands pictures to the UI without copying the whole framebuffer per update.
// The published pictures live in a few buffers of their own; each remembers where it has fallen
// behind the framebuffer, and publishing brings a buffer nobody holds up to date by copying just
// those rectangles. A 1-pixel update thus costs a 1-pixel copy, whatever the desktop's size.
// Only when the UI holds on to every kept buffer is a new one filled in full.
#include <cstdint>
#include <memory>
#include <vector>

#include "remote/rfb/damage_region.hpp"
#include "remote/rfb/framebuffer.hpp"

namespace remote::rfb {

class FramePublisher {
 public:
  // The slot's picture, the one the UI shows and one being filled.
  static constexpr std::size_t kKeptBuffers = 3;

  // A snapshot equal to `framebuffer` now. `damage` is where it was painted since the previous
  // publish (what Framebuffer::take_damage answers); a new size starts every buffer afresh.
  FramebufferSnapshot publish(const Framebuffer& framebuffer, const DamageRegion& damage);

  // Pixel bytes copied into published buffers so far: the publishing work, for tests and benches.
  std::uint64_t bytes_copied() const { return bytes_copied_; }

 private:
  struct Kept {
    std::shared_ptr<std::uint8_t[]> pixels;
    DamageRegion behind;  // where `pixels` differs from the framebuffer
  };

  Kept& free_buffer(std::uint16_t width, std::uint16_t height);

  std::vector<Kept> kept_;
  std::size_t next_replaced_ = 0;
  std::uint16_t width_ = 0;
  std::uint16_t height_ = 0;
  std::uint64_t bytes_copied_ = 0;
};

}  // namespace remote::rfb
