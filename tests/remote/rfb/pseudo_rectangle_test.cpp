// Pseudo-rectangles: cursor images (full colour and X), desktop size changes (plain and
// extended, accepted and refused) and LastRect, with their limits.
#include <gtest/gtest.h>

#include "remote/rfb/framebuffer_update.hpp"
#include "remote/rfb/rectangle.hpp"
#include "tests/remote/rfb/scripted_peer.hpp"

namespace remote::rfb {
namespace {

using rfb_test::Bytes;
using rfb_test::Wire;

// Feeds framebuffer updates from memory to apply_framebuffer_update and checks the summary, the
// framebuffer and the number of unread bytes. A message begins here with its padding byte and
// rectangle count, because the type byte has been taken off by the time an update is applied. The
// count has to match the rectangles a test then chains on, except where LastRect ends the update.
// Most tests go through apply(), which starts from a fresh framebuffer and decoder state; the test
// that needs two updates in a row keeps its own.
Wire update(std::uint16_t rectangles) {
  return std::move(Wire().u8(0).u16(rectangles));
}

// The framebuffer is kept beside the summary so that tests can look at its size and pixels. A
// left_over of 0 shows that the update consumed its bytes exactly.
struct Applied {
  Framebuffer framebuffer;
  Result<UpdateSummary> summary;
  std::size_t left_over;
};

// The default width of 4 is also what a refused resize must leave in place in the extended-size
// table.
Applied apply(const Bytes& bytes, std::uint16_t width = 4, std::uint16_t height = 4) {
  Framebuffer framebuffer(width, height);
  DecoderState state;
  MemoryStream stream(bytes);
  auto summary = apply_framebuffer_update(stream, framebuffer, state);
  return {std::move(framebuffer), std::move(summary), stream.remaining()};
}

TEST(CursorPseudoRectangle, ColoursWithTheMaskAsAlpha) {
  // 3 × 2 with hotspot (2, 1): mask rows 101 and 010.
  Wire wire = update(1).rect(2, 1, 3, 2, kPseudoCursor);
  for (int i = 0; i < 6; ++i) {
    // Red steps by 10 per pixel, so a swapped or misplaced pixel would show up in the comparison.
    wire.pixel(static_cast<std::uint8_t>(10 * i), 1, 2);
  }
  // A mask row is padded to whole bytes with the leftmost pixel in the highest bit, so three
  // pixels take one byte and 101 is written 10100000.
  wire.u8(0b10100000).u8(0b01000000);
  auto applied = apply(wire);
  ASSERT_TRUE(applied.summary.has_value()) << applied.summary.error().message;
  ASSERT_TRUE(applied.summary->cursor.has_value());
  const CursorImage& cursor = *applied.summary->cursor;
  EXPECT_EQ(cursor.width, 3);
  EXPECT_EQ(cursor.height, 2);
  EXPECT_EQ(cursor.hotspot_x, 2);
  EXPECT_EQ(cursor.hotspot_y, 1);
  // A clear mask bit sets alpha to 0 but leaves the colour, as in 10, 1, 2, 0.
  const std::vector<std::uint8_t> want = {0, 1, 2, 255,  10, 1, 2, 0,    20, 1, 2, 255,
                                          30, 1, 2, 0,   40, 1, 2, 255,  50, 1, 2, 0};
  EXPECT_EQ(cursor.rgba, want);
  EXPECT_FALSE(applied.summary->changed()) << "a cursor paints no framebuffer pixel";
  EXPECT_EQ(applied.left_over, 0u);
}

TEST(CursorPseudoRectangle, XCursorIsTwoColoursAndAMask) {
  Wire wire = update(1).rect(0, 0, 2, 1, kPseudoXCursor);
  // Two RGB colours, then one byte of bitmap and one of mask. Bitmap bit 1 picks the first colour
  // and 0 the second, so the two pixels are white and black, both opaque because the mask is 11.
  wire.raw({255, 255, 255, 0, 0, 0}).u8(0b10000000).u8(0b11000000);
  auto applied = apply(wire);
  ASSERT_TRUE(applied.summary.has_value()) << applied.summary.error().message;
  const std::vector<std::uint8_t> want = {255, 255, 255, 255, 0, 0, 0, 255};
  EXPECT_EQ(applied.summary->cursor->rgba, want);
}

TEST(CursorPseudoRectangle, EmptyHidesAndTheSizeIsBounded) {
  struct Case {
    const char* name;
    Bytes update;
    bool hidden;
    std::optional<std::string> error;
  };
  const std::size_t side = kMaxCursorSide;
  // The 512 × 1 cursor needs 512 × 4 = 2048 pixel bytes and 512 / 8 = 64 mask bytes. The oversized
  // rows carry no image data, so they must be refused from the rectangle header, before anything
  // is read for the image.
  const Case cases[] = {
      {"empty cursor", update(1).rect(0, 0, 0, 0, kPseudoCursor), true, {}},
      {"empty X cursor", update(1).rect(0, 0, 0, 0, kPseudoXCursor), true, {}},
      {"512 × 1", update(1).rect(0, 0, side, 1, kPseudoCursor).repeat(side * 4 + side / 8, 0xff), false, {}},
      {"513 × 1", update(1).rect(0, 0, side + 1, 1, kPseudoCursor), false, "RFB cursor image exceeds 512 × 512"},
      {"1 × 513 X cursor", update(1).rect(0, 0, 1, side + 1, kPseudoXCursor), false,
       "RFB cursor image exceeds 512 × 512"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto applied = apply(c.update);
    if (c.error) {
      ASSERT_FALSE(applied.summary.has_value());
      EXPECT_EQ(applied.summary.error(), (Error{ErrorKind::invalid_data, *c.error}));
      continue;
    }
    ASSERT_TRUE(applied.summary.has_value()) << applied.summary.error().message;
    EXPECT_EQ(applied.summary->cursor->hidden(), c.hidden);
    EXPECT_EQ(applied.left_over, 0u);
  }
}

// Shares one framebuffer and decoder state across two updates, since the kept overlap can be seen
// only if pixels exist before the resize.
TEST(DesktopSizePseudoRectangle, ResizesKeepingTheOverlapAndPaintsAfter) {
  Framebuffer framebuffer(2, 2);
  DecoderState state;
  const Bytes first =
      update(1).rect(0, 0, 2, 2, kEncodingRaw).pixel(1, 1, 1).pixel(2, 2, 2).pixel(3, 3, 3).pixel(4, 4, 4);
  {
    MemoryStream stream(first);
    ASSERT_TRUE(apply_framebuffer_update(stream, framebuffer, state).has_value());
  }
  // A wider, shorter desktop, then a pixel in its new column.
  const Bytes second = update(2).rect(0, 0, 3, 1, kPseudoDesktopSize).rect(2, 0, 1, 1, kEncodingRaw).pixel(9, 9, 9);
  MemoryStream stream(second);
  auto summary = apply_framebuffer_update(stream, framebuffer, state);
  ASSERT_TRUE(summary.has_value()) << summary.error().message;
  EXPECT_TRUE(summary->resized);
  EXPECT_TRUE(summary->changed());
  ASSERT_TRUE(summary->desktop.has_value());
  EXPECT_FALSE(summary->desktop->extended);
  EXPECT_EQ(framebuffer.width(), 3);
  EXPECT_EQ(framebuffer.height(), 1);
  // One step per update: the resize does not add one of its own.
  EXPECT_EQ(framebuffer.generation(), 2u);
  // The top row survives with its pixels in place, while the second row, 3 and 4, falls outside
  // the new height.
  EXPECT_EQ(framebuffer.pixel(0, 0), (Rgba{1, 1, 1, 255}));
  EXPECT_EQ(framebuffer.pixel(1, 0), (Rgba{2, 2, 2, 255}));
  EXPECT_EQ(framebuffer.pixel(2, 0), (Rgba{9, 9, 9, 255})) << "painted into the new size";
}

// The rectangle's x and y carry the reason and the status. After the header come the screen count,
// three padding bytes and 16 bytes per screen: id, x, y, width, height and flags.
Wire extended_size(Wire wire, std::uint16_t reason, std::uint16_t status, std::uint16_t w, std::uint16_t h) {
  wire.rect(reason, status, w, h, kPseudoExtendedDesktopSize).u8(1).repeat(3, 0);
  wire.u32(0x42).u16(0).u16(0).u16(w).u16(h).u32(0);
  return wire;
}

TEST(DesktopSizePseudoRectangle, ExtendedCarriesOriginStatusAndScreens) {
  struct Case {
    const char* name;
    std::uint16_t reason, status, w, h;
    std::uint16_t width_after;
  };
  // Status 0 applies the new size whoever asked for it. In the refused row, status 1, the change
  // and its screen are still reported but the width stays at 4.
  const Case cases[] = {
      {"server change", 0, 0, 6, 5, 6},
      {"our request granted", 1, 0, 7, 5, 7},
      {"our request prohibited", 1, 1, 7, 5, 4},
      {"another client's", 2, 0, 5, 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto applied = apply(extended_size(update(1), c.reason, c.status, c.w, c.h));
    ASSERT_TRUE(applied.summary.has_value()) << applied.summary.error().message;
    const DesktopSizeChange& change = *applied.summary->desktop;
    EXPECT_TRUE(change.extended);
    EXPECT_EQ(static_cast<std::uint16_t>(change.origin), c.reason);
    EXPECT_EQ(change.status, c.status);
    ASSERT_EQ(change.screens.size(), 1u);
    EXPECT_EQ(change.screens[0], (Screen{0x42, 0, 0, c.w, c.h, 0}));
    EXPECT_EQ(applied.framebuffer.width(), c.width_after);
    EXPECT_EQ(applied.left_over, 0u);
  }
  EXPECT_EQ(describe_resize_status(1), "Resize refused: the server does not allow it");
  // A status without its own text is shown by number, so an unfamiliar code still gives a usable
  // message.
  EXPECT_EQ(describe_resize_status(9), "Resize refused (status 9)");
}

// The limit is on the area: 4096 × 4096 is exactly 16,777,216 pixels and passes, and one more
// column does not. A zero side is refused with the same message.
TEST(DesktopSizePseudoRectangle, SizeLimits) {
  struct Case {
    const char* name;
    std::uint16_t w, h;
    bool accepted;
  };
  const Case cases[] = {
      {"4096 × 4096 (16 megapixels)", 4096, 4096, true},
      {"4097 × 4096", 4097, 4096, false},
      {"zero width", 0, 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto applied = apply(update(1).rect(0, 0, c.w, c.h, kPseudoDesktopSize));
    EXPECT_EQ(applied.summary.has_value(), c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(applied.summary.error().message, "RFB desktop size exceeds the 16 megapixel limit");
    }
  }
}

TEST(LastRectPseudoRectangle, EndsAnUpdateOfOpenCount) {
  // The count 0xffff is far more than the two rectangles present, so LastRect has to end the loop;
  // otherwise 0xEE would be read as the start of a third header.
  auto applied = apply(update(0xffff).rect(0, 0, 1, 1, kEncodingRaw).pixel(5, 5, 5).rect(0, 0, 0, 0, kPseudoLastRect).u8(0xEE));
  ASSERT_TRUE(applied.summary.has_value()) << applied.summary.error().message;
  // LastRect itself is included in the count.
  EXPECT_EQ(applied.summary->rectangles, 2);
  EXPECT_EQ(applied.framebuffer.pixel(0, 0), (Rgba{5, 5, 5, 255}));
  EXPECT_EQ(applied.left_over, 1u) << "the byte after LastRect is the next message";
}

}  // namespace
}  // namespace remote::rfb
