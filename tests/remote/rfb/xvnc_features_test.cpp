// Against a real TigerVNC Xvnc: each new encoding decodes what was painted (exactly for the
// lossless ones, closely for JPEG), the session follows xrandr and resizes Xvnc on request,
// and clipboard text crosses both ways, ASCII and UTF-8.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>

#include "platform/base/tcp_connect.hpp"
#include "remote/rfb/client_messages.hpp"
#include "remote/rfb/encodings.hpp"
#include "remote/rfb/handshake.hpp"
#include "remote/rfb/server_messages.hpp"
#include "remote/rfb/socket_stream.hpp"
#include "remote/rfb/vnc_session.hpp"
#include "remote/rfb/wire.hpp"
#include "tests/remote/rfb/scripted_peer.hpp"
#include "tests/remote/rfb/x_painter.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/xvnc/xvnc_server.hpp"

namespace remote::rfb {
namespace {

using namespace std::chrono_literals;
using rfb_test::wait_until;
using session::SessionStatus;
using State = SessionStatus::State;

// A failed start is recorded as a test failure but still returns null, so callers assert the
// pointer before they use it.
std::unique_ptr<test_support::XvncServer> start_xvnc(std::uint16_t width = 320, std::uint16_t height = 240) {
  auto server = test_support::XvncServer::start({width, height, std::nullopt});
  EXPECT_TRUE(server.has_value()) << server.error();
  return server ? std::move(*server) : nullptr;
}

// Noise that no encoder can fill or palette away: every pixel its own colour, smoothed a little
// so that JPEG has a picture to work with.
std::vector<std::uint32_t> noise(int width, int height, unsigned seed) {
  // The same seed gives the same picture on every run.
  std::mt19937 random(seed);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Each channel is a ramp plus 0 to 23 of noise, wrapped to 8 bits. At x = 10 red lies
      // between 40 and 63; at x = 64 the ramp reaches 256 and starts again from 0.
      const std::uint32_t r = (x * 4 + random() % 24) & 0xff, g = (y * 4 + random() % 24) & 0xff,
                          b = (x * y + random() % 24) & 0xff;
      pixels[static_cast<std::size_t>(y) * width + x] = r << 16 | g << 8 | b;
    }
  }
  return pixels;
}

// One row of the test: what to offer the server, how far the decoded picture may differ, and which
// count in UpdateSummary shows that the encoding was really used.
struct EncodingCase {
  const char* name;
  std::vector<std::int32_t> encodings;
  int max_difference;  // per channel; 0 for the lossless ones
  std::uint16_t UpdateSummary::*counter;
};

