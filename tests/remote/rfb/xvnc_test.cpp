// Against a real TigerVNC Xvnc started by the fixture: connect with and without VNC
// Authentication, see painted pixels arrive, send input, and watch Xvnc use RRE and CopyRect.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "platform/base/tcp_connect.hpp"
#include "remote/rfb/client_messages.hpp"
#include "remote/rfb/encodings.hpp"
#include "remote/rfb/framebuffer_update.hpp"
#include "remote/rfb/handshake.hpp"
#include "remote/rfb/server_messages.hpp"
#include "remote/rfb/socket_stream.hpp"
#include "remote/rfb/vnc_session.hpp"
#include "remote/rfb/wire.hpp"
#include "tests/remote/rfb/scripted_peer.hpp"
#include "tests/support/xvnc/xvnc_server.hpp"

namespace remote::rfb {
namespace {

using rfb_test::wait_until;
using session::SessionStatus;
using State = SessionStatus::State;
using namespace std::chrono_literals;

// The decoded forms of the fills 0xff0000 and 0x008080. Alpha takes part in the comparison, so a
// block matches only when it is opaque too.
constexpr Rgba kRed{0xff, 0x00, 0x00, 0xff};
constexpr Rgba kTeal{0x00, 0x80, 0x80, 0xff};

// Starts a 320x240 server; without a password it is reached without authentication. A failed start
// records a failure and returns null, which callers must assert.
std::unique_ptr<test_support::XvncServer> start_xvnc(std::optional<std::string> password = std::nullopt) {
  auto server = test_support::XvncServer::start({320, 240, std::move(password)});
  EXPECT_TRUE(server.has_value()) << server.error();
  return server ? std::move(*server) : nullptr;
}

// True when every pixel of the block has exactly this colour. The right and bottom edges are
// exclusive: x = 40 with w = 64 covers columns 40 to 103.
bool block_is(const FramebufferSnapshot& frame, int x, int y, int w, int h, const Rgba& colour) {
  for (int j = y; j < y + h; ++j) {
    for (int i = x; i < x + w; ++i) {
      if (frame.pixel(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j)) != colour) {
        return false;
      }
    }
  }
  return true;
}

// Waits for a snapshot that satisfies `ready`, taking frames as the view would.
std::optional<FramebufferSnapshot> wait_for_frame(
    const VncSession& session, const std::function<bool(const FramebufferSnapshot&)>& ready) {
  // Starts out empty, so the first frame counts as new; after that it is passed to each take_frame
  // call to tell new frames from one already taken.
  std::optional<std::uint64_t> last_seen;
  std::optional<FramebufferSnapshot> latest;
  wait_until(
      [&] {
        // Without a new frame the previous one is kept and tested again.
        if (auto frame = session.take_frame(last_seen)) {
          latest = std::move(frame);
        }
        return latest && ready(*latest);
      },
      20s);
  // The result of the wait is not used: the last frame is tested once more, and after a timeout
  // the caller gets nothing instead of a frame that doesn't fit.
  if (latest && ready(*latest)) {
    return latest;
  }
  return std::nullopt;
}

// Runs a whole session: connect, first update, a painted block, input, and another paint that
// shows the connection survived the input.
TEST(XvncSession, SeesPaintedPixelsAndSendsInput) {
  auto xvnc = start_xvnc();
  ASSERT_TRUE(xvnc);
  auto started = VncSession::start({"127.0.0.1", xvnc->port(), std::nullopt});
  ASSERT_TRUE(started.has_value());
  VncSession& session = *started;
  // Waits for the end of Connecting, not for Connected, so a failed connection stops the wait at
  // once and the next line prints its message.
  ASSERT_TRUE(wait_until([&] { return session.status().state != State::Connecting; }, 20s));
  ASSERT_EQ(session.status(), SessionStatus::connected()) << session.status().message;
  EXPECT_EQ(session.framebuffer_size(), (FramebufferSize{320, 240}));

  // Generation 1 or more means that an update has been decoded, not just that a framebuffer of the
  // right size exists.
  auto first = wait_for_frame(session, [](const FramebufferSnapshot& f) { return f.generation >= 1; });
  ASSERT_TRUE(first.has_value()) << "no first update";
  EXPECT_EQ(first->pixel(0, 0)[3], 255) << "the first update paints the whole screen";

  // Covers columns 40 to 103 and rows 30 to 77.
  ASSERT_TRUE(xvnc->fill_rectangle(40, 30, 64, 48, 0xff0000).has_value());
  auto painted =
      wait_for_frame(session, [](const FramebufferSnapshot& f) { return block_is(f, 40, 30, 64, 48, kRed); });
  ASSERT_TRUE(painted.has_value()) << "the red rectangle never arrived";
  // These pixels lie just outside the left, right and bottom edges: 40 - 1 = 39, 40 + 64 = 104 and
  // 30 + 48 = 78. A block decoded too large or in the wrong place would colour one of them.
  EXPECT_NE(painted->pixel(39, 30), kRed);
  EXPECT_NE(painted->pixel(104, 30), kRed);
  EXPECT_NE(painted->pixel(40, 78), kRed);

  // Moves the pointer through x = 10, 20, 30, 40 and 50 with no button down, ahead of the press at
  // 60. The press and the key below are each followed by a release, so nothing stays held on the
  // server.
  for (std::uint16_t x = 10; x < 60; x += 10) {
    ASSERT_TRUE(session.send_input(PointerInput{0, x, 20}).has_value());
  }
  ASSERT_TRUE(session.send_input(PointerInput{1, 60, 20}).has_value());
  ASSERT_TRUE(session.send_input(PointerInput{0, 60, 20}).has_value());
  ASSERT_TRUE(session.send_input(KeyInput{true, 0x61}).has_value());
  ASSERT_TRUE(session.send_input(KeyInput{false, 0x61}).has_value());
  // The input went out and the connection carries on: a later paint still arrives.
  ASSERT_TRUE(xvnc->fill_rectangle(200, 100, 20, 20, 0x008080).has_value());
  ASSERT_TRUE(wait_for_frame(
      session, [](const FramebufferSnapshot& f) { return block_is(f, 200, 100, 20, 20, kTeal); }));
  EXPECT_EQ(session.status(), SessionStatus::connected());
}

// Waits for a frame as well as for the connected status, so the session is known to work past the
// authentication step.
TEST(XvncSession, VncAuthenticationWithTheRightPassword) {
  auto xvnc = start_xvnc("pass-word");
  ASSERT_TRUE(xvnc);
  auto started = VncSession::start({"127.0.0.1", xvnc->port(), "pass-word"});
  ASSERT_TRUE(started.has_value());
  ASSERT_TRUE(wait_until([&] { return started->status().state != State::Connecting; }, 20s));
  ASSERT_EQ(started->status(), SessionStatus::connected()) << started->status().message;
  ASSERT_TRUE(wait_for_frame(*started, [](const FramebufferSnapshot& f) { return f.generation >= 1; }));
}

// The refusal must end in the Failed state and carry the text the server sent, which tells the
// user more than a general message.
TEST(XvncSession, WrongPasswordFailsWithTheServersReason) {
  auto xvnc = start_xvnc("pass-word");
  ASSERT_TRUE(xvnc);
  auto started = VncSession::start({"127.0.0.1", xvnc->port(), "wrong"});
  ASSERT_TRUE(started.has_value());
  ASSERT_TRUE(wait_until([&] { return started->status().state != State::Connecting; }, 20s));
  // One copy serves all the checks below, so they judge the same moment of a status that another
  // thread may change.
  const SessionStatus status = started->status();
  EXPECT_EQ(status.state, State::Failed);
  // Xvnc speaks 3.8, so a reason follows the refusal: our own fallback text must not appear.
  EXPECT_FALSE(status.message.empty());
  EXPECT_NE(status.message, "authentication failed");
  EXPECT_EQ(status.message, "Authentication failure") << "TigerVNC's own reason text";
}

// Dropping a session must end its connection in an orderly way and leave Xvnc ready for the next
// client; the second round proves the latter.
TEST(XvncSession, DisconnectLeavesTheServerServing) {
  auto xvnc = start_xvnc();
  ASSERT_TRUE(xvnc);
  for (int round = 0; round < 2; ++round) {
    // The handle lives in the loop body, so the first session is destroyed before the second
    // starts. Waiting for a frame first makes sure that a running session is dropped, not one
    // still connecting.
    auto started = VncSession::start({"127.0.0.1", xvnc->port(), std::nullopt});
    ASSERT_TRUE(started.has_value());
    ASSERT_TRUE(wait_for_frame(*started, [](const FramebufferSnapshot& f) { return f.generation >= 1; }))
        << "round " << round;
  }  // each handle is dropped: the thread closes its connection
  // Counts the server's log entries for orderly endings. Each call reads the log afresh, so it can
  // be polled while Xvnc is still writing.
  auto clean_disconnections = [&] {
    const std::string log = xvnc->log();
    int count = 0;
    // The next search starts one character after the last match, so no entry is counted twice.
    for (auto at = log.find("Clean disconnection"); at != std::string::npos;
         at = log.find("Clean disconnection", at + 1)) {
      ++count;
    }
    return count;
  };
  // The server logs the end of a connection some time after the client has closed it, hence the
  // wait. Both rounds must appear.
  ASSERT_TRUE(wait_until([&] { return clean_disconnections() == 2; }, 10s)) << xvnc->log();
}

// With only Raw, CopyRect and RRE on offer, Xvnc sends solid areas as RRE and copied areas as
// CopyRect; the decoded framebuffer must show the copy.
TEST(XvncEncodings, SolidFillsArriveAsRreAndCopiesAsCopyRect) {
  // Talks to the server without VncSession, so that the test picks the encodings and sees the
  // rectangle counts of each update.
  auto xvnc = start_xvnc();
  ASSERT_TRUE(xvnc);
  std::atomic<bool> never_dropped{false};
  varn_base::ConnectionWatch watch({}, never_dropped);
  auto socket = varn_base::connect_tcp("127.0.0.1", xvnc->port(), watch);
  ASSERT_TRUE(socket.has_value()) << socket.error().text;
  SocketStream stream(std::move(*socket), &watch);
  auto init = run_handshake(stream, std::nullopt);
  ASSERT_TRUE(init.has_value()) << init.error().message;
  // The older, plain list (Raw first): the server follows the last SetEncodings. The cursor
  // stays: Xvnc ends a connection that takes back local cursor drawing.
  ASSERT_TRUE(
      stream.write_all(rfb_test::Wire().u8(2).u8(0).u16(4).s32(0).s32(1).s32(2).s32(kPseudoCursor).bytes()).has_value());
  Framebuffer framebuffer(init->width, init->height);
  DecoderState decoders;
  // A full request to begin with; the loop below asks for changes only.
  ASSERT_TRUE(send_update_request(stream, {false, 0, 0, init->width, init->height}).has_value());

  // The counts add up over all updates, since the fills and the copy arrive at different times.
  // The two flags make each drawing step happen once.
  UpdateSummary seen;
  bool painted = false;
  bool copied = false;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  // Works in three steps driven by what has been decoded: after the first update it paints the
  // block, once the block is visible it copies it, and once the copy is visible it stops. If a
  // step never comes, the deadline ends the loop and the checks below show which one.
  while (std::chrono::steady_clock::now() < deadline) {
    auto ready = stream.wait_readable(100ms, std::nullopt);
    ASSERT_TRUE(ready.has_value()) << ready.error().message;
    if (*ready != SocketStream::Readiness::server_data) {
      // After 100 ms of silence the request is repeated, so the exchange can't stall.
      ASSERT_TRUE(send_update_request(stream, {true, 0, 0, init->width, init->height}).has_value());
      continue;
    }
    auto type = wire::read_u8(stream);
    ASSERT_TRUE(type.has_value()) << type.error().message;
    auto message = dispatch_server_message(stream, *type, framebuffer, decoders);
    ASSERT_TRUE(message.has_value()) << message.error().message;
    // Not an update, so the last request is still unanswered and no new one is needed.
    if (!message->update) {
      continue;
    }
    seen.raw += message->update->raw;
    seen.rre += message->update->rre;
    seen.copy_rect += message->update->copy_rect;
    // Drawing waits for the first update, so the fills come as changes to a screen the client
    // already has.
    if (!painted && framebuffer.generation() >= 1) {
      // A two-colour block to move: red on top of teal.
      ASSERT_TRUE(xvnc->fill_rectangle(10, 10, 100, 60, 0x008080).has_value());
      // Red covers rows 10 to 29 of the teal block and leaves teal in rows 30 to 69, which is why
      // the check below expects 20 red rows and 40 teal ones.
      ASSERT_TRUE(xvnc->fill_rectangle(10, 10, 100, 20, 0xff0000).has_value());
      painted = true;
    }
    const FramebufferSnapshot now = framebuffer.snapshot();
    // CopyRect moves pixels that the client already holds, so the copy must wait until both
    // colours have been decoded here.
    if (painted && !copied && block_is(now, 10, 10, 100, 20, kRed) && block_is(now, 10, 30, 100, 40, kTeal)) {
      // The target starts at (150, 120), clear of the source, so red lands in rows 120 to 139 and
      // teal in rows 140 to 179.
      ASSERT_TRUE(xvnc->copy_area(10, 10, 100, 60, 150, 120).has_value());
      copied = true;
    }
    // The pixels alone would not do, because the server could have sent the copied area in another
    // encoding; the counter shows that a CopyRect took part.
    if (copied && seen.copy_rect > 0 && block_is(now, 150, 120, 100, 20, kRed) &&
        block_is(now, 150, 140, 100, 40, kTeal)) {
      break;
    }
    // Asks for the next changes; without this the server would have no request to answer.
    ASSERT_TRUE(send_update_request(stream, {true, 0, 0, init->width, init->height}).has_value());
  }
  EXPECT_TRUE(copied);
  EXPECT_GT(seen.rre, 0) << "solid areas as RRE";
  EXPECT_GT(seen.copy_rect, 0) << "the copied area as CopyRect";
  // Taken again after the loop, so the final checks also hold meaning when the deadline ended it.
  const FramebufferSnapshot last = framebuffer.snapshot();
  EXPECT_TRUE(block_is(last, 150, 120, 100, 20, kRed));
  EXPECT_TRUE(block_is(last, 150, 140, 100, 40, kTeal));
  std::cout << "Xvnc sent Raw " << seen.raw << ", RRE " << seen.rre << ", CopyRect " << seen.copy_rect
            << "\n";
}

}  // namespace
}  // namespace remote::rfb
