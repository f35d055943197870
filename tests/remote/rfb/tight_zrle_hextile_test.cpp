// Tight, ZRLE and Hextile decoding from hand-built byte streams: every sub-encoding, the zlib
// streams carried over between updates and reset, and each limit at its value and one past.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstdlib>

#include "remote/rfb/framebuffer_update.hpp"
#include "remote/rfb/rectangle.hpp"
#include "tests/remote/rfb/scripted_peer.hpp"
#include "tests/remote/rfb/zlib_blocks.hpp"

namespace remote::rfb {
namespace {

using rfb_test::Bytes;
using rfb_test::Deflater;
using rfb_test::Wire;

// All four components are zero, alpha included, while every painted pixel expected here has alpha
// 255. A black pixel that was painted therefore still differs from one the decoder never wrote.
constexpr Rgba kUntouched{0, 0, 0, 0};

// Tests compare the whole Error with this one, so both the kind and the exact message text must
// match; rewording a decoder message means changing the expectation too.
Error invalid(std::string text) {
  return {ErrorKind::invalid_data, std::move(text)};
}

// Tight's 1-3 byte length.
Wire& compact(Wire& wire, std::size_t n) {
  // Seven bits go in each byte, lowest first, and a set top bit announces another byte. For
  // example, 300 is 2 * 128 + 44, so it is sent as 0xAC 0x02.
  if (n < 0x80) {
    return wire.u8(n);
  }
  if (n < 0x4000) {
    return wire.u8((n & 0x7f) | 0x80).u8(n >> 7);
  }
  // The third byte has no continuation bit and carries eight bits, so the format ends at 22 bits.
  // For example, 20000 becomes 0xA0 0x9C 0x01: 32, then 28 << 7, then 1 << 14.
  return wire.u8((n & 0x7f) | 0x80).u8(((n >> 7) & 0x7f) | 0x80).u8(n >> 14);
}

// The count must equal the number of rectangles the caller appends. The chained calls return a
// reference to the temporary, so std::move lets the result take over its buffer instead of copying
// it.
Wire update(std::uint16_t rectangles) {
  return std::move(Wire().u8(0).u16(rectangles));
}

// One framebuffer and the decoders' state across several updates, fed from memory.
struct Session {
  explicit Session(std::uint16_t width = 8, std::uint16_t height = 8) : framebuffer(width, height) {}

  Result<UpdateSummary> apply(const Bytes& bytes) {
    // Each update gets a stream of its own, so only the framebuffer and the decoder state outlive
    // the call. An update must hold all its bytes; nothing unread is passed on to the next one.
    MemoryStream stream(bytes);
    auto result = apply_framebuffer_update(stream, framebuffer, decoders);
    // Recorded whether decoding succeeded or failed. After a success, zero shows that the decoder
    // consumed the rectangle exactly and would leave a real connection at the start of the next
    // message.
    left_over = stream.remaining();
    return result;
  }
  Rgba at(std::uint32_t x, std::uint32_t y) const { return framebuffer.pixel(x, y); }

