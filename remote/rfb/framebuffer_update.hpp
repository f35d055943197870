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
};

// Paints every rectangle and advances the generation by one. On failure the generation stays
// and the framebuffer may be half painted: the session ends without publishing it.
Result<UpdateSummary> apply_framebuffer_update(ByteStream& stream, Framebuffer& framebuffer,
                                               const PixelFormat& format = kClientPixelFormat);

}  // namespace remote::rfb
