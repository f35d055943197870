/*
 * Reads the bodies of cursor and desktop-size pseudo-rectangles from the stream. Both cursor
 * readers share one path: the header is checked and the image allocated, the colour data and bit
 * masks are read in wire order, then RGBA pixels are built. The desktop-size reader takes part of
 * its answer from the header's own fields. A read error is passed to the caller and no partial
 * result is returned.
 */
#include "remote/rfb/pseudo_rectangles.hpp"

#include <array>

#include "remote/rfb/rectangle.hpp"

namespace remote::rfb {

namespace {

std::size_t mask_bytes(const RectangleHeader& rect) {
  // Each row is padded to whole bytes: 17 × 10 pixels take 3 × 10 = 30 bytes, not 22.
  return (std::size_t{rect.width} + 7) / 8 * rect.height;
}

bool bit_set(const std::vector<std::uint8_t>& bits, const RectangleHeader& rect, std::size_t x, std::size_t y) {
  const std::size_t row = (std::size_t{rect.width} + 7) / 8;
  // The leftmost pixel is the top bit of its byte: x = 10 reads byte 1 of the row, shifted right
  // by 5.
  return (bits[y * row + x / 8] >> (7 - x % 8)) & 1u;
}

Result<CursorImage> empty_or_checked(const RectangleHeader& rect) {
  // Checked before anything is allocated, which caps the RGBA buffer at 512 × 512 × 4 bytes, or 1
  // MiB.
  if (rect.width > kMaxCursorSide || rect.height > kMaxCursorSide) {
    return invalid_data("RFB cursor image exceeds 512 × 512");
  }
  CursorImage image;
  // Returning early for an empty image also keeps width - 1 and height - 1 below from going
  // negative.
  if (area(rect.width, rect.height) == 0) {
    return image;
  }
  image.width = rect.width;
  image.height = rect.height;
  // A hotspot outside the image is pulled to its edge.
  image.hotspot_x = std::min<std::uint16_t>(rect.x, rect.width - 1);
  image.hotspot_y = std::min<std::uint16_t>(rect.y, rect.height - 1);
  image.rgba.resize(area(rect.width, rect.height) * 4);
  return image;
}

Result<std::vector<std::uint8_t>> read_bytes(ByteStream& stream, std::size_t count) {
  // Allocates the full count up front, so callers must bound it first; here the cursor side limit
  // does.
  std::vector<std::uint8_t> bytes(count);
  if (auto read = stream.read_exact(bytes); !read) {
    return std::unexpected(read.error());
  }
  return bytes;
}

}  // namespace

std::string describe_resize_status(std::uint16_t status) {
  // A status outside the enum matches no case and falls through to the numeric message.
  switch (static_cast<ResizeStatus>(status)) {
    case ResizeStatus::ok:
      return "Resized";
    case ResizeStatus::prohibited:
      return "Resize refused: the server does not allow it";
    case ResizeStatus::out_of_resources:
      return "Resize refused: the server is out of resources";
    case ResizeStatus::invalid_layout:
      return "Resize refused: the server rejected the screen layout";
  }
  return "Resize refused (status " + std::to_string(status) + ")";
}

Result<CursorImage> read_cursor(ByteStream& stream, const PixelFormat& format, const RectangleHeader& rect) {
  auto image = empty_or_checked(rect);
  // A hidden cursor has no body, so nothing is read and the stream stays at the next rectangle.
  if (!image || image->hidden()) {
    return image;
  }
  const std::size_t pixels = area(rect.width, rect.height);
  auto colours = read_bytes(stream, pixels * format.bytes_per_pixel());
  if (!colours) {
    return std::unexpected(colours.error());
  }
  auto mask = read_bytes(stream, mask_bytes(rect));
  if (!mask) {
    return std::unexpected(mask.error());
  }
  // Must run before the mask loop: it writes alpha 255 for each pixel, which the loop then
  // replaces with the mask's value.
  decode_pixels(format, colours->data(), pixels, image->rgba.data());
  for (std::size_t y = 0; y < rect.height; ++y) {
    for (std::size_t x = 0; x < rect.width; ++x) {
      image->rgba[(y * rect.width + x) * 4 + 3] = bit_set(*mask, rect, x, y) ? 255 : 0;
    }
  }
  return image;
}

Result<CursorImage> read_x_cursor(ByteStream& stream, const RectangleHeader& rect) {
  auto image = empty_or_checked(rect);
  if (!image || image->hidden()) {
    return image;
  }
  auto colours = wire::read_array<6>(stream);  // foreground then background, red green blue
  if (!colours) {
    return std::unexpected(colours.error());
  }
  auto bitmap = read_bytes(stream, mask_bytes(rect));
  if (!bitmap) {
    return std::unexpected(bitmap.error());
  }
  auto mask = read_bytes(stream, mask_bytes(rect));
  if (!mask) {
    return std::unexpected(mask.error());
  }
  for (std::size_t y = 0; y < rect.height; ++y) {
    for (std::size_t x = 0; x < rect.width; ++x) {
      // A set bitmap bit picks the foreground at offset 0, a clear one the background at offset 3.
      // The colours are already 8-bit RGB, so no pixel format is needed.
      const std::uint8_t* colour = colours->data() + (bit_set(*bitmap, rect, x, y) ? 0 : 3);
      std::uint8_t* out = image->rgba.data() + (y * rect.width + x) * 4;
      out[0] = colour[0], out[1] = colour[1], out[2] = colour[2];
      out[3] = bit_set(*mask, rect, x, y) ? 255 : 0;
    }
  }
  return image;
}

Result<DesktopSizeChange> read_extended_desktop_size(ByteStream& stream, const RectangleHeader& rect) {
  auto head = wire::read_array<4>(stream);  // number of screens, 3 padding
  if (!head) {
    return std::unexpected(head.error());
  }
  // The header's x and y are not a position here: x says who caused the change and y is the
  // status, so a refused request still arrives as a change, with resizes() false.
  DesktopSizeChange change{rect.width, rect.height, true, static_cast<ResizeOrigin>(rect.x), rect.y, {}};
  // The count is a single byte, so at most 255 records of 16 bytes follow.
  for (unsigned i = 0; i < (*head)[0]; ++i) {
    auto bytes = wire::read_array<16>(stream);
    if (!bytes) {
      return std::unexpected(bytes.error());
    }
    const std::uint8_t* b = bytes->data();
    change.screens.push_back({wire::load_u32(b), wire::load_u16(b + 4), wire::load_u16(b + 6),
                              wire::load_u16(b + 8), wire::load_u16(b + 10), wire::load_u32(b + 12)});
  }
  return change;
}

}  // namespace remote::rfb