  Framebuffer framebuffer;
  // Holds the zlib streams that continue from one update to the next, so a test that needs fresh
  // streams must create a new Session.
  DecoderState decoders;
  std::size_t left_over = 0;
};

Rgba rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return {r, g, b, 255};
}

// ---------------------------------------------------------------- Tight

Wire tight(Wire wire, std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h) {
  return std::move(wire.rect(x, y, w, h, kEncodingTight));
}

// The high nibble 8 of the control byte means fill: one colour follows, with no length and no zlib
// data. The rectangle covers x 1 to 2 and y 1 to 3, so the checks take two opposite corners and
// the nearest pixels to the left, right and below.
TEST(Tight, FillPaintsTheRectangleOnly) {
  Session s;
  auto done = s.apply(tight(update(1), 1, 1, 2, 3).u8(0x80).u8(10).u8(20).u8(30));
  ASSERT_TRUE(done.has_value()) << done.error().message;
  EXPECT_EQ(done->tight, 1);
  EXPECT_EQ(s.at(1, 1), rgb(10, 20, 30));
  EXPECT_EQ(s.at(2, 3), rgb(10, 20, 30));
  EXPECT_EQ(s.at(0, 1), kUntouched);
  EXPECT_EQ(s.at(3, 1), kUntouched);
  EXPECT_EQ(s.at(1, 4), kUntouched);
  EXPECT_EQ(s.left_over, 0u);
}

TEST(Tight, CopyFilterShortDataIsSentUncompressed) {
  Session s;
  // 3 pixels of 3 bytes: 9 < 12, so no length and no zlib.
  auto done = s.apply(tight(update(1), 0, 0, 3, 1).u8(0x00).raw({1, 2, 3, 4, 5, 6, 7, 8, 9}));
  ASSERT_TRUE(done.has_value()) << done.error().message;
  EXPECT_EQ(s.at(0, 0), rgb(1, 2, 3));
  EXPECT_EQ(s.at(2, 0), rgb(7, 8, 9));
  EXPECT_EQ(s.left_over, 0u);
}

// Neighbouring bytes differ by 7, wrapping at 256, so swapped components or a shifted pixel show
// up as a wrong colour. Different seeds keep the rows and rounds of one test distinguishable.
Bytes pattern_rgb(std::size_t pixels, std::uint8_t seed) {
  Bytes bytes;
  for (std::size_t i = 0; i < pixels * 3; ++i) {
    bytes.push_back(static_cast<std::uint8_t>(seed + i * 7));
  }
  return bytes;
}

TEST(Tight, CopyFilterThroughEachOfTheFourStreamsPersistsAcrossUpdates) {
  Session s;
  // One compressor stands for each of the decoder's four streams. Both sides must see the same
  // sequence of blocks, because a later block continues the compression state left by the earlier
  // ones.
  Deflater servers[4];
  for (int round = 0; round < 2; ++round) {
    for (std::uint8_t id = 0; id < 4; ++id) {
      SCOPED_TRACE(testing::Message() << "round " << round << " stream " << int{id});
      // 8 pixels make 24 bytes, past the 12-byte threshold, so the data is compressed. The round
      // changes the seed, so pixels left from round 0 can't satisfy the checks of round 1, which
      // paints the same rows.
      const Bytes plain = pattern_rgb(8, static_cast<std::uint8_t>(id * 10 + round));
      const Bytes packed = servers[id].block(plain);
      // The stream number sits in bits 4 and 5. The low four bits, which ask for stream resets,
      // stay zero; setting one would discard the state this test expects to persist.
      Wire wire = tight(update(1), 0, id, 8, 1).u8(id << 4);
      auto done = s.apply(compact(wire, packed.size()).raw(packed));
      ASSERT_TRUE(done.has_value()) << done.error().message;
      // The last pixel of the row, x = 7, comes from bytes 21 to 23, so the whole block has to be
      // decompressed correctly to reach it.
      EXPECT_EQ(s.at(7, id), rgb(plain[21], plain[22], plain[23]));
      EXPECT_EQ(s.left_over, 0u);
    }
  }
}

TEST(Tight, ResetBitStartsTheStreamAfresh) {
  const Bytes plain = pattern_rgb(8, 1);
  // The second block comes from a new server-side stream, which begins with a zlib header:
  // only a client stream reset by the control byte reads it.
  for (const bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "with the reset bit" : "without the reset bit");
    Session s;
    Deflater first, second;
    const Bytes packed = first.block(plain);
    Wire wire = tight(update(1), 0, 0, 8, 1).u8(0x10);  // stream 1
    ASSERT_TRUE(s.apply(compact(wire, packed.size()).raw(packed)).has_value());
    const Bytes restarted = second.block(plain);
    // Both values select stream 1 through the high nibble. 0x12 also sets bit 1, which resets
    // stream 1 before this rectangle's data is read; bit 0 would reset stream 0 instead.
    Wire next = tight(update(1), 0, 1, 8, 1).u8(reset ? 0x12 : 0x10);
    auto done = s.apply(compact(next, restarted.size()).raw(restarted));
    // Without the reset, the client is still in the middle of the first stream and takes the new
    // zlib header for compressed data, which has to end in an error rather than wrong pixels.
    if (!reset) {
      ASSERT_FALSE(done.has_value());
      EXPECT_EQ(done.error(), invalid("RFB zlib data is corrupt"));
      continue;
    }
    ASSERT_TRUE(done.has_value()) << done.error().message;
    EXPECT_EQ(s.at(0, 1), rgb(plain[0], plain[1], plain[2]));
  }
}