// All cases share one Xvnc, but each makes its own connection, framebuffer and decoder state, so
// no zlib stream or pixel carries over. The messages are sent by hand because the test must
// control exactly which encodings are offered.
TEST(XvncEncodings, EachEncodingDecodesWhatWasPainted) {
  // Both Tight rows read the same counter; they differ in the pseudo-encoding sent with it, which
  // asks for a compression level or allows JPEG at a quality level.
  const EncodingCase cases[] = {
      {"Tight lossless", {kEncodingTight, kPseudoCompressLevel0 + 2}, 0, &UpdateSummary::tight},
      {"Tight JPEG", {kEncodingTight, kPseudoJpegQuality0 + 8}, 40, &UpdateSummary::tight},
      {"ZRLE", {kEncodingZrle}, 0, &UpdateSummary::zrle},
      {"Hextile", {kEncodingHextile}, 0, &UpdateSummary::hextile},
  };
  auto xvnc = start_xvnc(160, 120);
  ASSERT_TRUE(xvnc);
  for (const EncodingCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<bool> never_dropped{false};
    varn_base::ConnectionWatch watch({}, never_dropped);
    auto socket = varn_base::connect_tcp("127.0.0.1", xvnc->port(), watch);
    ASSERT_TRUE(socket.has_value());
    SocketStream stream(std::move(*socket), &watch);
    auto init = run_handshake(stream, std::nullopt);
    ASSERT_TRUE(init.has_value()) << init.error().message;
    // SetEncodings is type 2, a padding byte, a 16-bit count and then the list. The count has one
    // extra for the cursor added after the loop: a Tight row with two entries announces 3.
    rfb_test::Wire set_encodings = rfb_test::Wire().u8(2).u8(0).u16(static_cast<std::uint32_t>(c.encodings.size() + 1));
    for (std::int32_t e : c.encodings) {
      set_encodings.s32(e);
    }
    // Once Xvnc draws the cursor on our side it ends a connection that takes that back.
    set_encodings.s32(kPseudoCursor);
    ASSERT_TRUE(stream.write_all(set_encodings.bytes()).has_value());
    // The seed mixes the tolerance and the first encoding, so the two Tight rows, which differ
    // only in the tolerance, still get different pictures.
    std::vector<std::uint32_t> painted = noise(96, 64, static_cast<unsigned>(c.max_difference + c.encodings[0]));
    // Painted before the first update request, so the full update can already hold the picture.
    // The 96x64 block at (32, 24) ends at (128, 88), inside the 160x120 screen.
    ASSERT_TRUE(rfb_test::put_image(xvnc->display(), 32, 24, 96, 64, painted));

    Framebuffer framebuffer(init->width, init->height);
    DecoderState decoders;
    std::uint32_t in_encoding = 0;
    // The first request is not incremental: it asks for the whole screen, whatever the server
    // thinks the client has. Later ones ask only for changes.
    ASSERT_TRUE(send_update_request(stream, {false, 0, 0, init->width, init->height}).has_value());
    // Gives the largest difference of any channel of any painted pixel, so one wrong pixel is
    // enough to fail a lossless case.
    auto worst = [&] {
      int difference = 0;
      for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 96; ++x) {
          const std::uint32_t want = painted[static_cast<std::size_t>(y) * 96 + x];
          // The painted block starts at (32, 24) on the screen, while the source vector starts at
          // (0, 0).
          const Rgba got = framebuffer.pixel(32 + x, 24 + y);
          difference = std::max({difference, std::abs(int(got[0]) - int(want >> 16 & 0xff)),
                                 std::abs(int(got[1]) - int(want >> 8 & 0xff)), std::abs(int(got[2]) - int(want & 0xff))});
        }
      }
      return difference;
    };
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // Both conditions are needed: the right pixels could have come in another encoding, and the
    // encoding could have been used for only part of the picture. The pixel comparison runs only
    // once the counter has moved.
    while (std::chrono::steady_clock::now() < deadline && !(in_encoding > 0 && worst() <= c.max_difference)) {
      // The short wait brings the loop back to its deadline check even when the server stays
      // silent.
      auto ready = stream.wait_readable(100ms, std::nullopt);
      ASSERT_TRUE(ready.has_value());
      if (*ready != SocketStream::Readiness::server_data) {
        continue;
      }
      auto type = wire::read_u8(stream);
      ASSERT_TRUE(type.has_value()) << type.error().message;
      // The type byte has already been taken from the stream; this reads the rest of the message
      // and decodes updates into the framebuffer.
      auto message = dispatch_server_message(stream, *type, framebuffer, decoders);
      ASSERT_TRUE(message.has_value()) << message.error().message << "\n" << xvnc->log();
      if (message->update) {
        in_encoding += (*message->update).*c.counter;
        // A server sends updates only when asked, so each one is followed by the next request.
        // Other messages don't answer a request, so the earlier one still stands.
        ASSERT_TRUE(send_update_request(stream, {true, 0, 0, init->width, init->height}).has_value());
      }
    }
    EXPECT_GT(in_encoding, 0u) << "Xvnc used the encoding";
    EXPECT_LE(worst(), c.max_difference);
  }
}

// Returns the last size seen even after a timeout, so the caller's comparison fails with the
// actual size in its message.
std::optional<FramebufferSize> wait_for_size(const VncSession& session, FramebufferSize wanted) {
  std::optional<FramebufferSize> size;
  wait_until([&] { return (size = session.framebuffer_size()) == wanted; }, 20s);
  return size;
}

