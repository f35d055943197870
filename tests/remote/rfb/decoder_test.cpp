// FramebufferUpdate decoding: every limit at and past its value, clipping and saturation,
// CopyRect overlap in every direction against a reference copy, and immutable snapshots.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <limits>
#include <optional>

#include "remote/rfb/framebuffer_update.hpp"
#include "remote/rfb/socket_stream.hpp"
#include "remote/rfb/wire.hpp"
#include "tests/remote/rfb/scripted_peer.hpp"

namespace remote::rfb {
namespace {

using rfb_test::Bytes;
using rfb_test::Wire;

// Every update sent through apply_bytes is followed by this byte. Reading it back as the next byte
// shows that the decoder consumed the update exactly, neither stopping short nor reading into what
// follows.
constexpr std::uint8_t kSentinel = 0xEE;
// Alpha 0 sets a pixel that was never painted apart from painted black, whose alpha is 255.
// CopyRect also writes this value for source pixels outside the framebuffer.
constexpr Rgba kClear{0, 0, 0, 0};

// Starts at the padding byte, because apply_framebuffer_update expects the message type to have
// been consumed already. The chained calls return a reference to the temporary Wire, so std::move
// lets the result be moved out rather than copied.
Wire update(std::uint16_t rectangles) {
  return std::move(Wire().u8(0).u16(rectangles));
}

// Applies one update (the bytes after the type byte) to a framebuffer over a socketpair.
class Decoding {
 public:
  // The read limit is set while pair_ still owns the client end, since the next step moves that
  // descriptor into the stream. The bytes go out from a background writer because a large body
  // does not fit in the socket buffer: writing it before decoding would block forever. With
  // Then::close the stream ends after the last byte.
  explicit Decoding(const Bytes& server_bytes,
                    rfb_test::BackgroundWriter::Then then = rfb_test::BackgroundWriter::Then::keep_open)
      : pair_(rfb_test::make_socket_pair()) {
    rfb_test::limit_blocking_reads(pair_.client.get());
    stream_.emplace(std::move(pair_.client));
    writer_.emplace(pair_.server.get(), server_bytes, then);
  }
  // A decoder that rejects an update stops reading and can leave the writer blocked on a full
  // socket. Shutting the socket down makes that write fail, so destroying the writer does not
  // hang. This must happen while pair_ still owns the server descriptor the writer was given.
  ~Decoding() {
    ::shutdown(pair_.server.get(), SHUT_RDWR);
    writer_.reset();
  }

  Result<UpdateSummary> apply(Framebuffer& framebuffer, const PixelFormat& format = kClientPixelFormat) {
    return apply_framebuffer_update(*stream_, framebuffer, format);
  }
  // Reads from the same stream right after apply, so it yields the first byte the decoder left
  // behind. A failed read becomes nullopt, which equals no expected byte.
  std::optional<std::uint8_t> next_byte() {
    auto byte = wire::read_u8(*stream_);
    return byte ? std::optional(*byte) : std::nullopt;
  }