TEST(Tight, PaletteOfTwoColoursIsOneBitPerPixelWithPaddedRows) {
  // A width that isn't a multiple of 8 is what makes the row padding visible.
  Session s(10, 2);
  // 10 pixels per row: two bytes, the last six bits padding. 4 bytes in all: uncompressed.
  auto done = s.apply(tight(update(1), 0, 0, 10, 2)
                          .u8(0x40)
                          .u8(1)
                          .u8(1)  // two colours
                          .raw({255, 0, 0, 0, 0, 255})
                          .raw({0b10100000, 0b01000000, 0b00000000, 0b11000000}));
  ASSERT_TRUE(done.has_value()) << done.error().message;
  // Bits are read from the highest down, and a set bit picks the second colour. Row 0 starts with
  // 1010, giving blue, red, blue, red.
  EXPECT_EQ(s.at(0, 0), rgb(0, 0, 255));
  EXPECT_EQ(s.at(1, 0), rgb(255, 0, 0));
  EXPECT_EQ(s.at(2, 0), rgb(0, 0, 255));
  EXPECT_EQ(s.at(9, 0), rgb(0, 0, 255));
  EXPECT_EQ(s.at(8, 0), rgb(255, 0, 0));
  // This check depends on row 1 starting on a new byte: x = 8 is the top bit of the fourth byte,
  // which is set. With rows packed back to back it would be bit 18, a zero, and come out red.
  EXPECT_EQ(s.at(8, 1), rgb(0, 0, 255));
  EXPECT_EQ(s.at(0, 1), rgb(255, 0, 0));
  EXPECT_EQ(s.left_over, 0u);
}

TEST(Tight, PaletteOfManyColoursIsOneBytePerPixelCompressed) {
  Session s;
  Deflater server;
  Bytes indices;
  for (int i = 0; i < 16; ++i) {
    // Two rows of 8 need 16 index bytes, enough to pass the 12-byte threshold, so a length and
    // zlib data follow the palette. The palette size is sent less one, so the 2 below stands for
    // three colours.
    indices.push_back(static_cast<std::uint8_t>(i % 3));
  }
  const Bytes packed = server.block(indices);
  Wire wire = tight(update(1), 0, 0, 8, 2).u8(0x60).u8(1).u8(2).raw({1, 1, 1, 2, 2, 2, 3, 3, 3});  // stream 2
  auto done = s.apply(compact(wire, packed.size()).raw(packed));
  ASSERT_TRUE(done.has_value()) << done.error().message;
  EXPECT_EQ(s.at(0, 0), rgb(1, 1, 1));
  EXPECT_EQ(s.at(1, 0), rgb(2, 2, 2));
  EXPECT_EQ(s.at(2, 0), rgb(3, 3, 3));
  EXPECT_EQ(s.at(7, 1), rgb(1, 1, 1));  // index 15 % 3
}

TEST(Tight, GradientFilterPredictsFromLeftUpperAndUpperLeftClamped) {
  // Pixels (one component shown, all three equal) and what the server sends:
  //   10  40      data 10   30
  //   70 100           60    0     (100 = 70 + 40 - 10, exactly predicted)
  // and a second rectangle whose predictions clamp: 200 + 200 - 0 → 255, 0 + 0 - 100 → 0.
  Session s(4, 4);
  // Both rectangles use stream 0 of the same session, so they must share this compressor and be
  // applied in the order they are compressed.
  Deflater server;
  auto gray = [](std::initializer_list<int> values) {
    Bytes bytes;
    for (int v : values) {
      // Repeats each value for red, green and blue, so four values make the 12 bytes of a 2×2
      // rectangle, just enough for the data to be compressed.
      bytes.insert(bytes.end(), 3, static_cast<std::uint8_t>(v));
    }
    return bytes;
  };
  Bytes packed = server.block(gray({10, 30, 60, 0}));
  Wire wire = tight(update(1), 0, 0, 2, 2).u8(0x40).u8(2);
  auto done = s.apply(compact(wire, packed.size()).raw(packed));
  ASSERT_TRUE(done.has_value()) << done.error().message;
  EXPECT_EQ(s.at(0, 0), rgb(10, 10, 10));
  EXPECT_EQ(s.at(1, 0), rgb(40, 40, 40));
  EXPECT_EQ(s.at(0, 1), rgb(70, 70, 70));
  EXPECT_EQ(s.at(1, 1), rgb(100, 100, 100));

  // Row 0: 100, 200 (data 100, 100). Row 1: 200 (predicted 100: data 100), then
  // predicted clamp(200 + 200 - 100) = 255, wanted 250: data 251.
  packed = server.block(gray({100, 100, 100, 251}));
  Wire second = tight(update(1), 2, 2, 2, 2).u8(0x40).u8(2);
  done = s.apply(compact(second, packed.size()).raw(packed));
  ASSERT_TRUE(done.has_value()) << done.error().message;
  EXPECT_EQ(s.at(3, 2), rgb(200, 200, 200));
  // Neighbours outside the rectangle count as zero, even though the framebuffer has pixels there.
  // The prediction is 0 + 100 - 0 = 100, and the data adds 100.
  EXPECT_EQ(s.at(2, 3), rgb(200, 200, 200));
  // The prediction is clamped but the sum wraps: 255 + 251 = 506, whose low byte is 250. An
  // unclamped prediction of 300 would give 551, whose low byte is 39.
  EXPECT_EQ(s.at(3, 3), rgb(250, 250, 250));
}

