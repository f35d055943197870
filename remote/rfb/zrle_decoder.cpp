// ZRLE: a 32-bit length, then that much data of the connection's one zlib stream, holding the
// rectangle as 64 × 64 tiles left to right, top to bottom. Each tile is raw, solid, packed
// palette indices, or run-length coded (plain or through a palette). Runs and indices are
// checked against the tile, so no tile writes outside itself or reads a colour it never sent.
#include <array>
#include <cstring>

#include "remote/rfb/compact_pixel.hpp"
#include "remote/rfb/rectangle.hpp"

namespace remote::rfb {

namespace {

constexpr std::uint32_t kTileSide = 64;
constexpr std::uint8_t kRaw = 0;
constexpr std::uint8_t kSolid = 1;
// Kinds 2 to 16 are packed palettes, and the kind is itself the number of colours.
constexpr std::uint8_t kLargestPackedPalette = 16;
constexpr std::uint8_t kPlainRle = 128;
constexpr std::uint8_t kPaletteRleBase = 128;  // 130..255: palette RLE with (value - 128) colours

// One tile's place in the framebuffer. x and y are absolute, with the rectangle's own offset
// already added, and nothing here clips, so the tile must lie inside the framebuffer.
struct Tile {
  Framebuffer& framebuffer;
  std::uint32_t x, y, width, height;

  std::uint8_t* row(std::uint32_t j) const {
    return framebuffer.writable_row(static_cast<std::uint16_t>(y + j)) + std::size_t{x} * 4;
  }
  std::uint32_t pixels() const { return width * height; }
  // Paints `count` pixels from position `at` (row-major in the tile) in one colour.
  void fill_run(std::uint32_t at, std::uint32_t count, const Rgba& colour) const {
    // Splits the run at row ends: in a tile 64 wide, 10 pixels from position 60 become 4 at the
    // end of row 0 and 6 at the start of row 1. The caller must keep at + count within pixels().
    while (count > 0) {
      const std::uint32_t j = at / width, i = at % width;
      const std::uint32_t here = std::min(count, width - i);
      fill_span(framebuffer, x + i, y + j, here, colour);
      at += here;
      count -= here;
    }
  }
};

// Reads the pieces that tiles are made of from the inflated stream. It holds only references, so
// the ZlibReader and the CompactPixel must outlive it.
class TileReader {
 public:
  TileReader(ZlibReader& zlib, const CompactPixel& pixel) : zlib_(zlib), pixel_(pixel) {}

  Result<Rgba> colour() {
    std::array<std::uint8_t, 4> bytes{};
    if (auto read = zlib_.read(std::span(bytes).first(pixel_.size())); !read) {
      return std::unexpected(read.error());
    }
    return pixel_.decode(bytes.data());
  }
  // `count` must not exceed 128, the room in both arrays. The largest the callers ask for is 127,
  // from tile kind 255. Entries of `into` from `count` on are left as they were, so indices have
  // to be checked before use.
  Result<void> palette(unsigned count, std::array<Rgba, 128>& into) {
    std::array<std::uint8_t, 128 * 4> bytes;
    if (auto read = zlib_.read(std::span(bytes).first(count * pixel_.size())); !read) {
      return read;
    }
    for (unsigned i = 0; i < count; ++i) {
      into[i] = pixel_.decode(bytes.data() + i * pixel_.size());
    }
    return {};
  }
  // 1 plus the sum of bytes up to and including the first that is not 255; longer than
  // `left` is malformed.
  Result<std::uint32_t> run_length(std::uint32_t left) {
    // The bytes 255, 255, 10 give 1 + 255 + 255 + 10 = 521. A single 0 gives the shortest run, 1,
    // and a run of exactly 256 needs 255 followed by 0.
    std::uint32_t length = 1;
    for (;;) {
      auto byte = zlib_.u8();
      if (!byte) {
        return std::unexpected(byte.error());
      }
      length += *byte;
      // Checked after every byte, so an endless row of 255s stops as soon as it passes `left`,
      // which is at most 4,096, and length cannot overflow.
      if (length > left) {
        return invalid_data("RFB ZRLE run is longer than its tile");
      }
      if (*byte != 255) {
        return length;
      }
    }
  }
  ZlibReader& zlib() { return zlib_; }
  const CompactPixel& pixel() const { return pixel_; }