// Changes the size from both ends over one session: first on the server with xrandr, then by a
// request from the client.
TEST(XvncDesktopSize, FollowsXrandrAndResizesXvncOnRequest) {
  auto xvnc = start_xvnc(320, 240);
  ASSERT_TRUE(xvnc);
  auto session = VncSession::start({"127.0.0.1", xvnc->port(), std::nullopt});
  ASSERT_TRUE(session.has_value());
  ASSERT_TRUE(wait_until([&] { return session->status().state == State::Connected; }, 20s));
  EXPECT_EQ(wait_for_size(*session, {320, 240}), (FramebufferSize{320, 240}));

  auto changed = test_support::run_program({"xrandr", "-display", xvnc->display(), "--fb", "400x300"});
  ASSERT_TRUE(changed.has_value()) << changed.error();
  EXPECT_EQ(wait_for_size(*session, {400, 300}), (FramebufferSize{400, 300})) << "followed xrandr";
  EXPECT_EQ(session->status(), SessionStatus::connected()) << "without reconnecting";

  // The server's support becomes known only while the session runs, so the request waits for it.
  ASSERT_TRUE(wait_until([&] { return session->can_resize_desktop(); }, 20s)) << "Xvnc takes SetDesktopSize";
  ASSERT_TRUE(session->request_desktop_size(512, 384).has_value());
  EXPECT_EQ(wait_for_size(*session, {512, 384}), (FramebufferSize{512, 384}));
  // Asks the X server itself, since the session's own size alone would not prove that the desktop
  // changed.
  auto query = test_support::run_program({"xrandr", "-display", xvnc->display()});
  ASSERT_TRUE(query.has_value()) << query.error();
  EXPECT_NE(query->find("current 512 x 384"), std::string::npos) << *query;
  std::optional<std::uint64_t> seen;
  EXPECT_FALSE(session->take_notice(seen).has_value()) << "no refusal";
}

// One session carries both texts, and `seen` lives outside the loop so that the second round
// continues from the first round's clipboard.
TEST(XvncClipboard, TextCrossesBothWaysAsciiAndUtf8) {
  auto xvnc = start_xvnc();
  ASSERT_TRUE(xvnc);
  auto session = VncSession::start({"127.0.0.1", xvnc->port(), std::nullopt});
  ASSERT_TRUE(session.has_value());
  ASSERT_TRUE(wait_until([&] { return session->status().state == State::Connected; }, 20s));
  // xclip finds its display through this variable, so it works inside Xvnc and not on the desktop
  // that runs the test.
  const std::vector<std::string> display = {"DISPLAY=" + xvnc->display()};
  std::optional<std::uint64_t> seen;
  // The second text needs two and three bytes per character in UTF-8. Its Chinese characters don't
  // exist in Latin-1, so the classic cut-text message could not carry them.
  for (const std::string text : {"plain ascii text", "gr\u00fc\u00dfe \u4e2d\u6587"}) {
    SCOPED_TRACE(text);
    // Inside the display: xclip owns the CLIPBOARD while it runs.
    auto owner = test_support::ChildProcess::spawn(
        {.argv = {"xclip", "-selection", "clipboard", "-i", "-quiet"}, .extra_env = display, .stdin_text = text});
    ASSERT_TRUE(owner.has_value()) << owner.error();
    std::optional<std::string> remote;
    // A poll may bring nothing new, so the last text taken is kept for the comparison and for the
    // failure message.
    ASSERT_TRUE(wait_until(
        [&] {
          if (auto taken = session->take_remote_clipboard(seen)) {
            remote = taken;
          }
          return remote == text;
        },
        20s))
        << "remote clipboard: " << remote.value_or("(none)");

    // The prefix makes this text differ from the one xclip offered, so pasting the old clipboard
    // can't pass for success.
    const std::string local = "local " + text;
    ASSERT_TRUE(session->send_clipboard(local).has_value());
    std::string pasted;
    ASSERT_TRUE(wait_until(
        [&] {
          // Each poll runs a new xclip. A failed run counts as empty text, and the wait goes on.
          auto out = test_support::run_program({"xclip", "-selection", "clipboard", "-o"}, display, std::nullopt, 5s);
          pasted = out.value_or("");
          return pasted == local;
        },
        20s))
        << "inside the display: " << pasted;
  }
}

}  // namespace
}  // namespace remote::rfb