 private:
  // Declared first and so destroyed last: the writer uses the server descriptor that this member
  // owns.
  rfb_test::SocketPair pair_;
  std::optional<SocketStream> stream_;
  std::optional<rfb_test::BackgroundWriter> writer_;
};

// Each call uses a new socket pair while the framebuffer belongs to the caller, so successive
// calls act as successive updates to one desktop. After a rejected update, next receives the first
// byte the decoder had not read, which shows how far it got.
Result<UpdateSummary> apply_bytes(Framebuffer& framebuffer, const Bytes& bytes,
                                  std::optional<std::uint8_t>* next = nullptr) {
  Wire all = Wire().raw(bytes).u8(kSentinel);
  Decoding decoding(all);
  auto result = decoding.apply(framebuffer);
  if (next) {
    *next = decoding.next_byte();
  }
  return result;
}

// Paints pixel (x, y) of a w × h block with a colour made from its position, through Raw.
Wire paint_pattern(Wire wire, std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h) {
  // Adds one rectangle to a message whose count the caller has already written. The + 1 keeps red
  // and green above zero, so pixel (0, 0) becomes {1, 1, 0x80}. In blocks this small every
  // position has its own colour, and a misplaced pixel shows up in a comparison.
  wire.rect(x, y, w, h, 0);
  for (std::uint16_t j = 0; j < h; ++j) {
    for (std::uint16_t i = 0; i < w; ++i) {
      wire.pixel(static_cast<std::uint8_t>(x + i + 1), static_cast<std::uint8_t>(y + j + 1), 0x80);
    }
  }
  return wire;
}

// Row by row from the top, the same order in which reference_copy indexes its vector.
std::vector<Rgba> all_pixels(const Framebuffer& framebuffer) {
  std::vector<Rgba> pixels;
  for (std::uint32_t y = 0; y < framebuffer.height(); ++y) {
    for (std::uint32_t x = 0; x < framebuffer.width(); ++x) {
      pixels.push_back(framebuffer.pixel(x, y));
    }
  }
  return pixels;
}

Error invalid(std::string message) {
  return {ErrorKind::invalid_data, std::move(message)};
}

// An update without rectangles is still a completed update: the generation goes from 0 to 1 while
// all 4 × 3 = 12 pixels stay clear.
TEST(FramebufferUpdate, ZeroRectanglesAdvanceTheGenerationOnly) {
  Framebuffer framebuffer(4, 3);
  std::optional<std::uint8_t> next;
  auto summary = apply_bytes(framebuffer, update(0), &next);
  ASSERT_TRUE(summary.has_value()) << summary.error().message;
  EXPECT_EQ(summary->rectangles, 0);
  EXPECT_EQ(framebuffer.generation(), 1u);
  EXPECT_EQ(all_pixels(framebuffer), std::vector<Rgba>(12, kClear));
  EXPECT_EQ(next, kSentinel);
}

TEST(FramebufferUpdate, WirePixelIsStoredAsRgbWithOpaqueAlpha) {
  Framebuffer framebuffer(2, 1);
  // In the client's format the bytes arrive as blue, green, red and one unused byte, so 11 22 33
  // becomes red 0x33, green 0x22, blue 0x11. The fourth byte is 0 on the wire, yet the stored
  // alpha must be 0xff.
  auto summary = apply_bytes(framebuffer, update(1).rect(1, 0, 1, 1, 0).raw(rfb_test::hex("11 22 33 00")));
  ASSERT_TRUE(summary.has_value()) << summary.error().message;
  EXPECT_EQ(framebuffer.pixel(1, 0), (Rgba{0x33, 0x22, 0x11, 0xff}));
  EXPECT_EQ(framebuffer.pixel(0, 0), kClear) << "never painted, still transparent";
}

TEST(FramebufferUpdate, RectangleCountLimit) {
  // The last accepted count and the first refused one. The rectangles are 0 × 0, so only their
  // number can cause the failure, not their size or position.
  for (std::uint16_t count : {std::uint16_t{4096}, std::uint16_t{4097}}) {
    SCOPED_TRACE(count);
    Framebuffer framebuffer(4, 4);
    Wire body = update(count);
    for (int i = 0; i < count; ++i) {
      body.rect(0, 0, 0, 0, 0);  // empty Raw rectangles: a header each
    }
    std::optional<std::uint8_t> next;
    auto summary = apply_bytes(framebuffer, body, &next);
    if (count == 4096) {
      ASSERT_TRUE(summary.has_value()) << summary.error().message;
      EXPECT_EQ(summary->rectangles, 4096);
      EXPECT_EQ(summary->raw, 4096);
      EXPECT_EQ(next, kSentinel);
    } else {
      ASSERT_FALSE(summary.has_value());
      EXPECT_EQ(summary.error(), invalid("RFB update has too many rectangles"));
      EXPECT_EQ(next, 0) << "no rectangle header was read";
      EXPECT_EQ(framebuffer.generation(), 0u);
    }
  }
}

TEST(FramebufferUpdate, UnknownEncodingFailsWithItsSignedNumber) {
  Framebuffer framebuffer(4, 4);
  // The encoding is a signed 32-bit field. Read as unsigned, -1000 would be reported as
  // 4294966296. No pixel data follows the header, since the decoder cannot know how long the body
  // of an unknown encoding is.
  auto summary = apply_bytes(framebuffer, update(1).rect(0, 0, 1, 1, -1000));
  ASSERT_FALSE(summary.has_value());
  EXPECT_EQ(summary.error(), invalid("unsupported RFB encoding -1000"));
  EXPECT_EQ(framebuffer.generation(), 0u);
}

TEST(FramebufferUpdate, PixelFormatOutsideOneToFourBytesIsRejected) {
  // 0 bits make a pixel of no bytes, and 33 bits round up to five. The update holds no rectangles,
  // so the format must be checked up front and not when the first pixel is decoded.
  for (std::uint8_t bits : {std::uint8_t{0}, std::uint8_t{33}}) {
    SCOPED_TRACE(int{bits});
    PixelFormat format = kClientPixelFormat;
    format.bits_per_pixel = bits;
    Framebuffer framebuffer(2, 2);
    Decoding decoding(update(0));
    auto summary = decoding.apply(framebuffer, format);
    ASSERT_FALSE(summary.has_value());
    EXPECT_EQ(summary.error(), invalid("invalid RFB pixel format"));
  }
}

TEST(FramebufferUpdate, GenerationStopsAtTheLargestValue) {
  const auto last = std::numeric_limits<std::uint64_t>::max();
  // The third argument sets the starting generation. From max - 1 one update reaches max; the next
  // would wrap to 0 and make a newer picture look older, so it must fail and leave the value
  // alone.
  Framebuffer almost(2, 2, last - 1);
  ASSERT_TRUE(apply_bytes(almost, update(0)).has_value());
  EXPECT_EQ(almost.generation(), last);
  auto summary = apply_bytes(almost, update(0));
  ASSERT_FALSE(summary.has_value());
  EXPECT_EQ(summary.error(), invalid("RFB framebuffer generation exhausted"));
  EXPECT_EQ(almost.generation(), last);
}

TEST(FramebufferUpdate, EndOfStreamMidRectangleKeepsTheGeneration) {
  Framebuffer framebuffer(4, 4);
  // The 2 × 2 rectangle needs 16 bytes but only one pixel, 4 bytes, is sent before the stream
  // closes. Decoding is used directly because apply_bytes would add the sentinel and keep the
  // socket open.
  Decoding decoding(update(1).rect(0, 0, 2, 2, 0).pixel(1, 1, 1), rfb_test::BackgroundWriter::Then::close);
  auto summary = decoding.apply(framebuffer);
  ASSERT_FALSE(summary.has_value());
  EXPECT_EQ(summary.error(), (Error{ErrorKind::unexpected_end, "failed to fill whole buffer"}));
  EXPECT_EQ(framebuffer.generation(), 0u);
}

TEST(RawRectangle, SizeLimitAtAndPastSixtyFourMebibytes) {
  Framebuffer framebuffer(2, 2);
  {
    // 4096 × 4096 × 4 bytes is exactly 64 MiB: accepted, read in full, corner painted.
    Wire body = update(1).rect(0, 0, 4096, 4096, 0);
    // The framebuffer is only 2 × 2, so the limit concerns the size announced on the wire, not the
    // visible part. The sentinel check below proves that all 67,108,864 bytes were consumed,
    // including those that paint nothing.
    body.repeat(std::size_t{4096} * 4096 * 4, 0x40);
    std::optional<std::uint8_t> next;
    auto summary = apply_bytes(framebuffer, body, &next);
    ASSERT_TRUE(summary.has_value()) << summary.error().message;
    EXPECT_EQ(framebuffer.pixel(1, 1), (Rgba{0x40, 0x40, 0x40, 0xff}));
    EXPECT_EQ(next, kSentinel);
  }
  {
    std::optional<std::uint8_t> next;
    // One more row makes 4096 × 4097 × 4 = 67,125,248 bytes, 16,384 past the limit. The single
    // byte 0x51 stands where pixel data would begin.
    auto summary = apply_bytes(framebuffer, update(1).rect(0, 0, 4096, 4097, 0).u8(0x51), &next);
    ASSERT_FALSE(summary.has_value());
    EXPECT_EQ(summary.error(), invalid("RFB raw rectangle is too large"));
    EXPECT_EQ(next, 0x51) << "rejected before any pixel byte was read";
  }
}

TEST(RawRectangle, HalfOutsidePaintsTheInsideAndConsumesEverything) {
  Framebuffer framebuffer(6, 4);
  // 4 × 2 at (4, 3): columns 4-5 of row 3 are inside; the next rectangle must still parse.
  Wire body = update(2);
  body.rect(4, 3, 4, 2, 0);
  // Reds 10 to 13 belong to row 3, where 10 and 11 land in columns 4 and 5 while 12 and 13 fall
  // past the right edge. Reds 14 to 17 belong to row 4, below the framebuffer, and must be read
  // and dropped.
  for (int i = 0; i < 8; ++i) {
    body.pixel(static_cast<std::uint8_t>(10 + i), 0, 0);
  }
  body.rect(0, 0, 1, 1, 0).pixel(9, 9, 9);
  std::optional<std::uint8_t> next;
  auto summary = apply_bytes(framebuffer, body, &next);
  ASSERT_TRUE(summary.has_value()) << summary.error().message;
  EXPECT_EQ(framebuffer.pixel(4, 3), (Rgba{10, 0, 0, 255}));
  EXPECT_EQ(framebuffer.pixel(5, 3), (Rgba{11, 0, 0, 255}));
  EXPECT_EQ(framebuffer.pixel(0, 0), (Rgba{9, 9, 9, 255}));
  EXPECT_EQ(framebuffer.pixel(0, 3), kClear) << "nothing wrapped to the next row";
  EXPECT_EQ(next, kSentinel);
}

TEST(RawRectangle, CoordinatesSaturateInsteadOfWrapping) {
  // The widest framebuffer 16-bit coordinates allow. Of the ten pixels starting at 65530, five
  // fit, up to column 65534 with red 104. The seventh would be column 65536, which wraps to 0 in
  // 16 bits, so the leading columns are checked for stray paint.
  Framebuffer framebuffer(65535, 1);
  Wire body = update(1).rect(65530, 0, 10, 1, 0);
  for (int i = 0; i < 10; ++i) {
    body.pixel(static_cast<std::uint8_t>(100 + i), 1, 1);
  }
  std::optional<std::uint8_t> next;
  ASSERT_TRUE(apply_bytes(framebuffer, body, &next).has_value());
  EXPECT_EQ(framebuffer.pixel(65530, 0), (Rgba{100, 1, 1, 255}));
  EXPECT_EQ(framebuffer.pixel(65534, 0), (Rgba{104, 1, 1, 255}));
  for (std::uint32_t x = 0; x < 10; ++x) {
    EXPECT_EQ(framebuffer.pixel(x, 0), kClear) << "column " << x;
  }
  EXPECT_EQ(next, kSentinel);
}

// The reference CopyRect: the whole source block copied aside first, then written.
void reference_copy(std::vector<Rgba>& pixels, int width, int height, int sx, int sy, int x, int y, int w,
                    int h) {
  // Only the upper bounds are tested, so coordinates must not be negative. Outside the framebuffer
  // the result is kClear, as the decoder is expected to behave.
  auto at = [&](int px, int py) { return px < width && py < height ? pixels[py * width + px] : kClear; };
  std::vector<Rgba> block;
  for (int j = 0; j < h; ++j) {
    for (int i = 0; i < w; ++i) {
      block.push_back(at(sx + i, sy + j));
    }
  }
  for (int j = 0; j < h; ++j) {
    for (int i = 0; i < w; ++i) {
      // Clips the destination only. Clear pixels taken from outside the source are written like
      // any others and erase what was there.
      if (x + i < width && y + j < height) {
        pixels[(y + j) * width + x + i] = block[j * w + i];
      }
    }
  }
}

TEST(CopyRect, OverlappingMovesInEveryDirectionMatchACopyAside) {
  struct Move {
    int sx, sy, x, y, w, h;
  };
  // In the first move, a plain left-to-right copy would overwrite column 3 before reading it and
  // smear column 2's colour, red 3, across the row. The opposite direction has the same trouble
  // when copied right to left, and the vertical moves have it with rows, so the decoder has to
  // choose its order by direction or buffer the source.
  const Move moves[] = {
      {2, 2, 3, 2, 4, 3},  // one pixel right onto itself
      {3, 2, 2, 2, 4, 3},  // left
      {2, 2, 2, 3, 4, 3},  // down
      {2, 3, 2, 2, 4, 3},  // up
      {2, 2, 3, 3, 4, 3},  // down right
      {3, 3, 2, 2, 4, 3},  // up left
      {3, 2, 2, 3, 4, 3},  // down left
      {2, 3, 3, 2, 4, 3},  // up right
      {1, 1, 1, 1, 5, 5},  // onto itself exactly
      {6, 4, 0, 0, 4, 4},  // source partly outside: the outside part reads as clear
      {0, 0, 6, 5, 4, 4},  // destination partly outside
      {9, 9, 1, 1, 2, 2},  // source wholly outside
  };
  for (const Move& m : moves) {
    SCOPED_TRACE(testing::Message() << "from (" << m.sx << "," << m.sy << ") to (" << m.x << "," << m.y
                                    << ")");
    Framebuffer framebuffer(8, 7);
    ASSERT_TRUE(apply_bytes(framebuffer, paint_pattern(update(1), 0, 0, 8, 7)).has_value());
    // Taken before the move is sent, so the reference works on the same starting picture as the
    // decoder.
    std::vector<Rgba> expected = all_pixels(framebuffer);
    reference_copy(expected, 8, 7, m.sx, m.sy, m.x, m.y, m.w, m.h);
    Wire body = update(1).rect(static_cast<std::uint16_t>(m.x), static_cast<std::uint16_t>(m.y),
                               static_cast<std::uint16_t>(m.w), static_cast<std::uint16_t>(m.h), 1);
    // The rectangle header carries the destination; the source position follows as the body of
    // encoding 1.
    body.u16(static_cast<std::uint32_t>(m.sx)).u16(static_cast<std::uint32_t>(m.sy));
    std::optional<std::uint8_t> next;
    auto summary = apply_bytes(framebuffer, body, &next);
    ASSERT_TRUE(summary.has_value()) << summary.error().message;
    EXPECT_EQ(summary->copy_rect, 1);
    EXPECT_EQ(all_pixels(framebuffer), expected);
    EXPECT_EQ(next, kSentinel);
  }
}

TEST(CopyRect, SourceOutsidePaintsClearPixels) {
  Framebuffer framebuffer(4, 2);
  ASSERT_TRUE(apply_bytes(framebuffer, paint_pattern(update(1), 0, 0, 4, 2)).has_value());
  // The source is columns 3 and 4 of a framebuffer 4 wide. Column 3 exists, so (0, 0) receives its
  // colour {4, 1, 0x80}. Column 4 does not, so column 1 of the destination is cleared although the
  // pattern had painted it.
  auto summary = apply_bytes(framebuffer, Wire(update(1)).rect(0, 0, 2, 2, 1).u16(3).u16(0));
  ASSERT_TRUE(summary.has_value()) << summary.error().message;
  EXPECT_EQ(framebuffer.pixel(0, 0), (Rgba{4, 1, 0x80, 255}));
  EXPECT_EQ(framebuffer.pixel(1, 0), kClear);
  EXPECT_EQ(framebuffer.pixel(1, 1), kClear);
}

TEST(CopyRect, AreaLimitIsCheckedAfterTheSourceIsRead) {
  Framebuffer framebuffer(4, 4);
  // 4096 × 4096 is 16,777,216 pixels and passes; 4097 × 4096 is 4,096 more and fails. The limit
  // applies to the announced area, even though only 4 × 4 of it could ever be painted.
  for (auto [w, h, ok] : {std::tuple{4096, 4096, true}, std::tuple{4097, 4096, false}}) {
    SCOPED_TRACE(w);
    std::optional<std::uint8_t> next;
    auto summary =
        apply_bytes(framebuffer,
                    Wire(update(1))
                        .rect(0, 0, static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), 1)
                        .u16(0)
                        .u16(0),
                    &next);
    EXPECT_EQ(summary.has_value(), ok);
    if (!ok) {
      EXPECT_EQ(summary.error(), invalid("RFB copy rectangle is too large"));
    }
    EXPECT_EQ(next, kSentinel) << "the source position is read either way";
  }
}

// Writes the part before the subrectangles. For a body that is meant to decode, the caller must
// then append exactly count of them with subrect.
Wire rre(Wire wire, std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h, std::uint32_t count,
         std::uint8_t background) {
  wire.rect(x, y, w, h, 2).u32(count).pixel(background, background, background);
  return wire;
}

// The position is relative to the enclosing rectangle. Only red is set, so a subrectangle's pixel
// cannot be mistaken for the grey background that rre writes.
Wire& subrect(Wire& wire, std::uint8_t shade, std::uint16_t x, std::uint16_t y, std::uint16_t w,
              std::uint16_t h) {
  return wire.pixel(shade, 0, 0).u16(x).u16(y).u16(w).u16(h);
}

TEST(Rre, BackgroundThenSubrectanglesInOrderUnclippedByTheRectangle) {
  Framebuffer framebuffer(8, 6);
  Wire body = rre(update(2), 1, 1, 3, 2, 0, 50);  // background only
  body = rre(body, 4, 1, 2, 2, 3, 60);
  subrect(body, 70, 0, 0, 2, 1);  // top row of the rectangle
  subrect(body, 80, 1, 0, 1, 1);  // later paints over earlier
  // Relative (1, 1) inside the rectangle at (4, 1) is absolute (5, 2), so this covers columns 5 to
  // 7 and rows 2 to 4. Pixel (7, 4) is its far corner, and (5, 5) lies just below it.
  subrect(body, 90, 1, 1, 3, 3);  // reaches beyond the rectangle's right and bottom
  std::optional<std::uint8_t> next;
  auto summary = apply_bytes(framebuffer, body, &next);
  ASSERT_TRUE(summary.has_value()) << summary.error().message;
  EXPECT_EQ(summary->rre, 2);
  EXPECT_EQ(framebuffer.pixel(1, 1), (Rgba{50, 50, 50, 255}));
  EXPECT_EQ(framebuffer.pixel(3, 2), (Rgba{50, 50, 50, 255}));
  EXPECT_EQ(framebuffer.pixel(0, 0), kClear);
  EXPECT_EQ(framebuffer.pixel(4, 1), (Rgba{70, 0, 0, 255}));
  EXPECT_EQ(framebuffer.pixel(5, 1), (Rgba{80, 0, 0, 255}));
  EXPECT_EQ(framebuffer.pixel(4, 2), (Rgba{60, 60, 60, 255}));
  EXPECT_EQ(framebuffer.pixel(7, 4), (Rgba{90, 0, 0, 255})) << "beyond the enclosing rectangle";
  EXPECT_EQ(framebuffer.pixel(5, 5), kClear);
  EXPECT_EQ(next, kSentinel);
}

TEST(Rre, LimitsFailBeforeAnythingIsPainted) {
  struct Case {
    const char* name;
    Wire body;
    std::string message;
  };
  // Each subrectangle is within the limit by itself, so only a running total can refuse this body.
  // The total has to be known before painting starts, because the background must not appear
  // either.
  Wire sum = rre(update(1), 0, 0, 2, 2, 2, 200);
  subrect(sum, 1, 0, 0, 4096, 4096);
  subrect(sum, 1, 0, 0, 1, 1);  // 16,777,217 pixels in total
  Wire one_big = rre(update(1), 0, 0, 2, 2, 1, 200);
  subrect(one_big, 1, 0, 0, 4097, 4096);
  Case cases[] = {
      {"too many subrectangles", rre(update(1), 0, 0, 2, 2, 1'000'001, 200),
       "RFB RRE update has too many subrectangles"},
      {"background too large", rre(update(1), 0, 0, 4097, 4096, 0, 200),
       "RRE background rectangle exceeds the pixel work limit"},
      {"one subrectangle too large", one_big, "RRE subrectangle exceeds the pixel work limit"},
      {"sum one past the limit", sum, "RRE subrectangles exceed the pixel work limit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Framebuffer framebuffer(4, 4);
    // A painted starting picture makes any stray write visible, including the grey 200 background.
    // It also brings the generation to 1, the value each failed update must leave in place.
    ASSERT_TRUE(apply_bytes(framebuffer, paint_pattern(update(1), 0, 0, 4, 4)).has_value());
    const auto before = all_pixels(framebuffer);
    auto summary = apply_bytes(framebuffer, c.body);
    ASSERT_FALSE(summary.has_value());
    EXPECT_EQ(summary.error(), invalid(c.message));
    EXPECT_EQ(all_pixels(framebuffer), before) << "the rectangle changed nothing";
    EXPECT_EQ(framebuffer.generation(), 1u);
  }
}

TEST(Rre, SumAtTheLimitIsAccepted) {
  Framebuffer framebuffer(4, 4);
  // 4096 × 4095 + 4096 × 1 is exactly 16,777,216. The 1 × 1 background would push the total past
  // the limit if it were counted, so the sum covers subrectangles only.
  Wire body = rre(update(1), 0, 0, 1, 1, 2, 200);
  subrect(body, 7, 0, 0, 4096, 4095);
  subrect(body, 9, 2, 2, 4096, 1);  // 16,777,216 pixels in total
  auto summary = apply_bytes(framebuffer, body);
  ASSERT_TRUE(summary.has_value()) << summary.error().message;
  EXPECT_EQ(framebuffer.pixel(3, 3), (Rgba{7, 0, 0, 255}));
  EXPECT_EQ(framebuffer.pixel(3, 2), (Rgba{9, 0, 0, 255}));
}

TEST(Rre, SubrectangleOriginSaturates) {
  Framebuffer framebuffer(65535, 2);
  // The background covers columns 65530 and 65531 of row 0 while the subrectangle is aimed at row
  // 1, so anything painted in row 1 could only come from the subrectangle.
  Wire body = rre(update(1), 65530, 0, 2, 1, 1, 10);
  subrect(body, 20, 65535, 1, 10, 1);  // origin 65530 + 65535 stops at 65535: outside
  std::optional<std::uint8_t> next;
  ASSERT_TRUE(apply_bytes(framebuffer, body, &next).has_value());
  EXPECT_EQ(framebuffer.pixel(65530, 0), (Rgba{10, 10, 10, 255}));
  for (std::uint32_t x = 0; x < 16; ++x) {
    EXPECT_EQ(framebuffer.pixel(x, 1), kClear) << "column " << x;
  }
  EXPECT_EQ(next, kSentinel);
}

// A subrectangle that paints nothing must cost nothing but its read: neither the 0-wide ones
// that once walked every row of the framebuffer, nor ones wholly outside it.
TEST(Rre, SubrectanglesThatPaintNothingCostNoWork) {
  // Narrow but tall, so that work done per row stands out: walking 4096 rows for each of the
  // 10,000 subrectangles that are 0 wide would come to about 41 million rows.
  Framebuffer framebuffer(2, 4096);
  const std::uint32_t empty_count = 20'000;
  Wire body = rre(update(1), 0, 0, 1, 1, empty_count + 2, 10);
  for (std::uint32_t i = 0; i < empty_count; ++i) {
    // Alternates 0 × 65535 with 65535 × 0, so both ways of being empty are covered. Their area is
    // 0, which keeps them clear of the pixel work limit.
    subrect(body, 1, 0, 0, i % 2 == 0 ? 0 : 65535, i % 2 == 0 ? 65535 : 0);
  }
  subrect(body, 2, 65535, 0, 1, 4096);  // starts beyond the right edge
  subrect(body, 3, 1, 10, 1, 3);        // the one that paints: 3 rows
  std::optional<std::uint8_t> next;
  auto summary = apply_bytes(framebuffer, body, &next);
  ASSERT_TRUE(summary.has_value()) << summary.error().message;
  // Counting rows instead of measuring time gives the same answer on any machine.
  EXPECT_EQ(summary->rows_painted, 1u + 3u) << "the background row and the three painted rows";
  EXPECT_EQ(framebuffer.pixel(0, 0), (Rgba{10, 10, 10, 255}));
  EXPECT_EQ(framebuffer.pixel(1, 12), (Rgba{3, 0, 0, 255}));
  EXPECT_EQ(framebuffer.pixel(1, 13), kClear);
  EXPECT_EQ(next, kSentinel);
}

TEST(Snapshot, NeverChangesAfterLaterUpdates) {
  Framebuffer framebuffer(3, 2);
  ASSERT_TRUE(apply_bytes(framebuffer, paint_pattern(update(1), 0, 0, 3, 2)).has_value());
  const FramebufferSnapshot first = framebuffer.snapshot();
  // A real copy of the bytes is needed: the snapshot only refers to its buffer, so comparing it
  // with itself later would not reveal a change.
  const std::vector<std::uint8_t> first_bytes(first.bytes().begin(), first.bytes().end());
  EXPECT_EQ(first.generation, 1u);

  // One rectangle each of Raw, CopyRect and RRE, so that all three painting paths run while the
  // first snapshot is held.
  Wire changes = update(3);
  changes.rect(0, 0, 1, 1, 0).pixel(200, 200, 200);
  changes.rect(1, 0, 2, 2, 1).u16(0).u16(0);
  changes = rre(changes, 0, 1, 3, 1, 0, 99);
  ASSERT_TRUE(apply_bytes(framebuffer, changes).has_value());

  EXPECT_EQ(std::vector<std::uint8_t>(first.bytes().begin(), first.bytes().end()), first_bytes);
  const FramebufferSnapshot second = framebuffer.snapshot();
  EXPECT_EQ(second.generation, 2u);
  EXPECT_NE(second.pixels.get(), first.pixels.get());
  EXPECT_EQ(second.pixel(0, 0), (Rgba{200, 200, 200, 255}));
  EXPECT_EQ(first.pixel(0, 0), (Rgba{1, 1, 0x80, 255}));
}

// The session keeps its last snapshot in the frame slot, so the buffer is shared at the start
// of nearly every update: one that paints nothing must neither copy it nor count as a change.
TEST(Snapshot, UpdatesThatPaintNothingCopyNothing) {
  struct Case {
    const char* name;
    Wire body;
  };
  // The second case has a Raw pixel at column 5 of a framebuffer 2 wide, a Raw rectangle 0 wide,
  // and a CopyRect to row 9. Their bodies are still sent and must be consumed.
  const Case cases[] = {
      {"no rectangles", update(0)},
      {"rectangles outside or empty",
       std::move(update(3).rect(5, 0, 1, 1, 0).pixel(1, 2, 3).rect(0, 0, 0, 9, 0).rect(0, 9, 2, 1, 1).u16(0).u16(0))},
      {"RRE of zero area", rre(update(1), 0, 0, 0, 2, 0, 7)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Framebuffer framebuffer(2, 2);
    // Holding this snapshot keeps the buffer shared, so preparing it for writing would force a
    // copy and change the address compared below.
    const FramebufferSnapshot published = framebuffer.snapshot();
    auto summary = apply_bytes(framebuffer, c.body);
    ASSERT_TRUE(summary.has_value()) << summary.error().message;
    EXPECT_FALSE(summary->changed());
    EXPECT_EQ(framebuffer.generation(), 1u) << "the generation still advances";
    EXPECT_EQ(framebuffer.snapshot().pixels.get(), published.pixels.get()) << "no copy was made";
  }
  // The counterpart to the cases above: with the buffer shared in the same way, a single painted
  // pixel must cause a copy. Otherwise the address checks would also pass if copies were never
  // made.
  Framebuffer framebuffer(2, 2);
  const FramebufferSnapshot published = framebuffer.snapshot();
  auto summary = apply_bytes(framebuffer, paint_pattern(update(1), 0, 0, 1, 1));
  ASSERT_TRUE(summary.has_value());
  EXPECT_TRUE(summary->changed());
  EXPECT_NE(framebuffer.snapshot().pixels.get(), published.pixels.get()) << "a painted update copies";
}

// Steady updates alternate between two buffers: the one published before the last is reused
// once nobody but the framebuffer holds it, instead of a fresh full-frame allocation.
TEST(Snapshot, ABufferTheUiReleasedTakesTheNextCopy) {
  Framebuffer framebuffer(3, 2);
  std::optional<FramebufferSnapshot> slot = framebuffer.snapshot();  // generation 0 published
  // Keeps the allocation of the first buffer reserved, so a fresh allocation cannot land on its
  // address and pass for a reuse.
  const std::weak_ptr<const std::uint8_t[]> first = slot->pixels;

  ASSERT_TRUE(apply_bytes(framebuffer, paint_pattern(update(1), 0, 0, 3, 2)).has_value());
  slot = framebuffer.snapshot();  // the slot lets go of the first buffer
  ASSERT_NE(slot->pixels.get(), first.lock().get());
  const std::vector<std::uint8_t> second_bytes(slot->bytes().begin(), slot->bytes().end());

  // The released buffer still holds the picture from before the first update, so it has to be
  // brought up to date before this pixel is painted. Comparing the whole picture below catches any
  // stale pixel.
  Wire one_pixel = update(1);
  one_pixel.rect(2, 1, 1, 1, 0).pixel(1, 2, 3);
  ASSERT_TRUE(apply_bytes(framebuffer, one_pixel).has_value());
  const FramebufferSnapshot third = framebuffer.snapshot();
  EXPECT_EQ(third.pixels.get(), first.lock().get()) << "the released buffer was reused";
  EXPECT_EQ(std::vector<std::uint8_t>(slot->bytes().begin(), slot->bytes().end()), second_bytes)
      << "the published snapshot never changes";
  std::vector<std::uint8_t> expected = second_bytes;
  // Pixel (2, 1) in rows of 3 starts at byte (1 × 3 + 2) × 4 = 20, the last four bytes of the
  // 24-byte picture.
  std::copy_n(Rgba{1, 2, 3, 255}.begin(), 4, expected.begin() + (1 * 3 + 2) * 4);
  EXPECT_EQ(std::vector<std::uint8_t>(third.bytes().begin(), third.bytes().end()), expected)
      << "the reused buffer holds the previous picture plus the update";

  // Now slot holds the second buffer and third holds the current one. Painting needs a copy, and
  // neither of these may be its target.
  Wire another = update(1);
  another.rect(0, 0, 1, 1, 0).pixel(4, 5, 6);
  ASSERT_TRUE(apply_bytes(framebuffer, another).has_value());
  EXPECT_NE(framebuffer.snapshot().pixels.get(), slot->pixels.get())
      << "a buffer the UI still holds is never written";
  EXPECT_EQ(std::vector<std::uint8_t>(slot->bytes().begin(), slot->bytes().end()), second_bytes);
}

TEST(Snapshot, BufferIsCopiedOnlyWhileShared) {
  Framebuffer framebuffer(2, 2);
  // The snapshot dies at the end of this statement, so the framebuffer is again the sole owner.
  // The pointer is kept only to compare addresses and is not read through.
  const std::uint8_t* original = framebuffer.snapshot().pixels.get();  // snapshot dropped at once
  ASSERT_TRUE(apply_bytes(framebuffer, update(0)).has_value());
  EXPECT_EQ(framebuffer.snapshot().pixels.get(), original) << "no snapshot held: written in place";
}

}  // namespace
}  // namespace remote::rfb
