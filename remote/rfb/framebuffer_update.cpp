#include "remote/rfb/framebuffer_update.hpp"

#include <limits>

#include "remote/rfb/rectangle.hpp"

namespace remote::rfb {

namespace {

Result<RectangleHeader> read_rectangle_header(ByteStream& stream) {
  auto bytes = wire::read_array<12>(stream);
  if (!bytes) {
    return std::unexpected(bytes.error());
  }
  const auto& b = *bytes;
  return RectangleHeader{wire::load_u16(&b[0]), wire::load_u16(&b[2]), wire::load_u16(&b[4]),
                         wire::load_u16(&b[6]), static_cast<std::int32_t>(wire::load_u32(&b[8]))};
}

Result<void> decode_rectangle(ByteStream& stream, Framebuffer& framebuffer, const PixelFormat& format,
                              const RectangleHeader& rect, UpdateSummary& summary) {
  switch (rect.encoding) {
    case kEncodingRaw:
      ++summary.raw;
      return decode_raw(stream, framebuffer, format, rect);
    case kEncodingCopyRect:
      ++summary.copy_rect;
      return decode_copy_rect(stream, framebuffer, rect);
    case kEncodingRre:
      ++summary.rre;
      return decode_rre(stream, framebuffer, format, rect);
    default:
      return invalid_data("unsupported RFB encoding " + std::to_string(rect.encoding));
  }
}

}  // namespace

Result<UpdateSummary> apply_framebuffer_update(ByteStream& stream, Framebuffer& framebuffer,
                                               const PixelFormat& format) {
  if (framebuffer.generation() == std::numeric_limits<std::uint64_t>::max()) {
    return invalid_data("RFB framebuffer generation exhausted");
  }
  auto head = wire::read_array<3>(stream);
  if (!head) {
    return std::unexpected(head.error());
  }
  UpdateSummary summary;
  summary.rectangles = wire::load_u16(&(*head)[1]);
  if (summary.rectangles > kMaxRectanglesPerUpdate) {
    return invalid_data("RFB update has too many rectangles");
  }
  const unsigned bytes_per_pixel = format.bytes_per_pixel();
  if (bytes_per_pixel < 1 || bytes_per_pixel > 4) {
    return invalid_data("invalid RFB pixel format");
  }
  const std::uint64_t rows_before = framebuffer.rows_written();
  for (std::uint16_t i = 0; i < summary.rectangles; ++i) {
    auto rect = read_rectangle_header(stream);
    if (!rect) {
      return std::unexpected(rect.error());
    }
    if (auto decoded = decode_rectangle(stream, framebuffer, format, *rect, summary); !decoded) {
      return std::unexpected(decoded.error());
    }
  }
  framebuffer.advance_generation();
  summary.rows_painted = framebuffer.rows_written() - rows_before;
  return summary;
}

}  // namespace remote::rfb
