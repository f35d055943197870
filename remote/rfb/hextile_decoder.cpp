// Hextile: the rectangle as 16 × 16 tiles, left to right, top to bottom. A tile is raw pixels,
// or a background fill with subrectangles in one foreground colour or each in its own; the
// background and foreground carry over from tile to tile. A subrectangle reaching outside its
// tile is malformed.
#include <array>
#include <cstring>

#include "remote/rfb/rectangle.hpp"

namespace remote::rfb {

namespace {

constexpr std::uint32_t kTileSide = 16;
// These are bits of a tile's mask byte and can be combined: 2 + 8 = 10 means a new background
// followed by subrectangles in the current foreground.
constexpr std::uint8_t kRawTile = 1;
constexpr std::uint8_t kBackgroundSpecified = 2;
constexpr std::uint8_t kForegroundSpecified = 4;
constexpr std::uint8_t kAnySubrects = 8;
constexpr std::uint8_t kSubrectsColoured = 16;

// Opaque black applies until the server specifies a colour, keeping alpha at 255 on painted
// pixels.
struct Colours {
  Rgba background{0, 0, 0, 255};
  Rgba foreground{0, 0, 0, 255};
};

// Reads only as many bytes as a pixel has; the rest of the array stays zero.
Result<Rgba> read_colour(ByteStream& stream, const PixelFormat& format) {
  std::array<std::uint8_t, 4> bytes{};
  if (auto read = stream.read_exact(std::span(bytes).first(format.bytes_per_pixel())); !read) {
    return std::unexpected(read.error());
  }
  return decode_pixel(format, bytes.data());
}

Result<void> decode_raw_tile(ByteStream& stream, Framebuffer& framebuffer, const PixelFormat& format,
                             std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
  std::array<std::uint8_t, kTileSide * kTileSide * 4> pixels;
  // Rows are packed without padding, so an edge tile 8 pixels wide at 4 bytes per pixel has
  // 32-byte rows and not 64.
  const std::size_t row_bytes = std::size_t{width} * format.bytes_per_pixel();
  // The whole tile is read before any row is painted, so a short read leaves this tile untouched.
  if (auto read = stream.read_exact(std::span(pixels).first(row_bytes * height)); !read) {
    return read;
  }
  for (std::uint32_t j = 0; j < height; ++j) {
    decode_pixels(format, pixels.data() + j * row_bytes, width,
                  framebuffer.writable_row(static_cast<std::uint16_t>(y + j)) + std::size_t{x} * 4);
  }
  return {};
}

// Paints over the background that the caller has already filled. The count byte may be zero, in
// which case nothing is painted.
Result<void> decode_subrects(ByteStream& stream, Framebuffer& framebuffer, const PixelFormat& format,
                             std::uint8_t mask, const Rgba& foreground, std::uint32_t x, std::uint32_t y,
                             std::uint32_t width, std::uint32_t height) {
  auto count = wire::read_u8(stream);
  if (!count) {
    return std::unexpected(count.error());
  }
  const bool coloured = (mask & kSubrectsColoured) != 0;
  // A record is an optional colour followed by a position byte and a size byte: 6 bytes with a
  // 4-byte colour, 2 without.
  const std::size_t record = (coloured ? format.bytes_per_pixel() : 0) + 2;
  // Room for the largest case, 255 records of 6 bytes, so the records can be fetched in a single
  // read.
  std::array<std::uint8_t, 255 * 6> records;
  if (auto read = stream.read_exact(std::span(records).first(record * *count)); !read) {
    return read;
  }
  for (std::size_t i = 0; i < *count; ++i) {
    const std::uint8_t* at = records.data() + i * record;
    const Rgba colour = coloured ? decode_pixel(format, at) : foreground;
    const std::uint8_t position = at[record - 2], size = at[record - 1];
    // The high half of each byte is horizontal, the low half vertical, and sizes are stored less
    // one: position 0x35 with size 0x21 is a 3 × 2 block at (3, 5).
    const std::uint32_t sx = position >> 4, sy = position & 15u;
    const std::uint32_t sw = (size >> 4) + 1u, sh = (size & 15u) + 1u;
    // Compared with the tile's real size, which may be under 16 at the right and bottom edges: in
    // a tile 4 wide, sx = 3 with sw = 3 reaches 6 and fails. Earlier subrectangles are already
    // painted by then.
    if (sx + sw > width || sy + sh > height) {
      return invalid_data("RFB Hextile subrectangle lies outside its tile");
    }
    for (std::uint32_t j = 0; j < sh; ++j) {
      fill_span(framebuffer, x + sx, y + sy + j, sw, colour);
    }
  }
  return {};
}

}  // namespace

// The decoder state goes unused because nothing carries over between Hextile rectangles; the
// colours live only for this call.
Result<void> decode_hextile(ByteStream& stream, Framebuffer& framebuffer, const PixelFormat& format,
                            const RectangleHeader& rect, DecoderState&) {
  // The tile code writes rows without bounds checks of its own, so the rectangle must be known to
  // fit before the first tile.
  if (auto inside = require_inside(framebuffer, rect, "Hextile"); !inside) {
    return inside;
  }
  // Declared outside both loops so that the colours also survive the step to the next row of
  // tiles.
  Colours colours;
  for (std::uint32_t ty = 0; ty < rect.height; ty += kTileSide) {
    for (std::uint32_t tx = 0; tx < rect.width; tx += kTileSide) {
      const std::uint32_t x = rect.x + tx, y = rect.y + ty;
      // A rectangle 40 wide gives tiles of 16, 16 and 8. The subtraction cannot wrap, as the loop
      // keeps tx below the width.
      const std::uint32_t width = std::min(kTileSide, rect.width - tx);
      const std::uint32_t height = std::min(kTileSide, rect.height - ty);
      auto mask = wire::read_u8(stream);
      if (!mask) {
        return std::unexpected(mask.error());
      }
      // The raw bit overrides the others: no colours are read, and the current ones stay for later
      // tiles.
      if ((*mask & kRawTile) != 0) {
        if (auto decoded = decode_raw_tile(stream, framebuffer, format, x, y, width, height); !decoded) {
          return decoded;
        }
        continue;
      }
      if ((*mask & kBackgroundSpecified) != 0) {
        auto colour = read_colour(stream, format);
        if (!colour) {
          return std::unexpected(colour.error());
        }
        colours.background = *colour;
      }
      // Fills the tile even when the mask sets no bits, using the background carried over. It must
      // precede the subrectangles, which are drawn on top.
      for (std::uint32_t j = 0; j < height; ++j) {
        fill_span(framebuffer, x, y + j, width, colours.background);
      }
      // The reads must keep the stream's order: background, foreground, then the subrectangle
      // count.
      if ((*mask & kForegroundSpecified) != 0) {
        auto colour = read_colour(stream, format);
        if (!colour) {
          return std::unexpected(colour.error());
        }
        colours.foreground = *colour;
      }
      // Without this bit the coloured bit has no effect, since only decode_subrects looks at it.
      if ((*mask & kAnySubrects) != 0) {
        if (auto painted = decode_subrects(stream, framebuffer, format, *mask, colours.foreground, x, y, width, height);
            !painted) {
          return painted;
        }
      }
    }
  }
  return {};
}

}  // namespace remote::rfb
