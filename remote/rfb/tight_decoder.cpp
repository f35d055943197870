// Tight: one control byte (reset bits for the four zlib streams, then the kind), then a solid
// fill, a JPEG picture, or pixel data through one of three filters (copy, palette, gradient)
// that is zlib-compressed on the chosen stream once it is 12 bytes or more. Pixel data is
// inflated one row at a time, so memory stays at a row however large the rectangle is.
#include <algorithm>
#include <array>
#include <cstring>

#include "remote/rfb/compact_pixel.hpp"
#include "remote/rfb/rectangle.hpp"

namespace remote::rfb {

namespace {

// The kind is the upper half of the control byte. Values 8 and 9 stand alone, while 0 to 7 are
// basic kinds whose lower two bits choose the zlib stream, so 6 means stream 2 with a filter byte.
constexpr std::uint8_t kKindFill = 8;
constexpr std::uint8_t kKindJpeg = 9;
constexpr std::uint8_t kKindBasicWithFilter = 4;  // bit 2 of a basic kind: a filter byte follows
constexpr std::uint8_t kFilterCopy = 0;
constexpr std::uint8_t kFilterPalette = 1;
constexpr std::uint8_t kFilterGradient = 2;
// Measured on the filtered bytes, before compression: a two-colour 8 by 8 rectangle is 8 bytes and
// travels raw, while four 24-bit pixels are 12 and are compressed.
constexpr std::size_t kMinimumToCompress = 12;

// One to three bytes, seven bits each (eight in the third), least significant first.
Result<std::uint32_t> read_compact_length(ByteStream& stream) {
  std::uint32_t length = 0;
  for (unsigned i = 0; i < 3; ++i) {
    auto byte = wire::read_u8(stream);
    if (!byte) {
      return std::unexpected(byte.error());
    }
    // The third byte has no continuation bit, so all eight bits count and the largest length is 22
    // bits, 4194303. For two bytes, 0x90 0x4E gives 16 + 78 * 128 = 10000.
    if (i == 2) {
      return length | std::uint32_t{*byte} << 14;
    }
    length |= std::uint32_t{*byte & 0x7fu} << (7 * i);
    if ((*byte & 0x80) == 0) {
      break;
    }
  }
  return length;
}

// Hands out the rectangle's filtered data row by row: straight from the stream when it was too
// short to compress, otherwise inflated from the chosen zlib stream.
class TightData {
 public:
  TightData(ByteStream& stream, ZlibReader& zlib) : stream_(stream), zlib_(zlib) {}

  // Must come before next and be given the sum of the row sizes next will be asked for, because
  // that total alone tells whether a compact length follows. A total of 0 counts as short, so no
  // length is read.
  Result<void> begin(std::size_t total_bytes) {
    compressed_ = total_bytes >= kMinimumToCompress;
    if (!compressed_) {
      return stream_.read_exact(std::span(short_data_).first(total_bytes));
    }
    auto length = read_compact_length(stream_);
    if (!length) {
      return std::unexpected(length.error());
    }
    zlib_.begin_block(stream_, *length);
    return {};
  }
  Result<void> next(std::span<std::uint8_t> row) {
    if (compressed_) {
      return zlib_.read(row);
    }
    // The rows must add up to no more than the total given to begin, which keeps used_ within the
    // array.
    std::memcpy(row.data(), short_data_.data() + used_, row.size());
    used_ += row.size();
    return {};
  }
  Result<void> end() { return compressed_ ? zlib_.end_block() : Result<void>{}; }

