#pragma once
// Applying one FramebufferUpdate (everything after its type byte) to the framebuffer.
#include <cstdint>

#include "remote/rfb/byte_stream.hpp"
#include "remote/rfb/framebuffer.hpp"
#include "remote/rfb/pixel_format.hpp"

namespace remote::rfb {

// What one update held, by encoding; tools and tests use the breakdown.
struct UpdateSummary {
  std::uint16_t rectangles = 0;
  std::uint16_t raw = 0;
  std::uint16_t copy_rect = 0;
  std::uint16_t rre = 0;
  // Framebuffer rows painted (one per row of each painted block): the work the update cost.
  std::uint64_t rows_painted = 0;

  // Whether any pixel was written; an update that wrote none need not be published.
  bool changed() const { return rows_painted > 0; }
};

// Paints every rectangle and advances the generation by one. The buffer is copied only when
// a pixel is about to be written while a snapshot still holds it. On failure the generation stays
// and the framebuffer may be half painted: the session ends without publishing it.
Result<UpdateSummary> apply_framebuffer_update(ByteStream& stream, Framebuffer& framebuffer,
                                               const PixelFormat& format = kClientPixelFormat);

}  // namespace remote::rfb
