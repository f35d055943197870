// CopyRect: a block of the framebuffer moves to the rectangle. The result is as if the whole
// source block were copied aside first (source pixels outside the framebuffer read as zero),
// then written out; rows are walked in the direction that never reads a row already written,
// and memmove handles overlap within a row, so no copy of the block is needed.
#include <cstring>

#include "remote/rfb/rectangle.hpp"

namespace remote::rfb {

Result<void> decode_copy_rect(ByteStream& stream, Framebuffer& framebuffer, const RectangleHeader& rect) {
  auto source = wire::read_array<4>(stream);
  if (!source) {
    return std::unexpected(source.error());
  }
  const std::uint32_t source_x = wire::load_u16(&(*source)[0]);
  const std::uint32_t source_y = wire::load_u16(&(*source)[2]);
  if (area(rect.width, rect.height) > kMaxPixelWork) {
    return invalid_data("RFB copy rectangle is too large");
  }

  const std::uint32_t width = framebuffer.width();
  const std::uint32_t height = framebuffer.height();
  const std::uint32_t columns = visible_length(rect.x, rect.width, width);
  const std::uint32_t rows = visible_length(rect.y, rect.height, height);
  if (columns == 0 || rows == 0) {
    return {};
  }
  const std::uint32_t source_columns = visible_length(source_x, columns, width);

  auto copy_row = [&](std::uint32_t j) {
    std::uint8_t* destination = framebuffer.writable_row(static_cast<std::uint16_t>(rect.y + j)) + rect.x * 4;
    const std::uint32_t from_row = source_y + j;
    std::uint32_t copied = 0;
    if (from_row < height && source_columns > 0) {
      const std::uint8_t* from = framebuffer.row(static_cast<std::uint16_t>(from_row)) + source_x * 4;
      std::memmove(destination, from, std::size_t{source_columns} * 4);
      copied = source_columns;
    }
    std::memset(destination + std::size_t{copied} * 4, 0, std::size_t{columns - copied} * 4);
  };

  if (rect.y > source_y) {
    for (std::uint32_t j = rows; j-- > 0;) {
      copy_row(j);
    }
  } else {
    for (std::uint32_t j = 0; j < rows; ++j) {
      copy_row(j);
    }
  }
  return {};
}

}  // namespace remote::rfb
