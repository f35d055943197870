#pragma once
// Applying one FramebufferUpdate (everything after its type byte) to the framebuffer.
#include <cstdint>
#include <optional>

#include "remote/rfb/byte_stream.hpp"
#include "remote/rfb/decoder_state.hpp"
#include "remote/rfb/framebuffer.hpp"
#include "remote/rfb/pixel_format.hpp"
#include "remote/rfb/pseudo_rectangles.hpp"

namespace remote::rfb {

// What one update held, by encoding; tools and tests use the breakdown.
struct UpdateSummary {
  std::uint16_t rectangles = 0;
  std::uint16_t raw = 0;
  std::uint16_t copy_rect = 0;
  std::uint16_t rre = 0;
  std::uint16_t hextile = 0;
  std::uint16_t zrle = 0;
  std::uint16_t tight = 0;
  // Framebuffer rows painted (one per row of each painted block): the work the update cost.
  std::uint64_t rows_painted = 0;
  // The last cursor image and desktop-size pseudo-rectangle of the update, if any.
  std::optional<CursorImage> cursor;
  std::optional<DesktopSizeChange> desktop;
  // Whether the framebuffer took a new size.
  bool resized = false;

  // Whether the picture changed; an update that changed nothing need not be published.
  bool changed() const { return rows_painted > 0 || resized; }
};

// Paints every rectangle and advances the generation by one. The buffer is copied only when
// a pixel is about to be written while a snapshot still holds it. A desktop-size rectangle
// replaces the framebuffer with one of the new size (the rest of the update paints into that).
// `state` carries the zlib streams from one update to the next. On failure the generation stays
// and the framebuffer may be half painted: the session ends without publishing it.
Result<UpdateSummary> apply_framebuffer_update(ByteStream& stream, Framebuffer& framebuffer, DecoderState& state,
                                               const PixelFormat& format = kClientPixelFormat);

// The same with a fresh decoder state, for a single update.
Result<UpdateSummary> apply_framebuffer_update(ByteStream& stream, Framebuffer& framebuffer,
                                               const PixelFormat& format = kClientPixelFormat);

}  // namespace remote::rfb