Bytes make_jpeg(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::vector<std::uint8_t> pixels;
  for (int i = 0; i < width * height; ++i) {
    pixels.insert(pixels.end(), {r, g, b});
  }
  tjhandle handle = tjInitCompress();
  // A null pointer with size 0 makes TurboJPEG allocate the output itself, so it has to be
  // released with tjFree, after the bytes have been copied out.
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  // The pitch of 0 means rows are packed without padding. Full chroma resolution and quality 95
  // keep a flat colour close enough to the original for near().
  tjCompress2(handle, pixels.data(), width, 0, height, TJPF_RGB, &jpeg, &size, TJSAMP_444, 95, 0);
  Bytes bytes(jpeg, jpeg + size);
  tjFree(jpeg);
  tjDestroy(handle);
  return bytes;
}

// JPEG is lossy, so each component may be off by 3. Alpha is compared as well, so an untouched
// pixel with alpha 0 can't pass for a painted one.
bool near(const Rgba& a, const Rgba& b) {
  for (int i = 0; i < 4; ++i) {
    if (std::abs(a[i] - b[i]) > 3) {
      return false;
    }
  }
  return true;
}

TEST(Tight, JpegPaintsItsPicture) {
  Session s(32, 16);
  const Bytes jpeg = make_jpeg(16, 8, 200, 100, 50);
  // The high nibble 9 means JPEG, sent as a compact length and the picture itself, outside the
  // zlib streams. The picture must measure 16×8 like the rectangle, which covers x 8 to 23 and y 4
  // to 11.
  Wire wire = tight(update(1), 8, 4, 16, 8).u8(0x90);
  auto done = s.apply(compact(wire, jpeg.size()).raw(jpeg));
  ASSERT_TRUE(done.has_value()) << done.error().message;
  EXPECT_TRUE(near(s.at(8, 4), rgb(200, 100, 50)));
  EXPECT_TRUE(near(s.at(23, 11), rgb(200, 100, 50)));
  EXPECT_EQ(s.at(7, 4), kUntouched);
  EXPECT_EQ(s.at(24, 4), kUntouched);
  EXPECT_EQ(s.at(8, 12), kUntouched);
  EXPECT_EQ(s.left_over, 0u);
}

struct LimitCase {
  const char* name;
  Bytes update;
  std::optional<Error> error;  // nothing: decodes
};

void expect_limits(const LimitCase* begin, const LimitCase* end, std::uint16_t width = 8,
                   std::uint16_t height = 8) {
  for (const LimitCase* c = begin; c != end; ++c) {
    SCOPED_TRACE(c->name);
    // A new session for each case keeps a failed update from affecting the next, and also means
    // that zlib data in a case must be the first block of its stream.
    Session s(width, height);
    auto done = s.apply(c->update);
    if (c->error) {
      ASSERT_FALSE(done.has_value());
      // Unread bytes are checked only after a success, since a rejected update may stop anywhere.
      EXPECT_EQ(done.error(), *c->error);
    } else {
      ASSERT_TRUE(done.has_value()) << done.error().message;
      EXPECT_EQ(s.left_over, 0u);
    }
  }
}

