#include "remote/rfb/frame_publisher.hpp"

#include <cstring>

namespace remote::rfb {

FramePublisher::Kept& FramePublisher::free_buffer(std::uint16_t width, std::uint16_t height) {
  // Only this thread hands out references to kept buffers, so a count of 1 (ours) cannot grow
  // behind our back; a larger one may shrink meanwhile, which only costs a fuller copy.
  for (Kept& kept : kept_) {
    if (kept.pixels.use_count() == 1) {
      return kept;
    }
  }
  Kept fresh{std::make_shared_for_overwrite<std::uint8_t[]>(std::size_t{width} * height * 4),
             DamageRegion::everything(width, height)};
  if (kept_.size() < kKeptBuffers) {
    return kept_.emplace_back(std::move(fresh));
  }
  // Every kept buffer is held: let the oldest go to its holders and keep the new one instead.
  Kept& replaced = kept_[next_replaced_];
  next_replaced_ = (next_replaced_ + 1) % kKeptBuffers;
  replaced = std::move(fresh);
  return replaced;
}

FramebufferSnapshot FramePublisher::publish(const Framebuffer& framebuffer, const DamageRegion& damage) {
  const std::uint16_t width = framebuffer.width();
  const std::uint16_t height = framebuffer.height();
  if (width != width_ || height != height_) {
    kept_.clear();
    next_replaced_ = 0;
    width_ = width;
    height_ = height;
  }
  for (Kept& kept : kept_) {
    kept.behind.add(damage);
  }
  Kept& target = free_buffer(width, height);
  for (const PixelRect& rect : target.behind.rectangles()) {
    const std::size_t row_bytes = std::size_t{rect.width} * 4;
    for (std::uint32_t y = rect.y; y < std::uint32_t{rect.y} + rect.height; ++y) {
      const std::size_t offset = (std::size_t{y} * width + rect.x) * 4;
      std::memcpy(target.pixels.get() + offset, framebuffer.row(static_cast<std::uint16_t>(y)) + std::size_t{rect.x} * 4,
                  row_bytes);
    }
    bytes_copied_ += row_bytes * rect.height;
  }
  target.behind.clear();
  return {target.pixels, framebuffer.generation(), width, height};
}

}  // namespace remote::rfb
