/*
 * Reads one update from the stream and applies its rectangles in order. Each header selects a
 * decoder, which paints into the framebuffer, or a pseudo-rectangle, which changes the size,
 * delivers a cursor or ends the update. The summary collects counts and side results along the way
 * and is returned only on success. The first error stops the reading, leaving the stream in the
 * middle of the update.
 */
#include "remote/rfb/framebuffer_update.hpp"

#include <limits>

#include "remote/rfb/rectangle.hpp"
#include "remote/rfb/server_init.hpp"

namespace remote::rfb {

namespace {

Result<RectangleHeader> read_rectangle_header(ByteStream& stream) {
  auto bytes = wire::read_array<12>(stream);
  if (!bytes) {
    return std::unexpected(bytes.error());
  }
  const auto& b = *bytes;
  // The encoding is signed because pseudo-encodings are negative: 0xFFFFFF21 becomes -223, the
  // desktop-size rectangle.
  return RectangleHeader{wire::load_u16(&b[0]), wire::load_u16(&b[2]), wire::load_u16(&b[4]),
                         wire::load_u16(&b[6]), static_cast<std::int32_t>(wire::load_u32(&b[8]))};
}

Result<void> resize(Framebuffer& framebuffer, std::uint16_t width, std::uint16_t height, UpdateSummary& summary) {
  // Both limits are checked before the new framebuffer is allocated; a zero width or height is
  // refused as well.
  const std::uint64_t pixels = area(width, height);
  if (pixels == 0 || pixels > kMaxFramebufferPixels) {
    return invalid_data("RFB desktop size exceeds the 16 megapixel limit");
  }
  // An unchanged size keeps the framebuffer and its damage as they are, so a repeated announcement
  // does not count as a change.
  if (width != framebuffer.width() || height != framebuffer.height()) {
    framebuffer = framebuffer.resized(width, height);
    summary.resized = true;
  }
  return {};
}

// Tells the update loop whether to read another header or stop early.
enum class Next { more, last_rectangle };

// Reads exactly one rectangle's body. Painting encodings go through `painted`, size changes
// through `done`, and both turn a decoder's result into the loop's next step.
Result<Next> decode_rectangle(ByteStream& stream, Framebuffer& framebuffer, DecoderState& state,
                              const PixelFormat& format, const RectangleHeader& rect, UpdateSummary& summary) {
  auto done = [](Result<void> decoded) -> Result<Next> {
    if (!decoded) {
      return std::unexpected(decoded.error());
    }
    return Next::more;
  };
  // A painting rectangle damages what it covers (the framebuffer clips it).
  auto painted = [&](Result<void> decoded) -> Result<Next> {
    // Only a successful decode records damage; after a failure the whole update is abandoned.
    if (decoded) {
      framebuffer.mark_damaged({rect.x, rect.y, rect.width, rect.height});
    }
    return done(std::move(decoded));
  };
  switch (rect.encoding) {
    case kEncodingRaw:
      ++summary.raw;
      return painted(decode_raw(stream, framebuffer, format, rect));
    case kEncodingCopyRect:
      ++summary.copy_rect;
      return painted(decode_copy_rect(stream, framebuffer, rect));
    case kEncodingRre:
      ++summary.rre;
      return painted(decode_rre(stream, framebuffer, format, rect));
    case kEncodingHextile:
      ++summary.hextile;
      return painted(decode_hextile(stream, framebuffer, format, rect, state));
    case kEncodingZrle:
      ++summary.zrle;
      return painted(decode_zrle(stream, framebuffer, format, rect, state));
    case kEncodingTight:
      ++summary.tight;
      return painted(decode_tight(stream, framebuffer, format, rect, state));
    // Carries no body, so nothing more is read before the loop ends.
    case kPseudoLastRect:
      return Next::last_rectangle;
    case kPseudoCursor:
    case kPseudoXCursor: {
      // Only the first cursor form takes the pixel format. Either way a later cursor in the same
      // update replaces an earlier one.
      auto cursor = rect.encoding == kPseudoCursor ? read_cursor(stream, format, rect) : read_x_cursor(stream, rect);
      if (!cursor) {
        return std::unexpected(cursor.error());
      }
      summary.cursor = std::move(*cursor);
      return Next::more;
    }
    case kPseudoDesktopSize:
      // The announcement is recorded even when the size turns out to be the current one;
      // summary.resized tells the two cases apart.
      summary.desktop = DesktopSizeChange{rect.width, rect.height, false, ResizeOrigin::server, 0, {}};
      return done(resize(framebuffer, rect.width, rect.height, summary));
    case kPseudoExtendedDesktopSize: {
      auto change = read_extended_desktop_size(stream, rect);
      if (!change) {
        return std::unexpected(change.error());
      }
      summary.desktop = std::move(*change);
      if (!summary.desktop->resizes()) {
        return Next::more;  // a refused request: the size stays
      }
      return done(resize(framebuffer, rect.width, rect.height, summary));
    }
    default:
      // The body length of an unknown encoding is unknown too, so the next header could not be
      // found and the update cannot go on.
      return invalid_data("unsupported RFB encoding " + std::to_string(rect.encoding));
  }
}

}  // namespace

Result<void> require_inside(const Framebuffer& framebuffer, const RectangleHeader& rect, const char* encoding) {
  // The sums are 32 bits wide, so x = 65535 with width 1 gives 65536 instead of wrapping to 0. A
  // rectangle ending exactly at the edge is inside.
  if (std::uint32_t{rect.x} + rect.width > framebuffer.width() ||
      std::uint32_t{rect.y} + rect.height > framebuffer.height()) {
    return invalid_data(std::string("RFB ") + encoding + " rectangle lies outside the framebuffer");
  }
  return {};
}

Result<UpdateSummary> apply_framebuffer_update(ByteStream& stream, Framebuffer& framebuffer, DecoderState& state,
                                               const PixelFormat& format) {
  // Checked before any byte is read, since advancing past the maximum would wrap the generation to
  // 0.
  if (framebuffer.generation() == std::numeric_limits<std::uint64_t>::max()) {
    return invalid_data("RFB framebuffer generation exhausted");
  }
  auto head = wire::read_array<3>(stream);
  if (!head) {
    return std::unexpected(head.error());
  }
  UpdateSummary summary;
  // The first of the three bytes is padding and is skipped.
  const std::uint16_t announced = wire::load_u16(&(*head)[1]);
  if (announced > kMaxRectanglesPerUpdate && announced != kRectangleCountUntilLastRect) {
    return invalid_data("RFB update has too many rectangles");
  }
  const unsigned bytes_per_pixel = format.bytes_per_pixel();
  // The decoders rely on this range: Hextile, for one, sizes its fixed buffers for at most 4 bytes
  // per pixel.
  if (bytes_per_pixel < 1 || bytes_per_pixel > 4) {
    return invalid_data("invalid RFB pixel format");
  }
  const std::uint64_t rows_before = framebuffer.rows_written();
  for (std::uint16_t i = 0; i < announced; ++i) {
    auto rect = read_rectangle_header(stream);
    if (!rect) {
      return std::unexpected(rect.error());
    }
    // Counts each header read, including pseudo-rectangles and LastRect itself.
    ++summary.rectangles;
    auto next = decode_rectangle(stream, framebuffer, state, format, *rect, summary);
    if (!next) {
      return std::unexpected(next.error());
    }
    if (*next == Next::last_rectangle) {
      break;
    }
  }
  // Reached only when all rectangles were applied, and it advances even if none of them painted a
  // pixel.
  framebuffer.advance_generation();
  summary.rows_painted = framebuffer.rows_written() - rows_before;
  return summary;
}

Result<UpdateSummary> apply_framebuffer_update(ByteStream& stream, Framebuffer& framebuffer,
                                               const PixelFormat& format) {
  // The zlib streams start fresh here and are dropped on return, so this overload cannot continue
  // a connection's earlier streams.
  DecoderState state;
  return apply_framebuffer_update(stream, framebuffer, state, format);
}

}  // namespace remote::rfb
