// Publishing pictures so that the cost follows the changed area: the damage the decoders record,
// the publisher's copies (every published picture equals the framebuffer and never changes
// afterwards; a 1-pixel update copies a few pixels, not the desktop), and the damage a viewer
// takes with each frame.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <future>
#include <optional>
#include <random>

#include "remote/rfb/client_messages.hpp"
#include "remote/rfb/encodings.hpp"
#include "remote/rfb/frame_publisher.hpp"
#include "remote/rfb/framebuffer_update.hpp"
#include "remote/rfb/socket_stream.hpp"
#include "remote/rfb/vnc_session.hpp"
#include "tests/remote/rfb/scripted_peer.hpp"

namespace remote::rfb {

void PrintTo(const PixelRect& rect, std::ostream* out) {
  *out << rect.width << "x" << rect.height << "+" << rect.x << "+" << rect.y;
}

namespace {

using rfb_test::Bytes;
using rfb_test::Wire;

std::vector<PixelRect> rects_of(const DamageRegion& region) {
  return {region.rectangles().begin(), region.rectangles().end()};
}

TEST(DamageRegion, KeepsFewRectanglesThatCoverEverythingAdded) {
  DamageRegion region;
  region.add({10, 10, 5, 5});
  region.add({11, 11, 2, 2});  // inside the first: nothing new
  region.add({0, 0, 0, 9});    // empty
  EXPECT_EQ(rects_of(region), (std::vector<PixelRect>{{10, 10, 5, 5}}));
  region.add({8, 8, 10, 10});  // covers the first, which goes
  EXPECT_EQ(rects_of(region), (std::vector<PixelRect>{{8, 8, 10, 10}}));

  // Past the limit a rectangle joins the one it grows least, so nothing added is ever lost.
  DamageRegion many;
  std::vector<PixelRect> added;
  for (std::uint16_t i = 0; i < 3 * DamageRegion::kMaxRectangles; ++i) {
    const PixelRect pixel{static_cast<std::uint16_t>(i * 37 % 1000), static_cast<std::uint16_t>(i * 11 % 700), 1, 1};
    many.add(pixel);
    added.push_back(pixel);
  }
  EXPECT_LE(many.rectangles().size(), DamageRegion::kMaxRectangles);
  for (const auto& pixel : added) {
    EXPECT_TRUE(many.contains(pixel.x, pixel.y)) << pixel.x << "," << pixel.y;
  }
  EXPECT_LT(many.area(), 1000u * 700u / 4) << "merging should stay near the added pixels";

  DamageRegion everything = DamageRegion::everything(1000, 700);
  everything.add(many);
  EXPECT_EQ(rects_of(everything), (std::vector<PixelRect>{{0, 0, 1000, 700}}));
}

// One update (after the type byte) applied over a socketpair.
Result<UpdateSummary> apply_bytes(Framebuffer& framebuffer, const Bytes& bytes) {
  auto pair = rfb_test::make_socket_pair();
  rfb_test::limit_blocking_reads(pair.client.get());
  SocketStream stream(std::move(pair.client));
  rfb_test::BackgroundWriter writer(pair.server.get(), bytes);
  auto applied = apply_framebuffer_update(stream, framebuffer);
  ::shutdown(pair.server.get(), SHUT_RDWR);
  return applied;
}

TEST(FramebufferDamage, EveryPaintingRectangleIsRecordedClipped) {
  Framebuffer framebuffer(40, 30);
  EXPECT_EQ(rects_of(framebuffer.take_damage()), (std::vector<PixelRect>{{0, 0, 40, 30}})) << "new: all of it";
  EXPECT_TRUE(framebuffer.take_damage().empty());

  const Bytes update = Wire()
                           .u8(0)
                           .u16(4)
                           .rect(5, 7, 1, 1, kEncodingRaw)
                           .pixel(1, 2, 3)
                           .rect(20, 10, 4, 2, kEncodingCopyRect)
                           .u16(0)
                           .u16(0)
                           .rect(38, 29, 5, 5, kEncodingRre)  // reaches past the corner: clipped
                           .u32(0)
                           .pixel(9, 9, 9)
                           .rect(0, 0, 0, 0, kEncodingRaw);  // paints nothing
  ASSERT_TRUE(apply_bytes(framebuffer, update));
  EXPECT_EQ(rects_of(framebuffer.take_damage()),
            (std::vector<PixelRect>{{5, 7, 1, 1}, {20, 10, 4, 2}, {38, 29, 2, 1}}));

  ASSERT_TRUE(apply_bytes(framebuffer, Wire().u8(0).u16(1).rect(0, 0, 50, 20, kPseudoDesktopSize)));
  EXPECT_EQ(rects_of(framebuffer.take_damage()), (std::vector<PixelRect>{{0, 0, 50, 20}})) << "resized: all of it";
}

// Paints a rectangle of one colour straight into the framebuffer, as a decoder would.
void paint(Framebuffer& framebuffer, PixelRect rect, std::uint8_t shade) {
  for (std::uint16_t y = rect.y; y < rect.y + rect.height; ++y) {
    std::uint8_t* row = framebuffer.writable_row(y);
    for (std::uint16_t x = rect.x; x < rect.x + rect.width; ++x) {
      row[x * 4] = shade;
      row[x * 4 + 1] = static_cast<std::uint8_t>(x);
      row[x * 4 + 2] = static_cast<std::uint8_t>(y);
      row[x * 4 + 3] = 255;
    }
  }
  framebuffer.mark_damaged(rect);
}

Bytes bytes_of(const Framebuffer& framebuffer) {
  Bytes all;
  for (std::uint16_t y = 0; y < framebuffer.height(); ++y) {
    all.insert(all.end(), framebuffer.row(y), framebuffer.row(y) + std::size_t{framebuffer.width()} * 4);
  }
  return all;
}

Bytes bytes_of(const FramebufferSnapshot& snapshot) { return {snapshot.bytes().begin(), snapshot.bytes().end()}; }

// A long, seeded run of paints, publishes, held and released pictures and resizes: each
// published picture must equal the framebuffer at that moment and stay as it was for as long
// as anyone holds it, also when every kept buffer is held and the publisher must start afresh.
TEST(FramePublisher, PublishedPicturesMatchTheFramebufferAndNeverChange) {
  std::mt19937 random(20261214);
  Framebuffer framebuffer(48, 32);
  FramePublisher publisher;
  std::vector<std::pair<FramebufferSnapshot, Bytes>> held;
  auto pick = [&](int below) { return static_cast<std::uint16_t>(random() % static_cast<unsigned>(below)); };
  for (int step = 0; step < 600; ++step) {
    if (step == 300) {
      framebuffer = framebuffer.resized(40, 36);
    }
    for (int paints = pick(4); paints > 0; --paints) {
      const std::uint16_t x = pick(framebuffer.width());
      const std::uint16_t y = pick(framebuffer.height());
      const PixelRect rect{x, y, static_cast<std::uint16_t>(1 + pick(framebuffer.width() - x)),
                           static_cast<std::uint16_t>(1 + pick(std::min(4, framebuffer.height() - y)))};
      paint(framebuffer, rect, static_cast<std::uint8_t>(step));
    }
    FramebufferSnapshot published = publisher.publish(framebuffer, framebuffer.take_damage());
    ASSERT_EQ(bytes_of(published), bytes_of(framebuffer)) << "step " << step;
    // The viewer keeps up to five pictures (more than the publisher keeps) and lets them go at random.
    if (pick(3) == 0 || held.empty()) {
      held.emplace_back(published, bytes_of(published));
    }
    while (held.size() > 5 || (!held.empty() && pick(4) == 0)) {
      held.erase(held.begin() + pick(static_cast<int>(held.size())));
    }
    for (const auto& [snapshot, bytes] : held) {
      ASSERT_EQ(bytes_of(snapshot), bytes) << "a held picture changed at step " << step;
    }
  }
}

// The flood from the field: a 3840×2160 desktop changing one pixel per update, the slot holding
// the newest picture and the viewer the one before.
TEST(FramePublisher, AOnePixelUpdateCopiesAFewPixelsNotTheDesktop) {
  Framebuffer framebuffer(3840, 2160);
  FramePublisher publisher;
  std::optional<FramebufferSnapshot> slot;
  std::optional<FramebufferSnapshot> viewer;
  auto one_pixel_update = [&](int i) {
    paint(framebuffer, {static_cast<std::uint16_t>(i * 97 % 3840), static_cast<std::uint16_t>(i * 31 % 2160), 1, 1},
          static_cast<std::uint8_t>(i));
    viewer = slot;
    slot = publisher.publish(framebuffer, framebuffer.take_damage());
  };
  for (int i = 0; i < 4; ++i) {
    one_pixel_update(i);  // the kept buffers are filled once each
  }
  const std::uint64_t before = publisher.bytes_copied();
  constexpr int kUpdates = 200;
  for (int i = 4; i < 4 + kUpdates; ++i) {
    one_pixel_update(i);
  }
  // Each buffer is at most kKeptBuffers updates behind: a few pixels per update.
  EXPECT_LE(publisher.bytes_copied() - before, std::uint64_t{kUpdates} * FramePublisher::kKeptBuffers * 4);
  EXPECT_EQ(bytes_of(*slot), bytes_of(framebuffer));
}

// The viewer's side: each take says where the picture changed since the previous take. The
// server lets the test go on once the client has asked for the next update, which it does only
// after publishing the last one.
TEST(VncSessionFrames, EachTakeCarriesTheDamageSinceThePreviousTake) {
  std::promise<void> first_taken;
  std::promise<void> second_taken;
  std::promise<void> third_taken;
  std::promise<void> two_updates_published;
  std::promise<void> resize_published;
  rfb_test::ScriptedServer server([&](int fd) {
    auto update = [](PixelRect rect, std::int32_t encoding) {
      return std::move(Wire().u8(0).u8(0).u16(1).rect(rect.x, rect.y, rect.width, rect.height, encoding));
    };
    rfb_test::serve_handshake(fd, 64, 48);
    rfb_test::read_bytes(fd, 10);
    first_taken.get_future().wait();
    rfb_test::write_all(fd, update({9, 4, 2, 1}, kEncodingRaw).pixel(1, 1, 1).pixel(2, 2, 2));
    rfb_test::read_bytes(fd, 10);
    second_taken.get_future().wait();
    rfb_test::write_all(fd, Wire()
                                .raw(update({0, 0, 1, 1}, kEncodingRaw).pixel(3, 3, 3))
                                .raw(update({63, 47, 1, 1}, kEncodingRaw).pixel(4, 4, 4)));
    rfb_test::read_bytes(fd, 20);
    two_updates_published.set_value();
    third_taken.get_future().wait();
    rfb_test::write_all(fd, update({0, 0, 32, 16}, kPseudoDesktopSize));
    rfb_test::read_bytes(fd, 10);
    resize_published.set_value();
    rfb_test::read_bytes(fd, 1, std::chrono::milliseconds(0));
  });
  auto started = VncSession::start({"127.0.0.1", server.port(), std::nullopt});
  ASSERT_TRUE(started);
  VncSession& session = *started;
  std::optional<std::uint64_t> last_seen;
  std::optional<FrameUpdate> frame;
  auto next_frame = [&] {
    return rfb_test::wait_until([&] { return (frame = session.take_frame_update(last_seen)).has_value(); });
  };

  ASSERT_TRUE(next_frame());
  EXPECT_EQ(rects_of(frame->damage), (std::vector<PixelRect>{{0, 0, 64, 48}})) << "the first frame is all new";
  first_taken.set_value();

  ASSERT_TRUE(next_frame());
  EXPECT_EQ(frame->snapshot.generation, 1u);
  EXPECT_EQ(rects_of(frame->damage), (std::vector<PixelRect>{{9, 4, 2, 1}}));
  EXPECT_EQ(frame->snapshot.pixel(10, 4), (Rgba{2, 2, 2, 255}));
  EXPECT_FALSE(session.take_frame_update(last_seen)) << "the same frame is not taken twice";
  second_taken.set_value();

  two_updates_published.get_future().wait();
  ASSERT_TRUE(next_frame());
  EXPECT_EQ(frame->snapshot.generation, 3u);
  EXPECT_EQ(rects_of(frame->damage), (std::vector<PixelRect>{{0, 0, 1, 1}, {63, 47, 1, 1}}));
  EXPECT_EQ(frame->snapshot.pixel(0, 0), (Rgba{3, 3, 3, 255}));
  EXPECT_EQ(frame->snapshot.pixel(63, 47), (Rgba{4, 4, 4, 255}));
  std::optional<std::uint64_t> fresh_viewer;
  auto whole = session.take_frame_update(fresh_viewer);
  ASSERT_TRUE(whole);
  EXPECT_EQ(rects_of(whole->damage), (std::vector<PixelRect>{{0, 0, 64, 48}})) << "a new viewer redraws everything";
  third_taken.set_value();

  resize_published.get_future().wait();
  ASSERT_TRUE(next_frame());
  EXPECT_EQ(rects_of(frame->damage), (std::vector<PixelRect>{{0, 0, 32, 16}})) << "a new size is all new";
  server.join();
}

}  // namespace
}  // namespace remote::rfb
