/*
 * Holds the pixels behind a copy-on-write scheme: taking a snapshot shares the buffer and clears
 * the exclusive flag, and the next row requested for writing calls make_exclusive, which copies
 * only if the buffer is still shared. Painted areas are collected separately, clipped to the
 * picture.
 */
#include "remote/rfb/framebuffer.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace remote::rfb {

namespace {

Rgba pixel_at(const std::uint8_t* pixels, std::uint16_t width, std::uint16_t height, std::uint32_t x,
              std::uint32_t y) {
  if (x >= width || y >= height) {
    return {0, 0, 0, 0};
  }
  Rgba colour;
  std::memcpy(colour.data(), pixels + (std::size_t{y} * width + x) * 4, 4);
  return colour;
}

}  // namespace

Rgba FramebufferSnapshot::pixel(std::uint32_t x, std::uint32_t y) const {
  return pixel_at(pixels.get(), width, height, x, y);
}

Framebuffer::Framebuffer(std::uint16_t width, std::uint16_t height, std::uint64_t generation)
    : pixels_(std::make_shared<std::uint8_t[]>(std::size_t{width} * height * 4)),
      damage_(DamageRegion::everything(width, height)),
      generation_(generation),
      width_(width),
      height_(height) {}

void Framebuffer::mark_damaged(PixelRect rect) {
  // This check must come first: it keeps the subtractions below from going negative. With a width
  // of 100, x = 90 and a rectangle width of 20, 10 columns remain.
  if (rect.x >= width_ || rect.y >= height_) {
    return;
  }
  rect.width = std::min<std::uint16_t>(rect.width, static_cast<std::uint16_t>(width_ - rect.x));
  rect.height = std::min<std::uint16_t>(rect.height, static_cast<std::uint16_t>(height_ - rect.y));
  damage_.add(rect);
}

Framebuffer Framebuffer::resized(std::uint16_t width, std::uint16_t height) const {
  Framebuffer next(width, height, generation_);
  // Carrying the count over keeps the before-and-after difference in apply_framebuffer_update
  // valid across a resize.
  next.rows_written_ = rows_written_;
  const std::size_t row_bytes = std::size_t{std::min(width, width_)} * 4;
  for (std::uint16_t y = 0; y < std::min(height, height_); ++y) {
    std::memcpy(next.pixels_.get() + std::size_t{y} * width * 4, row(y), row_bytes);
  }
  return next;
}

FramebufferSnapshot Framebuffer::snapshot() const {
  // The flag is mutable so that a const snapshot can force the next writer through make_exclusive.
  exclusive_ = false;
  return {pixels_, generation_, width_, height_};
}

Rgba Framebuffer::pixel(std::uint32_t x, std::uint32_t y) const {
  return pixel_at(pixels_.get(), width_, height_, x, y);
}

void Framebuffer::make_exclusive() {
  exclusive_ = true;
  // Only this thread holds the framebuffer's own references, so a count of 1 cannot grow behind
  // our back; a larger count may shrink concurrently, which only costs an unneeded copy.
  if (pixels_.use_count() == 1) {
    return;
  }
  const std::size_t size = std::size_t{width_} * height_ * 4;
  // An empty spare has a use count of 0 and leads to an allocation. A reused spare has the right
  // size, because a resize builds a new Framebuffer without one.
  Buffer target = spare_.use_count() == 1 ? std::move(spare_) : std::make_shared_for_overwrite<std::uint8_t[]>(size);
  std::memcpy(target.get(), pixels_.get(), size);
  // The old buffer, perhaps still held by a snapshot, becomes the spare for a later copy.
  spare_ = std::exchange(pixels_, std::move(target));
}

}  // namespace remote::rfb
