// The "remote-vnc" session thread against scripted servers on 127.0.0.1: status rules, frames,
// the input queue and the re-poll of a silent server.
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "remote/rfb/client_messages.hpp"
#include "remote/rfb/session_end.hpp"
#include "remote/rfb/vnc_auth.hpp"
#include "remote/rfb/vnc_session.hpp"
#include "tests/remote/rfb/scripted_peer.hpp"
#include "tests/support/scoped_environment.hpp"

namespace remote::rfb {
namespace {

using rfb_test::Bytes;
using rfb_test::read_bytes;
using rfb_test::wait_until;
using rfb_test::Wire;
using rfb_test::write_all;
using session::SessionStatus;
using State = SessionStatus::State;

template <std::size_t N>
Bytes to_bytes(const std::array<std::uint8_t, N>& array) {
  return Bytes(array.begin(), array.end());
}

Bytes update_request(bool incremental, std::uint16_t w, std::uint16_t h) {
  return to_bytes(encode_update_request({incremental, 0, 0, w, h}));
}

VncSession start(std::uint16_t port, std::optional<std::string> password = std::nullopt) {
  auto session = VncSession::start({"127.0.0.1", port, std::move(password)});
  EXPECT_TRUE(session.has_value());
  return std::move(*session);
}

bool reaches(const VncSession& session, State state) {
  return wait_until([&] { return session.status().state == state; });
}

TEST(VncSession, ConnectsPublishesFramesAndClosesWhenTheServerLeaves) {
  std::promise<void> frame_seen;
  std::promise<void> second_seen;
  rfb_test::ScriptedServer server([&](int fd) {
    rfb_test::serve_handshake(fd, 3, 2);
    EXPECT_EQ(read_bytes(fd, 10), update_request(false, 3, 2));
    frame_seen.get_future().wait();
    write_all(fd, Wire().u8(0).u8(0).u16(1).rect(0, 0, 1, 1, 0).pixel(10, 20, 30));
    EXPECT_EQ(read_bytes(fd, 10), update_request(true, 3, 2)) << "asked again right after the update";
    second_seen.get_future().wait();
    write_all(fd, Wire().u8(2).u8(0).u8(0).u16(1).rect(0, 0, 1, 1, 0).pixel(99, 99, 99));
    read_bytes(fd, 10);
  });
  VncSession session = start(server.port());
  ASSERT_TRUE(reaches(session, State::Connected));

  std::optional<std::uint64_t> last_seen;
  std::optional<FramebufferSnapshot> frame;
  ASSERT_TRUE(wait_until([&] { return (frame = session.take_frame(last_seen)).has_value(); }));
  EXPECT_EQ(frame->generation, 0u);
  EXPECT_EQ(frame->pixel(0, 0), (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(session.framebuffer_size(), (FramebufferSize{3, 2}));
  EXPECT_FALSE(session.take_frame(last_seen).has_value()) << "the same frame is not taken twice";
  frame_seen.set_value();

  ASSERT_TRUE(wait_until([&] { return (frame = session.take_frame(last_seen)).has_value(); }));
  EXPECT_EQ(frame->generation, 1u);
  EXPECT_EQ(frame->pixel(0, 0), (Rgba{10, 20, 30, 255}));
  const FramebufferSnapshot kept = *frame;
  std::optional<std::uint64_t> fresh_viewer;
  EXPECT_TRUE(session.take_frame(fresh_viewer).has_value()) << "the slot keeps its snapshot";
  second_seen.set_value();

  ASSERT_TRUE(wait_until([&] { return (frame = session.take_frame(last_seen)).has_value(); }));
  EXPECT_EQ(frame->generation, 2u);
  EXPECT_EQ(frame->pixel(0, 0), (Rgba{99, 99, 99, 255}));
  EXPECT_EQ(kept.pixel(0, 0), (Rgba{10, 20, 30, 255})) << "an earlier snapshot never changes";

  server.join();  // the server closes the connection
  ASSERT_TRUE(reaches(session, State::Closed));
  EXPECT_EQ(session.status(), SessionStatus::closed());
  ASSERT_TRUE(wait_until([&] { return !session.send_input(KeyInput{true, 0x61}).has_value(); }));
  EXPECT_EQ(session.send_input(KeyInput{true, 0x61}).error(), "VNC session input channel is closed");
}

TEST(VncSession, ServerClosingDuringTheVersionExchangeFails) {
  rfb_test::ScriptedServer server([](int fd) { write_all(fd, Wire().text("RFB 003")); });
  VncSession session = start(server.port());
  ASSERT_TRUE(reaches(session, State::Failed));
  EXPECT_EQ(session.status(), SessionStatus::failed("failed to fill whole buffer"));
  EXPECT_FALSE(session.framebuffer_size().has_value());
}

TEST(VncSession, HandshakeErrorsFailWithTheirText) {
  struct Case {
    const char* name;
    Bytes server;
    std::string message;
  };
  const Case cases[] = {
      {"bad version", Wire().text("RFB 003.889\n"), "bad ProtocolVersion"},
      {"refused with reason",
       Wire().text("RFB 003.008\n").u8(1).u8(2).repeat(16, 7).u32(1).u32(9).text("Wrong key"), "Wrong key"},
      {"empty framebuffer",
       Wire().text("RFB 003.008\n").u8(1).u8(1).u32(0).u16(0).u16(768).repeat(16, 0).u32(0),
       "RFB framebuffer dimensions exceed the 16 megapixel limit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rfb_test::ScriptedServer server([&](int fd) {
      write_all(fd, c.server);
      rfb_test::peer_closed(fd);
    });
    VncSession session = start(server.port());
    ASSERT_TRUE(reaches(session, State::Failed));
    EXPECT_EQ(session.status().message, c.message);
  }
}

TEST(VncSession, RefusedConnectFails) {
  std::uint16_t port = 0;
  {
    rfb_test::ScriptedServer closed_at_once([](int) {});
    port = closed_at_once.port();
  }  // nobody listens there any more
  VncSession session = start(port);
  ASSERT_TRUE(reaches(session, State::Failed));
  EXPECT_EQ(session.status().message, "Connection refused");
}

TEST(VncSession, WithoutPasswordVncAuthUsesTheEmptyKey) {
  Bytes response;
  rfb_test::ScriptedServer server([&](int fd) {
    write_all(fd, Wire().text("RFB 003.008\n").u8(1).u8(2));
    read_bytes(fd, 12 + 1);
    write_all(fd, Wire().repeat(16, 0));
    response = read_bytes(fd, 16);
    write_all(fd, Wire().u32(1));  // refused, and no reason follows
  });
  VncSession session = start(server.port(), std::nullopt);
  ASSERT_TRUE(reaches(session, State::Failed));
  EXPECT_EQ(session.status().message, "authentication failed");
  server.join();
  EXPECT_EQ(response, to_bytes(vnc_auth_response(VncChallenge{}, "")));
}

TEST(VncSession, SilentServerIsAskedAgainEveryHalfSecond) {
  std::vector<std::chrono::steady_clock::time_point> requests;
  rfb_test::ScriptedServer server([&](int fd) {
    rfb_test::serve_handshake(fd, 8, 8);
    EXPECT_EQ(read_bytes(fd, 10), update_request(false, 8, 8));
    requests.push_back(std::chrono::steady_clock::now());
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(read_bytes(fd, 10), update_request(true, 8, 8));
      requests.push_back(std::chrono::steady_clock::now());
    }
  });
  VncSession session = start(server.port());
  server.join();
  ASSERT_EQ(requests.size(), 3u);
  for (std::size_t i = 1; i < requests.size(); ++i) {
    // The client counts from just after its own send, so allow for delivery on this side.
    EXPECT_GE(requests[i] - requests[i - 1], std::chrono::milliseconds(400)) << "request " << i;
  }
}

TEST(VncSession, InputQueueHoldsTwoHundredFiftySixAndSendsThemInOrderFirst) {
  std::promise<void> queued;
  Bytes received;
  rfb_test::ScriptedServer server([&](int fd) {
    write_all(fd, Wire().text("RFB 003.008\n").u8(1).u8(1));
    read_bytes(fd, 13);
    write_all(fd, Wire().u32(0));
    read_bytes(fd, 1);
    queued.get_future().wait();  // the client waits for ServerInit while the test queues input
    // ServerInit and, at once, an update the client reads only after draining its input.
    write_all(fd, Wire().u16(600).u16(400).repeat(16, 0).u32(0).u8(0).u8(0).u16(0));
    received = read_bytes(fd, 20 + 16 + 10 + 256 * 6 + 2 * 8 + 10);
  });
  VncSession session = start(server.port());
  for (std::uint16_t i = 0; i < 256; ++i) {
    ASSERT_TRUE(session.send_input(PointerInput{1, i, static_cast<std::uint16_t>(i + 1)}).has_value()) << i;
  }
  auto busy = session.send_input(PointerInput{0, 999, 999});
  ASSERT_FALSE(busy.has_value());
  EXPECT_EQ(busy.error(), "VNC input is busy; wait for the remote desktop to catch up");
  queued.set_value();
  ASSERT_TRUE(reaches(session, State::Connected));
  ASSERT_TRUE(wait_until([&] { return session.send_input(KeyInput{true, 0xff0d}).has_value(); }));
  ASSERT_TRUE(session.send_input(KeyInput{false, 0xff0d}).has_value());
  server.join();

  Wire expected;
  expected.raw(to_bytes(encode_set_pixel_format(kClientPixelFormat))).raw(to_bytes(encode_set_encodings()));
  expected.raw(update_request(false, 600, 400));
  for (std::uint16_t i = 0; i < 256; ++i) {
    expected.raw(to_bytes(encode_pointer_event(1, i, static_cast<std::uint16_t>(i + 1))));
  }
  const Bytes& want = expected.bytes();
  ASSERT_GE(received.size(), want.size());
  EXPECT_EQ(Bytes(received.begin(), received.begin() + static_cast<std::ptrdiff_t>(want.size())), want)
      << "the queued pointer events, in order, before the update was read";
  // Then the request that follows the applied update, and the two key events in some order
  // relative to it (they were queued while the thread was running).
  Bytes rest(received.begin() + static_cast<std::ptrdiff_t>(want.size()), received.end());
  const Bytes request = update_request(true, 600, 400);
  const Bytes down = to_bytes(encode_key_event(true, 0xff0d));
  const Bytes up = to_bytes(encode_key_event(false, 0xff0d));
  EXPECT_NE(std::search(rest.begin(), rest.end(), request.begin(), request.end()), rest.end());
  auto down_at = std::search(rest.begin(), rest.end(), down.begin(), down.end());
  auto up_at = std::search(rest.begin(), rest.end(), up.begin(), up.end());
  EXPECT_NE(down_at, rest.end());
  EXPECT_NE(up_at, rest.end());
  EXPECT_LT(down_at, up_at);
}

TEST(VncSession, DroppingTheHandleEndsTheConnection) {
  std::atomic<bool> closed{false};
  rfb_test::ScriptedServer server([&](int fd) {
    rfb_test::serve_handshake(fd, 4, 4);
    read_bytes(fd, 10);
    closed = rfb_test::peer_closed(fd);
  });
  {
    VncSession session = start(server.port());
    ASSERT_TRUE(reaches(session, State::Connected));
  }
  server.join();
  EXPECT_TRUE(closed);
}

TEST(VncSession, DecodingErrorAfterConnectedFails) {
  rfb_test::ScriptedServer server([](int fd) {
    rfb_test::serve_handshake(fd, 4, 4);
    read_bytes(fd, 10);
    write_all(fd, Wire().u8(0).u8(0).u16(1).rect(0, 0, 1, 1, -239));
    rfb_test::peer_closed(fd);
  });
  VncSession session = start(server.port());
  ASSERT_TRUE(reaches(session, State::Failed));
  EXPECT_EQ(session.status().message, "unsupported RFB encoding -239");
  std::optional<std::uint64_t> last_seen;
  auto frame = session.take_frame(last_seen);
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->generation, 0u) << "the half-painted update was never published";
}

TEST(SessionEnd, StatusRules) {
  const Error eof{ErrorKind::unexpected_end, "failed to fill whole buffer"};
  struct Case {
    SessionStatus before;
    Error error;
    SessionStatus after;
  };
  const Case cases[] = {
      {SessionStatus::connected(), eof, SessionStatus::closed()},
      {SessionStatus::connecting(), eof, SessionStatus::failed("failed to fill whole buffer")},
      {SessionStatus::failed("first"), eof, SessionStatus::failed("first")},
      {SessionStatus::failed("first"), Error{ErrorKind::invalid_data, "second"},
       SessionStatus::failed("first")},
      {SessionStatus::connecting(), Error{ErrorKind::connection_refused, "ECONNREFUSED text"},
       SessionStatus::failed("Connection refused")},
      {SessionStatus::connected(), Error{ErrorKind::timed_out, "x"},
       SessionStatus::failed("Connection timed out")},
      {SessionStatus::connected(), Error{ErrorKind::system, "Connection reset by peer"},
       SessionStatus::failed("Connection reset by peer")},
      {SessionStatus::connected(), Error{ErrorKind::invalid_data, "unknown server message 9"},
       SessionStatus::failed("unknown server message 9")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error.message);
    EXPECT_EQ(status_after_error(c.before, c.error), c.after);
  }
}

TEST(VncConnectParams, PasswordFromTheEnvironment) {
  struct Case {
    std::optional<std::string> value;
    std::optional<std::string> password;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {"", ""},
      {"s3cret", "s3cret"},
      {"bad\xff", std::nullopt},
  };
  for (const Case& c : cases) {
    test_support::ScopedEnv env("REMOTE_VNC_PASSWORD", c.value);
    const auto params = VncConnectParams::with_password_from_environment("host", 5901);
    EXPECT_EQ(params.password, c.password);
    EXPECT_EQ(params.port, 5901);
  }
}

}  // namespace
}  // namespace remote::rfb