 private:
  ByteStream& stream_;
  ZlibReader& zlib_;
  bool compressed_ = false;
  std::array<std::uint8_t, kMinimumToCompress> short_data_{};
  std::size_t used_ = 0;
};

// The row is counted from the rectangle's top and the result points at its left edge, four bytes a
// pixel. The narrowing cast relies on decode_tight having checked the rectangle against the
// framebuffer.
std::uint8_t* rectangle_row(Framebuffer& framebuffer, const RectangleHeader& rect, std::uint32_t j) {
  return framebuffer.writable_row(static_cast<std::uint16_t>(rect.y + j)) + std::size_t{rect.x} * 4;
}

Result<void> decode_fill(ByteStream& stream, Framebuffer& framebuffer, const CompactPixel& pixel,
                         const RectangleHeader& rect) {
  std::array<std::uint8_t, 4> bytes{};
  if (auto read = stream.read_exact(std::span(bytes).first(pixel.size())); !read) {
    return read;
  }
  const Rgba colour = pixel.decode(bytes.data());
  // The colour is consumed before this test, so an empty rectangle still leaves the stream at what
  // follows it.
  if (rect.width == 0) {
    return {};
  }
  for (std::uint32_t j = 0; j < rect.height; ++j) {
    fill_span(framebuffer, rect.x, rect.y + j, rect.width, colour);
  }
  return {};
}

Result<void> decode_jpeg(ByteStream& stream, Framebuffer& framebuffer, const RectangleHeader& rect,
                         DecoderState& state) {
  auto length = read_compact_length(stream);
  if (!length) {
    return std::unexpected(length.error());
  }
  // The compact length caps this buffer at just under 4 MiB. The picture is read in full even for
  // an empty rectangle, to keep the stream in step.
  state.scratch.resize(*length);
  if (auto read = stream.read_exact(state.scratch); !read) {
    return read;
  }
  if (area(rect.width, rect.height) == 0) {
    return {};
  }
  for (std::uint32_t j = 0; j < rect.height; ++j) {
    (void)rectangle_row(framebuffer, rect, j);  // makes the rows writable
  }
  // The decoder gets one pointer and a stride of a full framebuffer row, so it writes the rows
  // itself; that is why the loop above visits each of them first.
  return state.jpeg.decode(state.scratch, rect.width, rect.height, rectangle_row(framebuffer, rect, 0),
                           std::size_t{framebuffer.width()} * 4);
}

Result<void> decode_copy_filter(TightData& data, Framebuffer& framebuffer, const CompactPixel& pixel,
                                const RectangleHeader& rect, std::vector<std::uint8_t>& row) {
  row.resize(std::size_t{rect.width} * pixel.size());
  for (std::uint32_t j = 0; j < rect.height; ++j) {
    if (auto read = data.next(row); !read) {
      return read;
    }
    pixel.decode_row(row.data(), rect.width, rectangle_row(framebuffer, rect, j));
  }
  return {};
}

Result<void> decode_gradient_filter(TightData& data, Framebuffer& framebuffer, const RectangleHeader& rect,
                                    std::vector<std::uint8_t>& rows) {
  // Each component is predicted from its left, upper and upper-left neighbours (zero outside
  // the rectangle), clamped to 0..255; the data is the difference, modulo 256.
  const std::size_t row_bytes = std::size_t{rect.width} * 3;
  // Two rows are enough, as the prediction looks back one row only. Clearing them gives the first
  // row zero neighbours above it, whatever the scratch buffer held before.
  rows.assign(row_bytes * 2, 0);
  std::uint8_t* above = rows.data();
  std::uint8_t* current = rows.data() + row_bytes;
  for (std::uint32_t j = 0; j < rect.height; ++j) {
    if (auto read = data.next(std::span(current, row_bytes)); !read) {
      return read;
    }
    for (std::size_t i = 0; i < row_bytes; ++i) {
      const int left = i >= 3 ? current[i - 3] : 0;
      const int upper_left = i >= 3 ? above[i - 3] : 0;
      // With left 200, above 100 and upper left 50 the prediction is 250; a difference of 10 makes
      // 260, stored as 4. The row is rebuilt in place, so left is already a finished value, three
      // bytes back for the same component.
      const int predicted = std::clamp(left + above[i] - upper_left, 0, 255);
      current[i] = static_cast<std::uint8_t>(current[i] + predicted);
    }
    std::uint8_t* out = rectangle_row(framebuffer, rect, j);
    for (std::size_t i = 0; i < rect.width; ++i) {
      out[4 * i] = current[3 * i], out[4 * i + 1] = current[3 * i + 1], out[4 * i + 2] = current[3 * i + 2];
      out[4 * i + 3] = 255;
    }
    std::swap(above, current);
  }
  return {};
}

Result<void> decode_palette_filter(ByteStream& stream, ZlibReader& zlib, Framebuffer& framebuffer,
                                   const CompactPixel& pixel, const RectangleHeader& rect,
                                   std::vector<std::uint8_t>& row) {
  auto count_byte = wire::read_u8(stream);
  if (!count_byte) {
    return std::unexpected(count_byte.error());
  }
  // The byte holds the count less one: 0 means one colour and 255 means 256, the most the arrays
  // can hold.
  const unsigned colours = *count_byte + 1u;
  std::array<std::uint8_t, 256 * 4> wire_palette;
  if (auto read = stream.read_exact(std::span(wire_palette).first(colours * pixel.size())); !read) {
    return read;
  }
  std::array<Rgba, 256> palette;
  for (unsigned i = 0; i < colours; ++i) {
    palette[i] = pixel.decode(wire_palette.data() + i * pixel.size());
  }
  // Two colours are one bit per pixel, each row padded to a whole byte; more are one byte.
  const bool one_bit = colours <= 2;
  // A width of 10 needs (10 + 7) / 8 = 2 bytes. The total below is built from such padded rows,
  // since padding counts towards the 12-byte limit; the palette, already read, does not.
  const std::size_t row_bytes = one_bit ? (std::size_t{rect.width} + 7) / 8 : rect.width;
  TightData data(stream, zlib);
  if (auto begun = data.begin(row_bytes * rect.height); !begun) {
    return begun;
  }
  row.resize(row_bytes);
  for (std::uint32_t j = 0; j < rect.height; ++j) {
    if (auto read = data.next(row); !read) {
      return read;
    }
    std::uint8_t* out = rectangle_row(framebuffer, rect, j);
    for (std::size_t i = 0; i < rect.width; ++i) {
      // The leftmost pixel is the highest bit: pixel 9 is bit 6 of byte 1.
      const unsigned index = one_bit ? (row[i / 8] >> (7 - i % 8)) & 1u : row[i];
      // Only the first entries of palette were filled, so a larger index must not be looked up.
      // One-bit data can fail too, when the palette has a single colour and a bit is 1.
      if (index >= colours) {
        return invalid_data("RFB Tight palette index is out of range");
      }
      std::memcpy(out + 4 * i, palette[index].data(), 4);
    }
  }
  return data.end();
}

}  // namespace

Result<void> decode_tight(ByteStream& stream, Framebuffer& framebuffer, const PixelFormat& format,
                          const RectangleHeader& rect, DecoderState& state) {
  if (auto inside = require_inside(framebuffer, rect, "Tight"); !inside) {
    return inside;
  }
  auto control = wire::read_u8(stream);
  if (!control) {
    return std::unexpected(control.error());
  }
  // Resets come before the kind is examined, so they also take effect for fills and JPEG pictures.
  // A stream whose bit is clear keeps its state from earlier rectangles.
  for (unsigned i = 0; i < state.tight_streams.size(); ++i) {
    if ((*control >> i) & 1u) {
      state.tight_streams[i].reset();
    }
  }
  const std::uint8_t kind = *control >> 4;
  const CompactPixel pixel = CompactPixel::tight(format);
  if (kind == kKindFill) {
    return decode_fill(stream, framebuffer, pixel, rect);
  }
  if (kind == kKindJpeg) {
    return decode_jpeg(stream, framebuffer, rect, state);
  }
  if (kind > kKindJpeg || (kind & 8) != 0) {
    return invalid_data("unsupported RFB Tight compression type " + std::to_string(kind));
  }
  ZlibReader& zlib = state.tight_streams[kind & 3u];
  std::uint8_t filter = kFilterCopy;
  if ((kind & kKindBasicWithFilter) != 0) {
    auto read = wire::read_u8(stream);
    if (!read) {
      return std::unexpected(read.error());
    }
    filter = *read;
  }
  switch (filter) {
    case kFilterCopy: {
      TightData data(stream, zlib);
      if (auto begun = data.begin(area(rect.width, rect.height) * pixel.size()); !begun) {
        return begun;
      }
      if (auto decoded = decode_copy_filter(data, framebuffer, pixel, rect, state.scratch); !decoded) {
        return decoded;
      }
      return data.end();
    }
    case kFilterPalette:
      // No TightData yet: the size of the pixel data depends on the palette, which has to be read
      // first.
      return decode_palette_filter(stream, zlib, framebuffer, pixel, rect, state.scratch);
    case kFilterGradient: {
      // The gradient works on whole 8-bit components, three to a pixel, so other pixel formats are
      // refused before any pixel data is read.
      if (!pixel.is_rgb888()) {
        return invalid_data("RFB Tight gradient filter needs 24-bit colour");
      }
      TightData data(stream, zlib);
      if (auto begun = data.begin(area(rect.width, rect.height) * 3); !begun) {
        return begun;
      }
      if (auto decoded = decode_gradient_filter(data, framebuffer, rect, state.scratch); !decoded) {
        return decoded;
      }
      return data.end();
    }
    default:
      return invalid_data("unsupported RFB Tight filter " + std::to_string(filter));
  }
}

}  // namespace remote::rfb
