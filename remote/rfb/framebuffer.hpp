#pragma once
// The client's copy of the remote desktop: RGBA bytes, rows top to bottom, stride width × 4,
// alpha 255 on every painted pixel. Snapshots share the pixel buffer; the framebuffer copies it
// before writing whenever a snapshot still holds it, so a snapshot never changes. (A session
// publishes through a FramePublisher instead, which copies only what changed.) The framebuffer
// also keeps where it was painted since the damage was last taken.
#include <cstdint>
#include <memory>
#include <span>
#include <utility>

#include "remote/rfb/damage_region.hpp"
#include "remote/rfb/pixel_format.hpp"

namespace remote::rfb {

struct FramebufferSnapshot {
  std::shared_ptr<const std::uint8_t[]> pixels;
  std::uint64_t generation = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;

  std::size_t byte_size() const { return std::size_t{width} * height * 4; }
  std::span<const std::uint8_t> bytes() const { return {pixels.get(), byte_size()}; }
  // The stored bytes, or all zero outside the picture.
  Rgba pixel(std::uint32_t x, std::uint32_t y) const;
};

class Framebuffer {
 public:
  // Zero-filled (transparent black until painted). The caller has checked the size against the
  // ServerInit limit. `generation` is 0 for a new connection.
  Framebuffer(std::uint16_t width, std::uint16_t height, std::uint64_t generation = 0);

  std::uint16_t width() const { return width_; }
  std::uint16_t height() const { return height_; }
  std::uint64_t generation() const { return generation_; }

  // A framebuffer of the new size with the same generation, holding the old picture where the
  // two overlap and zero elsewhere. The caller has checked the size against the ServerInit limit.
  Framebuffer resized(std::uint16_t width, std::uint16_t height) const;

  // Shares the current buffer; copies no pixels.
  FramebufferSnapshot snapshot() const;

  // The stored bytes, or all zero when (x, y) is outside.
  Rgba pixel(std::uint32_t x, std::uint32_t y) const;

  // Decoder access. The first `writable_row` after a snapshot makes the buffer exclusive
  // (copying it only if a snapshot still holds it); `row` reads the current buffer.
  std::uint8_t* writable_row(std::uint16_t y) {
    if (!exclusive_) {
      make_exclusive();
    }
    ++rows_written_;
    return pixels_.get() + std::size_t{y} * width_ * 4;
  }
  const std::uint8_t* row(std::uint16_t y) const { return pixels_.get() + std::size_t{y} * width_ * 4; }
  void advance_generation() { ++generation_; }

  // Rows handed out for writing so far: the painting work done, which the update summary
  // reports and the tests hold against the work limits.
  std::uint64_t rows_written() const { return rows_written_; }

  // Records that the decoders painted `rect` (clipped to the picture). A new or resized
  // framebuffer starts out wholly damaged.
  void mark_damaged(PixelRect rect);
  // Where the picture was painted since the last call, and forgets it.
  DamageRegion take_damage() { return std::exchange(damage_, {}); }

 private:
  using Buffer = std::shared_ptr<std::uint8_t[]>;

  void make_exclusive();

  Buffer pixels_;
  // The buffer published before the current one. Once the UI has let go of it (the slot holds
  // a newer snapshot) it takes the next copy, so a steady stream of updates allocates nothing.
  Buffer spare_;
  DamageRegion damage_;
  std::uint64_t rows_written_ = 0;
  std::uint64_t generation_;
  mutable bool exclusive_ = true;
  std::uint16_t width_;
  std::uint16_t height_;
};

}  // namespace remote::rfb
