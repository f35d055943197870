// Raw: width × height wire pixels, rows top to bottom. The pixels are read in chunks of whole
// rows and painted as they arrive, so no more memory is held than a few rows, however large
// the rectangle claims to be.
#include <memory>

#include "remote/rfb/rectangle.hpp"

namespace remote::rfb {

namespace {
constexpr std::size_t kChunkBytes = 64 * 1024;
}

Result<void> decode_raw(ByteStream& stream, Framebuffer& framebuffer, const PixelFormat& format,
                        const RectangleHeader& rect) {
  const unsigned bytes_per_pixel = format.bytes_per_pixel();
  const std::uint64_t total = area(rect.width, rect.height) * bytes_per_pixel;
  if (total > kMaxRawBytes) {
    return invalid_data("RFB raw rectangle is too large");
  }
  if (total == 0) {
    return {};
  }
  const std::size_t row_bytes = std::size_t{rect.width} * bytes_per_pixel;
  const std::size_t rows_per_chunk = std::max<std::size_t>(1, kChunkBytes / row_bytes);
  const std::size_t chunk_bytes = std::min<std::size_t>(rows_per_chunk, rect.height) * row_bytes;
  const auto chunk = std::make_unique_for_overwrite<std::uint8_t[]>(chunk_bytes);
  const std::uint32_t visible_columns = visible_length(rect.x, rect.width, framebuffer.width());

  for (std::uint32_t first_row = 0; first_row < rect.height; first_row += rows_per_chunk) {
    const std::size_t rows = std::min<std::size_t>(rows_per_chunk, rect.height - first_row);
    if (auto read = stream.read_exact(std::span(chunk.get(), rows * row_bytes)); !read) {
      return read;
    }
    for (std::size_t r = 0; r < rows; ++r) {
      const std::uint16_t y = wire::saturating_add(rect.y, first_row + static_cast<std::uint32_t>(r));
      if (y >= framebuffer.height() || visible_columns == 0) {
        continue;
      }
      decode_pixels(format, chunk.get() + r * row_bytes, visible_columns,
                    framebuffer.writable_row(y) + std::size_t{rect.x} * 4);
    }
  }
  return {};
}

}  // namespace remote::rfb