TEST(Tight, LimitsAtAndOnePast) {
  const Bytes jpeg = make_jpeg(4, 4, 9, 9, 9);
  auto with_jpeg = [&](Wire wire) { return compact(wire, jpeg.size()).raw(jpeg).bytes(); };
  // One compressor per case, because each case runs in its own session. A second block from the
  // same compressor would lack the stream start that a fresh decoder needs.
  Deflater a, b, c;
  // A 4×1 rectangle needs 4 * 3 = 12 bytes. The 13- and 11-byte blocks go with a correct
  // compressed length, so only the decompressed size is wrong in those cases.
  const Bytes twelve = a.block(Bytes(12, 7));
  const Bytes thirteen = b.block(Bytes(13, 7));
  const Bytes eleven = c.block(Bytes(11, 7));
  const LimitCase cases[] = {
      {"rectangle at the right edge", tight(update(1), 7, 0, 1, 8).u8(0x80).raw({1, 2, 3}), {}},
      {"rectangle one past the right edge", tight(update(1), 8, 0, 1, 8).u8(0x80).raw({1, 2, 3}),
       invalid("RFB Tight rectangle lies outside the framebuffer")},
      {"rectangle one past the bottom edge", tight(update(1), 0, 1, 1, 8).u8(0x80).raw({1, 2, 3}),
       invalid("RFB Tight rectangle lies outside the framebuffer")},
      {"JPEG of the rectangle's size", with_jpeg(tight(update(1), 0, 0, 4, 4).u8(0x90)), {}},
      {"JPEG one pixel wider than its rectangle", with_jpeg(tight(update(1), 0, 0, 3, 4).u8(0x90)),
       invalid("RFB Tight JPEG size differs from its rectangle")},
      {"JPEG that is not one", tight(update(1), 0, 0, 4, 4).u8(0x90).u8(4).raw({1, 2, 3, 4}),
       invalid("RFB Tight JPEG data is corrupt")},
      {"kind 10 (PNG) is not Tight", tight(update(1), 0, 0, 1, 1).u8(0xA0), invalid("unsupported RFB Tight compression type 10")},
      {"filter 3", tight(update(1), 0, 0, 1, 1).u8(0x40).u8(3), invalid("unsupported RFB Tight filter 3")},
      {"palette index at the last colour", tight(update(1), 0, 0, 2, 1).u8(0x40).u8(1).u8(2).repeat(9, 1).raw({0, 2}), {}},
      {"palette index one past the last colour",
       tight(update(1), 0, 0, 2, 1).u8(0x40).u8(1).u8(2).repeat(9, 1).raw({0, 3}),
       invalid("RFB Tight palette index is out of range")},
      {"zlib output exactly the rectangle (12 bytes)", compact(tight(update(1), 0, 0, 4, 1).u8(0x00), twelve.size()).raw(twelve), {}},
      {"zlib output one byte more than the rectangle",
       compact(tight(update(1), 0, 0, 4, 1).u8(0x00), thirteen.size()).raw(thirteen),
       invalid("RFB zlib data holds more than the rectangle")},
      {"zlib output one byte short of the rectangle",
       compact(tight(update(1), 0, 0, 4, 1).u8(0x00), eleven.size()).raw(eleven),
       invalid("RFB zlib data ends before the rectangle does")},
  };
  expect_limits(std::begin(cases), std::end(cases));
}

TEST(Tight, ClaimedLengthsNeverSizeAnAllocationBeforeTheData) {
  // A 22-bit length of 4 MiB with no data behind it ends the update, nothing more.
  Session s;
  // The three bytes decode to 127 + (127 << 7) + (255 << 14) = 4194303, the largest length the
  // format can express.
  auto done = s.apply(tight(update(1), 0, 0, 8, 8).u8(0x00).raw({0xff, 0xff, 0xff}));
  ASSERT_FALSE(done.has_value());
  // Only the kind is checked: running out of input is the expected outcome, as opposed to invalid
  // data.
  EXPECT_EQ(done.error().kind, ErrorKind::unexpected_end);
}

// ---------------------------------------------------------------- ZRLE

Wire zrle(Wire wire, std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h, const Bytes& packed) {
  // ZRLE gives its compressed size as a fixed 32-bit number, unlike the compact length of Tight,
  // and sends it even for tiny tiles.
  return std::move(wire.rect(x, y, w, h, kEncodingZrle).u32(static_cast<std::uint32_t>(packed.size())).raw(packed));
}

// CPIXEL of the client format: blue, green, red.
Wire& cpixel(Wire& wire, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  // Returns the wire so calls can nest. The innermost call writes first, so nested colours read
  // from the inside out: the inner one is palette entry or pixel 0.
  return wire.u8(b).u8(g).u8(r);
}