 private:
  ZlibReader& zlib_;
  const CompactPixel& pixel_;
};

Result<void> decode_raw_tile(TileReader& reader, const Tile& tile) {
  // Holds one row at the widest: 64 pixels of up to four bytes.
  std::array<std::uint8_t, kTileSide * 4> row;
  const std::size_t row_bytes = std::size_t{tile.width} * reader.pixel().size();
  for (std::uint32_t j = 0; j < tile.height; ++j) {
    if (auto read = reader.zlib().read(std::span(row).first(row_bytes)); !read) {
      return read;
    }
    reader.pixel().decode_row(row.data(), tile.width, tile.row(j));
  }
  return {};
}

Result<void> decode_packed_tile(TileReader& reader, const Tile& tile, unsigned colours) {
  std::array<Rgba, 128> palette;
  if (auto read = reader.palette(colours, palette); !read) {
    return read;
  }
  // One bit per index for 2 colours, two bits for 3 or 4, four bits for 5 to 16.
  const unsigned bits = colours == 2 ? 1 : colours <= 4 ? 2 : 4;
  // Each row is padded to a whole byte: 13 pixels of 2 bits are 26 bits and take 4 bytes. The
  // widest row, 64 pixels of 4 bits, exactly fills the 32 bytes of `packed`.
  const std::size_t row_bytes = (std::size_t{tile.width} * bits + 7) / 8;
  std::array<std::uint8_t, kTileSide / 2> packed;
  for (std::uint32_t j = 0; j < tile.height; ++j) {
    if (auto read = reader.zlib().read(std::span(packed).first(row_bytes)); !read) {
      return read;
    }
    std::uint8_t* out = tile.row(j);
    for (std::uint32_t i = 0; i < tile.width; ++i) {
      const std::uint32_t bit = i * bits;
      // The leftmost pixel sits in the highest bits. With 2-bit indices pixel 5 starts at bit 10,
      // so byte 1 is shifted right by 8 - 2 - 2 = 4 and masked with 3. Widths of 1, 2 and 4 divide
      // 8, so an index does not straddle two bytes.
      const unsigned index = (packed[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
      // The bits can spell more values than there are colours: with 5 colours, 4 bits still reach
      // 15. Such an index would paint a palette entry that was not filled.
      if (index >= colours) {
        return invalid_data("RFB ZRLE palette index is out of range");
      }
      std::memcpy(out + 4 * i, palette[index].data(), 4);
    }
  }
  return {};
}

Result<void> decode_plain_rle_tile(TileReader& reader, const Tile& tile) {
  const std::uint32_t total = tile.pixels();
  for (std::uint32_t at = 0; at < total;) {
    auto colour = reader.colour();
    if (!colour) {
      return std::unexpected(colour.error());
    }
    // The limit total - at keeps the run inside the tile, as fill_run requires. A run is at least
    // 1 long, so each successful pass moves on and the loop ends.
    auto length = reader.run_length(total - at);
    if (!length) {
      return std::unexpected(length.error());
    }
    tile.fill_run(at, *length, *colour);
    at += *length;
  }
  return {};
}

Result<void> decode_palette_rle_tile(TileReader& reader, const Tile& tile, unsigned colours) {
  std::array<Rgba, 128> palette;
  if (auto read = reader.palette(colours, palette); !read) {
    return read;
  }
  const std::uint32_t total = tile.pixels();
  for (std::uint32_t at = 0; at < total;) {
    auto byte = reader.zlib().u8();
    if (!byte) {
      return std::unexpected(byte.error());
    }
    // The low seven bits are the palette index, and the top bit tells whether length bytes follow:
    // 0x05 is one pixel of colour 5, while 0x85 is a run of that colour. A single pixel needs no
    // length check, because at < total.
    const unsigned index = *byte & 0x7fu;
    if (index >= colours) {
      return invalid_data("RFB ZRLE palette index is out of range");
    }
    std::uint32_t length = 1;
    if ((*byte & 0x80) != 0) {
      auto run = reader.run_length(total - at);
      if (!run) {
        return std::unexpected(run.error());
      }
      length = *run;
    }
    tile.fill_run(at, length, palette[index]);
    at += length;
  }
  return {};
}

Result<void> decode_tile(TileReader& reader, const Tile& tile) {
  auto kind = reader.zlib().u8();
  if (!kind) {
    return std::unexpected(kind.error());
  }
  if (*kind == kRaw) {
    return decode_raw_tile(reader, tile);
  }
  if (*kind == kSolid) {
    auto colour = reader.colour();
    if (!colour) {
      return std::unexpected(colour.error());
    }
    tile.fill_run(0, tile.pixels(), *colour);
    return {};
  }
  if (*kind <= kLargestPackedPalette) {
    return decode_packed_tile(reader, tile, *kind);
  }
  if (*kind == kPlainRle) {
    return decode_plain_rle_tile(reader, tile);
  }
  // Kinds 130 to 255 carry 2 to 127 colours. Kind 129 and kinds 17 to 127 match no branch and end
  // in the error below.
  if (*kind > kPaletteRleBase + 1) {
    return decode_palette_rle_tile(reader, tile, *kind - kPaletteRleBase);
  }
  return invalid_data("unsupported RFB ZRLE tile type " + std::to_string(*kind));
}

}  // namespace

Result<void> decode_zrle(ByteStream& stream, Framebuffer& framebuffer, const PixelFormat& format,
                         const RectangleHeader& rect, DecoderState& state) {
  // Has to come before the first tile, because Tile writes without clipping.
  if (auto inside = require_inside(framebuffer, rect, "ZRLE"); !inside) {
    return inside;
  }
  auto length = wire::read_u32(stream);
  if (!length) {
    return std::unexpected(length.error());
  }
  const CompactPixel pixel = CompactPixel::zrle(format);
  // The zlib stream belongs to the DecoderState rather than to this call, so the dictionary
  // carries over to the next ZRLE rectangle.
  ZlibReader& zlib = state.zrle_stream;
  zlib.begin_block(stream, *length);
  TileReader reader(zlib, pixel);
  for (std::uint32_t y = 0; y < rect.height; y += kTileSide) {
    for (std::uint32_t x = 0; x < rect.width; x += kTileSide) {
      // Tiles in the last column and row are cut to what remains: a rectangle 150 pixels wide has
      // tiles 64, 64 and 22 wide.
      const Tile tile{framebuffer, rect.x + x, rect.y + y, std::min(kTileSide, rect.width - x),
                      std::min(kTileSide, rect.height - y)};
      // Tiles painted before a failure stay in the framebuffer, and the block may be left partly
      // read.
      if (auto decoded = decode_tile(reader, tile); !decoded) {
        return decoded;
      }
    }
  }
  // Also reached for a rectangle of zero width or height, which has no tiles but still has a
  // length, so its compressed bytes are consumed.
  return zlib.end_block();
}

}  // namespace remote::rfb