TEST(Zrle, EveryTileKind) {
  struct Case {
    const char* name;
    std::uint16_t w, h;
    Bytes tile;
    // Positions are relative to the rectangle, which the loop below places at (1, 1).
    std::vector<std::pair<std::pair<int, int>, Rgba>> expect;
  };
  Wire raw_tile = Wire().u8(0);
  cpixel(cpixel(raw_tile, 1, 2, 3), 4, 5, 6);
  Wire solid = Wire().u8(1);
  cpixel(solid, 7, 8, 9);
  Wire two = Wire().u8(2);
  cpixel(cpixel(two, 255, 0, 0), 0, 255, 0);
  two.u8(0b01100000);  // 3 pixels: 0 1 1
  // The tile kind is the palette size, and it also sets the index width: one bit for 2 colours,
  // two bits for 3 or 4, four bits for 5 to 16.
  Wire four = Wire().u8(3);
  cpixel(cpixel(cpixel(four, 10, 0, 0), 20, 0, 0), 30, 0, 0);
  four.u8(0b00011000);  // 2 bits each: 0 1 2 0
  Wire sixteen = Wire().u8(5);
  for (int i = 0; i < 5; ++i) {
    cpixel(sixteen, static_cast<std::uint8_t>(i), 0, 0);
  }
  sixteen.u8(0x41).u8(0x30);  // 4 bits each: 4 1 3, padding
  // Kind 128 is a list of colours, each followed by its run length less one.
  Wire plain_rle = Wire().u8(128);
  cpixel(plain_rle, 50, 0, 0).u8(1);  // run of 2
  cpixel(plain_rle, 60, 0, 0).u8(0);  // run of 1
  // Kinds from 130 up are 128 plus the palette size, here two colours. An index with its top bit
  // set is followed by a run length less one; without that bit it stands for a single pixel.
  Wire palette_rle = Wire().u8(130);
  cpixel(cpixel(palette_rle, 70, 0, 0), 80, 0, 0);
  palette_rle.u8(0x81).u8(1).u8(0x00);  // colour 1 twice, colour 0 once
  const Case cases[] = {
      {"raw", 2, 1, raw_tile, {{{0, 0}, rgb(1, 2, 3)}, {{1, 0}, rgb(4, 5, 6)}}},
      {"solid", 3, 2, solid, {{{0, 0}, rgb(7, 8, 9)}, {{2, 1}, rgb(7, 8, 9)}}},
      {"packed, 2 colours", 3, 1, two, {{{0, 0}, rgb(255, 0, 0)}, {{1, 0}, rgb(0, 255, 0)}, {{2, 0}, rgb(0, 255, 0)}}},
      {"packed, 3 colours", 4, 1, four, {{{0, 0}, rgb(10, 0, 0)}, {{1, 0}, rgb(20, 0, 0)}, {{2, 0}, rgb(30, 0, 0)}, {{3, 0}, rgb(10, 0, 0)}}},
      {"packed, 5 colours", 3, 1, sixteen, {{{0, 0}, rgb(4, 0, 0)}, {{1, 0}, rgb(1, 0, 0)}, {{2, 0}, rgb(3, 0, 0)}}},
      {"plain RLE across rows", 3, 1, plain_rle, {{{0, 0}, rgb(50, 0, 0)}, {{1, 0}, rgb(50, 0, 0)}, {{2, 0}, rgb(60, 0, 0)}}},
      {"palette RLE", 3, 1, palette_rle, {{{0, 0}, rgb(80, 0, 0)}, {{1, 0}, rgb(80, 0, 0)}, {{2, 0}, rgb(70, 0, 0)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    // The session is new for each case, so the compressor has to be new too.
    Deflater server;
    auto done = s.apply(zrle(update(1), 1, 1, c.w, c.h, server.block(c.tile)));
    ASSERT_TRUE(done.has_value()) << done.error().message;
    EXPECT_EQ(done->zrle, 1);
    for (const auto& [at, colour] : c.expect) {
      EXPECT_EQ(s.at(1 + at.first, 1 + at.second), colour) << at.first << "," << at.second;
    }
    // The pixel diagonal to the rectangle's corner and the one just past its right edge must stay
    // clear, so a tile drawn at the wrong offset or too wide is caught.
    EXPECT_EQ(s.at(0, 0), kUntouched);
    EXPECT_EQ(s.at(1 + c.w, 1), kUntouched);
  }
}

TEST(Zrle, TilesAre64SquareAndTheStreamPersistsAcrossUpdates) {
  Session s(130, 66);
  Deflater server;
  // 130 × 66: three tiles across (64, 64, 2), two down (64, 2); each solid in its own colour.
  for (int round = 0; round < 2; ++round) {
    Wire tiles;
    // Tiles are sent left to right, then top to bottom, so tile 3 is the first one of the lower
    // row.
    for (int t = 0; t < 6; ++t) {
      tiles.u8(1);
      // Round 0 uses red 1 to 6 and round 1 uses 11 to 16, so the picture of the first round can't
      // satisfy the second.
      cpixel(tiles, static_cast<std::uint8_t>(round * 10 + t + 1), 0, 0);
    }
    auto done = s.apply(zrle(update(1), 0, 0, 130, 66, server.block(tiles)));
    ASSERT_TRUE(done.has_value()) << done.error().message;
    const std::uint8_t base = static_cast<std::uint8_t>(round * 10);
    // The checks sit on tile borders: (63, 63) is the last pixel of tile 0 and (64, 0) the first
    // of tile 1, while (129, 65) lies in the 2×2 tile at the lower right.
    EXPECT_EQ(s.at(63, 63), rgb(base + 1, 0, 0));
    EXPECT_EQ(s.at(64, 0), rgb(base + 2, 0, 0));
    EXPECT_EQ(s.at(129, 0), rgb(base + 3, 0, 0));
    EXPECT_EQ(s.at(0, 64), rgb(base + 4, 0, 0));
    EXPECT_EQ(s.at(129, 65), rgb(base + 6, 0, 0));
  }
}

TEST(Zrle, LimitsAtAndOnePast) {
  // Wraps a tile in an otherwise valid update with a single one-row rectangle, compressed as the
  // first block of a new stream, so only the tile itself can cause the error.
  auto one = [](std::uint16_t w, Wire tile) {
    Deflater server;
    return zrle(update(1), 0, 0, w, 1, server.block(tile)).bytes();
  };
  Wire run_fills = Wire().u8(128);
  cpixel(run_fills, 1, 1, 1).u8(3);  // 4 pixels in a 4-pixel tile
  Wire run_past = Wire().u8(128);
  cpixel(run_past, 1, 1, 1).u8(4);  // 5 pixels in a 4-pixel tile
  Wire index_last = Wire().u8(130);
  // 0x81 is colour 1, the last of two, and the length byte 3 makes a run of 4, which fills the
  // tile.
  cpixel(cpixel(index_last, 1, 1, 1), 2, 2, 2).u8(0x81).u8(3);
  Wire index_past = Wire().u8(130);
  // 0x82 asks for colour 2 of a palette holding 0 and 1. The run length still fits, so the index
  // alone is at fault.
  cpixel(cpixel(index_past, 1, 1, 1), 2, 2, 2).u8(0x82).u8(3);
  Wire packed_past = Wire().u8(3);
  // Two-bit indices can express 3 even though a three-colour palette ends at 2, so the range has
  // to be checked for packed tiles as well.
  cpixel(cpixel(cpixel(packed_past, 1, 1, 1), 2, 2, 2), 3, 3, 3).u8(0b11000000);  // index 3 of 3
  Wire solid_then_extra = Wire().u8(1);
  // The extra byte is inside the compressed data, and the 32-bit length covers it, so it can be
  // noticed only after decompression.
  cpixel(solid_then_extra, 1, 1, 1).u8(0);
  Wire solid = Wire().u8(1);
  cpixel(solid, 1, 1, 1);
  Deflater outside;
  const LimitCase cases[] = {
      {"run filling the tile exactly", one(4, run_fills), {}},
      {"run one past the tile", one(4, run_past), invalid("RFB ZRLE run is longer than its tile")},
      {"palette RLE index at the last colour", one(4, index_last), {}},
      {"palette RLE index one past", one(4, index_past), invalid("RFB ZRLE palette index is out of range")},
      {"packed index one past", one(1, packed_past), invalid("RFB ZRLE palette index is out of range")},
      {"tile kind 17", one(1, Wire().u8(17)), invalid("unsupported RFB ZRLE tile type 17")},
      {"tile kind 129", one(1, Wire().u8(129)), invalid("unsupported RFB ZRLE tile type 129")},
      {"a byte more than the tiles", one(1, solid_then_extra), invalid("RFB zlib data holds more than the rectangle")},
      {"rectangle one past the edge", zrle(update(1), 1, 0, 8, 1, outside.block(solid)),
       invalid("RFB ZRLE rectangle lies outside the framebuffer")},
      {"length longer than the data", update(1).rect(0, 0, 1, 1, kEncodingZrle).u32(1000).u8(0x78),
       Error{ErrorKind::unexpected_end, kEndOfStreamText}},
  };
  expect_limits(std::begin(cases), std::end(cases));
}

// ---------------------------------------------------------------- Hextile

Wire hextile(Wire wire, std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h) {
  return std::move(wire.rect(x, y, w, h, kEncodingHextile));
}

TEST(Hextile, TilesOfEveryKindAndColoursCarriedOver) {
  Session s(20, 20);
  Wire wire = hextile(update(1), 0, 0, 20, 18);  // tiles: 16×16, 4×16, 16×2, 4×2
  // Tile 1: background red, foreground blue, one subrectangle 2×3 at (1, 2).
  wire.u8(2 | 4 | 8).pixel(255, 0, 0).pixel(0, 0, 255).u8(1).u8(0x12).u8(0x12);
  // Tile 2: raw 4 × 16.
  wire.u8(1);
  // The raw tile is 4 pixels wide and sent row by row, so red equals y * 4 + x within the tile: 0
  // at its first pixel and 63 at (3, 15), which is (19, 15) in the framebuffer.
  for (int i = 0; i < 64; ++i) {
    wire.pixel(static_cast<std::uint8_t>(i), 1, 1);
  }
  // Tile 3: nothing specified: the red background carries over; a subrectangle in the carried
  // foreground (blue) at (15, 1), 1 × 1.
  wire.u8(8).u8(1).u8(0xF1).u8(0x00);
  // Tile 4: coloured subrectangles over a green background.
  wire.u8(2 | 8 | 16).pixel(0, 255, 0).u8(2).pixel(9, 9, 9).u8(0x00).u8(0x00).pixel(8, 8, 8).u8(0x31).u8(0x00);
  auto done = s.apply(wire);
  ASSERT_TRUE(done.has_value()) << done.error().message;
  EXPECT_EQ(done->hextile, 1);
  EXPECT_EQ(s.at(0, 0), rgb(255, 0, 0));
  // In 0x12 0x12 the first byte is the position (1, 2) and the second the size less one, so 2×3
  // pixels. It covers (1, 2) to (2, 4), and x = 3 is background again.
  EXPECT_EQ(s.at(1, 2), rgb(0, 0, 255));
  EXPECT_EQ(s.at(2, 4), rgb(0, 0, 255));
  EXPECT_EQ(s.at(3, 2), rgb(255, 0, 0));
  EXPECT_EQ(s.at(16, 0), rgb(0, 1, 1));
  EXPECT_EQ(s.at(19, 15), rgb(63, 1, 1));
  // The raw tile in between must not disturb the carried colours: tile 3 sends none, yet gets the
  // red background of tile 1.
  EXPECT_EQ(s.at(0, 16), rgb(255, 0, 0));
  // Subrectangle positions are relative to the tile: 0xF1 is (15, 1), and tile 3 starts at y = 16.
  EXPECT_EQ(s.at(15, 17), rgb(0, 0, 255));
  EXPECT_EQ(s.at(16, 16), rgb(9, 9, 9));
  // Tile 4 starts at (16, 16), so position 0x31, or (3, 1), lands on its last pixel.
  EXPECT_EQ(s.at(19, 17), rgb(8, 8, 8));
  EXPECT_EQ(s.at(17, 17), rgb(0, 255, 0));
  EXPECT_EQ(s.at(0, 18), kUntouched);
  EXPECT_EQ(s.left_over, 0u);
}

TEST(Hextile, LimitsAtAndOnePast) {
  // The size byte 0x33 means 4×4, which just fits the 4×4 tile from (0, 0). Moved to x = 1 by 0x10
  // it would end at 5. The last rectangle ends at 1 + 8 = 9 in a framebuffer 8 high.
  const LimitCase cases[] = {
      {"subrectangle reaching the tile edge", hextile(update(1), 0, 0, 4, 4).u8(2 | 8).pixel(1, 1, 1).u8(1).u8(0x00).u8(0x33), {}},
      {"subrectangle one past the tile edge", hextile(update(1), 0, 0, 4, 4).u8(2 | 8).pixel(1, 1, 1).u8(1).u8(0x10).u8(0x33),
       invalid("RFB Hextile subrectangle lies outside its tile")},
      {"rectangle one past the framebuffer", hextile(update(1), 0, 1, 4, 8).u8(2).pixel(1, 1, 1),
       invalid("RFB Hextile rectangle lies outside the framebuffer")},
  };
  expect_limits(std::begin(cases), std::end(cases));
}

}  // namespace
}  // namespace remote::rfb
