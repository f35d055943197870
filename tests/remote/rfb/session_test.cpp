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
#include "tests/support/loopback/loopback_peers.hpp"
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

// The fixed-size encoders return arrays of differing lengths; turning them into Bytes lets them be
// compared with what read_bytes returns.
template <std::size_t N>
Bytes to_bytes(const std::array<std::uint8_t, N>& array) {
  return Bytes(array.begin(), array.end());
}

// Built with the client's own encoder, so comparisons against it show which request was sent and
// when, not whether the byte layout is right.
Bytes update_request(bool incremental, std::uint16_t w, std::uint16_t h) {
  return to_bytes(encode_update_request({incremental, 0, 0, w, h}));
}

VncSession start(std::uint16_t port, std::optional<std::string> password = std::nullopt) {
  auto session = VncSession::start({"127.0.0.1", port, std::move(password)});
  EXPECT_TRUE(session.has_value());
  return std::move(*session);
}

// Samples the status every 5 ms for up to 10 s. A state that lasts only briefly could slip between
// two samples, so wait only for states that hold until the test acts.
bool reaches(const VncSession& session, State state) {
  return wait_until([&] { return session.status().state == state; });
}

TEST(VncSession, ConnectsPublishesFramesAndClosesWhenTheServerLeaves) {
  std::promise<void> frame_seen;
  std::promise<void> second_seen;
  rfb_test::ScriptedServer server([&](int fd) {
    rfb_test::serve_handshake(fd, 3, 2);
    EXPECT_EQ(read_bytes(fd, 10), update_request(false, 3, 2));
    // Holds the first update back until the test has taken the blank frame; sent sooner, it could
    // replace generation 0 before anyone looked.
    frame_seen.get_future().wait();
    write_all(fd, Wire().u8(0).u8(0).u16(1).rect(0, 0, 1, 1, 0).pixel(10, 20, 30));
    EXPECT_EQ(read_bytes(fd, 10), update_request(true, 3, 2)) << "asked again right after the update";
    second_seen.get_future().wait();
    // The leading 2 is a complete one-byte message, the bell. The client has to step over exactly
    // that byte to find the update behind it.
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
  // Copied before the next update arrives, so the later check can tell whether painting touches
  // pixels that an earlier snapshot still shows.
  const FramebufferSnapshot kept = *frame;
  // An empty value stands for a viewer that has seen nothing, so it is given the current frame
  // even though last_seen has already moved past it.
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
  // The status can read Closed slightly before the input channel refuses events, so the first
  // refusal is awaited before its text is compared.
  ASSERT_TRUE(wait_until([&] { return !session.send_input(KeyInput{true, 0x61}).has_value(); }));
  EXPECT_EQ(session.send_input(KeyInput{true, 0x61}).error(), "VNC session input channel is closed");
}

TEST(VncSession, ServerClosingDuringTheVersionExchangeFails) {
  // Sends 7 of the 12 version bytes, then returns. The client's read for the full line meets the
  // end of the stream, which counts as a failure this early.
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
  // Each entry is everything the server sends, written in one go, as none of it depends on the
  // client's replies. In the escape case the three control bytes are removed and 11 visible
  // characters stay; with 498 letters and the three-byte ellipsis the text comes to 512 bytes. A
  // width of zero is reported with the same text as a picture that is too large.
  const Case cases[] = {
      {"bad version", Wire().text("RFB 003.889\n"), "bad ProtocolVersion"},
      {"refused with reason",
       Wire().text("RFB 003.008\n").u8(1).u8(2).repeat(16, 7).u32(1).u32(9).text("Wrong key"), "Wrong key"},
      // A refusal reason reaches the status cleaned of escapes and cut to a display length.
      {"reason with escapes, cut",
       Wire().text("RFB 003.008\n").u8(0).u32(11 + 2000).text("\x1b[2J\x1b]0;owned\x07" + std::string(2000, 'A')),
       "[2J]0;owned" + std::string(498, 'A') + "\u2026"},
      {"empty framebuffer",
       Wire().text("RFB 003.008\n").u8(1).u8(1).u32(0).u16(0).u16(768).repeat(16, 0).u32(0),
       "RFB framebuffer dimensions exceed the 16 megapixel limit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rfb_test::ScriptedServer server([&](int fd) {
      write_all(fd, c.server);
      // Keeps the socket open until the client leaves, so the failure comes from the bytes sent
      // and not from an early end of stream.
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
    // Listens only to obtain a port number that was free a moment ago; leaving the scope closes
    // the listener, so the connect below is refused.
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
    // The script ends here and its socket closes. The client must still report the failed
    // authentication, not the end of the stream it meets where a 3.8 reason would be.
    write_all(fd, Wire().u32(1));  // refused, and no reason follows
  });
  VncSession session = start(server.port(), std::nullopt);
  ASSERT_TRUE(reaches(session, State::Failed));
  EXPECT_EQ(session.status().message, "authentication failed");
  // The server thread writes response, so it may be read here only after the join.
  server.join();
  EXPECT_EQ(response, to_bytes(vnc_auth_response(VncChallenge{}, "")));
}

TEST(VncSession, SilentServerIsAskedAgainEveryHalfSecond) {
  std::vector<std::chrono::steady_clock::time_point> requests;
  rfb_test::ScriptedServer server([&](int fd) {
    rfb_test::serve_handshake(fd, 8, 8);
    EXPECT_EQ(read_bytes(fd, 10), update_request(false, 8, 8));
    requests.push_back(std::chrono::steady_clock::now());
    // No update is ever sent, so these two requests can only come from the client's own timer.
    // They are incremental, unlike the first.
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(read_bytes(fd, 10), update_request(true, 8, 8));
      requests.push_back(std::chrono::steady_clock::now());
    }
  });
  VncSession session = start(server.port());
  server.join();
  ASSERT_EQ(requests.size(), 3u);
  // Checks only that repeats do not come too early, leaving 100 ms of slack below the half second.
  // A repeat that never comes is caught on the server side, where the read gives up after 10 s and
  // the comparison fails.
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
    // Until ServerInit arrives the session thread is blocked in the handshake and takes nothing
    // from the queue, so the test can fill it to an exact count.
    queued.get_future().wait();  // the client waits for ServerInit while the test queues input
    // ServerInit and, at once, an update the client reads only after draining its input.
    write_all(fd, Wire().u16(600).u16(400).repeat(16, 0).u32(0).u8(0).u8(0).u16(0));
    // Adds up what the client sends: 20 for the pixel format, the encodings list, 10 for the first
    // request, 256 pointer events of 6 bytes, two key events of 8 and 10 for the follow-up
    // request. A wrong total either waits out the deadline or cuts off the tail searched below.
    received = read_bytes(fd, 20 + encode_set_encodings().size() + 10 + 256 * 6 + 2 * 8 + 10);
  });
  VncSession session = start(server.port());
  // Each event has its own coordinates, (0, 1) up to (255, 256), so a lost, repeated or swapped
  // one shows in the byte comparison.
  for (std::uint16_t i = 0; i < 256; ++i) {
    ASSERT_TRUE(session.send_input(PointerInput{1, i, static_cast<std::uint16_t>(i + 1)}).has_value()) << i;
  }
  // The 257th event is turned away at once; the call neither blocks nor pushes out an older event.
  // Its coordinates appear nowhere in the expected bytes.
  auto busy = session.send_input(PointerInput{0, 999, 999});
  ASSERT_FALSE(busy.has_value());
  EXPECT_EQ(busy.error(), "VNC input is busy; wait for the remote desktop to catch up");
  queued.set_value();
  ASSERT_TRUE(reaches(session, State::Connected));
  // The thread sends queued events one by one, so the queue may be full again after the first
  // free slot is taken: each key waits for its own slot.
  ASSERT_TRUE(wait_until([&] { return session.send_input(KeyInput{true, 0xff0d}).has_value(); }));
  ASSERT_TRUE(wait_until([&] { return session.send_input(KeyInput{false, 0xff0d}).has_value(); }));
  server.join();

  Wire expected;
  expected.raw(to_bytes(encode_set_pixel_format(kClientPixelFormat))).raw(encode_set_encodings());
  expected.raw(update_request(false, 600, 400));
  for (std::uint16_t i = 0; i < 256; ++i) {
    expected.raw(to_bytes(encode_pointer_event(1, i, static_cast<std::uint16_t>(i + 1))));
  }
  const Bytes& want = expected.bytes();
  // Must be fatal: with fewer bytes than wanted, the slices below would run past the end of
  // received.
  ASSERT_GE(received.size(), want.size());
  EXPECT_EQ(Bytes(received.begin(), received.begin() + static_cast<std::ptrdiff_t>(want.size())), want)
      << "the queued pointer events, in order, before the update was read";
  // Then the request that follows the applied update, and the two key events in some order
  // relative to it (they were queued while the thread was running).
  Bytes rest(received.begin() + static_cast<std::ptrdiff_t>(want.size()), received.end());
  const Bytes request = update_request(true, 600, 400);
  const Bytes down = to_bytes(encode_key_event(true, 0xff0d));
  const Bytes up = to_bytes(encode_key_event(false, 0xff0d));
  // Searched for and not compared as a block, because each key event may land before or after this
  // request depending on when its slot came free.
  EXPECT_NE(std::search(rest.begin(), rest.end(), request.begin(), request.end()), rest.end());
  auto down_at = std::search(rest.begin(), rest.end(), down.begin(), down.end());
  auto up_at = std::search(rest.begin(), rest.end(), up.begin(), up.end());
  EXPECT_NE(down_at, rest.end());
  EXPECT_NE(up_at, rest.end());
  // Both searches return the end when nothing is found, so this order check means something only
  // together with the two presence checks above.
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
    // The inner scope destroys the handle while the server is still running, so the close that the
    // server reports can only come from that.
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
    // The message and rectangle headers are well formed, and only the encoding number is unknown.
    // The client therefore fails after it has begun to apply the update.
    write_all(fd, Wire().u8(0).u8(0).u16(1).rect(0, 0, 1, 1, -1000));
    rfb_test::peer_closed(fd);
  });
  VncSession session = start(server.port());
  ASSERT_TRUE(reaches(session, State::Failed));
  EXPECT_EQ(session.status().message, "unsupported RFB encoding -1000");
  std::optional<std::uint64_t> last_seen;
  // A failed session still hands out its last snapshot; here that is the blank picture from the
  // start of the connection.
  auto frame = session.take_frame(last_seen);
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->generation, 0u) << "the half-painted update was never published";
}

// The session keeps its last snapshot in the frame slot; an update that paints nothing is
// neither copied nor offered to the UI again.
TEST(VncSession, UpdatesThatPaintNothingPublishNothing) {
  std::promise<void> empty_applied;
  std::promise<void> go_on;
  rfb_test::ScriptedServer server([&](int fd) {
    rfb_test::serve_handshake(fd, 2, 2);
    EXPECT_EQ(read_bytes(fd, 10), update_request(false, 2, 2));
    write_all(fd, Wire().u8(0).u8(0).u16(0));
    // The next request follows an applied update, so reading it proves that the empty one is done.
    // Only then can the test claim that no frame was published for it.
    EXPECT_EQ(read_bytes(fd, 10), update_request(true, 2, 2)) << "applied, then asked again";
    empty_applied.set_value();
    // Keeps the painting update away until the test has found the slot unchanged.
    go_on.get_future().wait();
    write_all(fd, Wire().u8(0).u8(0).u16(1).rect(1, 1, 1, 1, 0).pixel(5, 6, 7));
    read_bytes(fd, 10);
    rfb_test::peer_closed(fd);
  });
  VncSession session = start(server.port());
  std::optional<std::uint64_t> last_seen;
  std::optional<FramebufferSnapshot> frame;
  ASSERT_TRUE(wait_until([&] { return (frame = session.take_frame(last_seen)).has_value(); }));
  EXPECT_EQ(frame->generation, 0u);
  empty_applied.get_future().wait();
  EXPECT_FALSE(session.take_frame(last_seen).has_value()) << "nothing painted, nothing published";
  go_on.set_value();
  ASSERT_TRUE(wait_until([&] { return (frame = session.take_frame(last_seen)).has_value(); }));
  // Generations can skip, here from 0 to 2, so a viewer may compare them for change but must not
  // expect the next number.
  EXPECT_EQ(frame->generation, 2u) << "the empty update still counted";
  EXPECT_EQ(frame->pixel(1, 1), (Rgba{5, 6, 7, 255}));
}

using std::chrono::milliseconds;
// The first value bounds a wait without progress, the second the setup as a whole. They lie far
// enough apart for the expected texts to tell which one ended a case.
constexpr varn_base::SetupLimits kShortLimits{milliseconds(300), milliseconds(1500)};

// Servers that stall or trickle must not keep a session connecting: without progress for the
// first limit, or after the second in all, the setup fails with a clear text.
TEST(VncSessionSetup, LimitsEndASetupThatStallsOrTrickles) {
  const std::string silent = "connection timed out: no response from the server for 300 ms";
  struct Case {
    const char* name;
    std::function<std::uint16_t()> serve;
    std::string message;
  };
  // Declared outside the table so that each server outlives the lambda that starts it. The client
  // connects after serve has returned, and the server must still be there.
  std::optional<test_support::StalledListener> stalled;
  std::optional<rfb_test::ScriptedServer> scripted;
  std::optional<test_support::TricklingServer> trickling;
  const Case cases[] = {
      {"connect never completes",
       [&] { return stalled.emplace().port(); }, silent},
      {"silent after the version",
       [&] {
         return scripted
             .emplace([](int fd) {
               write_all(fd, Wire().text("RFB 003.008\n"));
               // Holds the socket open in silence; returning would close it and produce an
               // end-of-stream failure in place of the timeout.
               rfb_test::peer_closed(fd);
             })
             .port();
       },
       silent},
      {"3.7 refusal, socket kept open",
       [&] {
         return scripted
             .emplace([](int fd) {
               write_all(fd, Wire().text("RFB 003.007\n").u8(1).u8(2));
               read_bytes(fd, 12 + 1);
               write_all(fd, Wire().repeat(16, 3));
               read_bytes(fd, 16);
               write_all(fd, Wire().u32(1));  // no reason follows under 3.7
               rfb_test::peer_closed(fd);
             })
             .port();
       },
       "authentication failed"},
      {"reason trickled a byte at a time",
       [&] {
         // Announces a 1000-byte reason that would need 20 s at one byte every 20 ms. No gap comes
         // near 300 ms, so only the limit on the whole setup can end this case.
         const Bytes head = Wire().text("RFB 003.008\n").u8(0).u32(1000);
         return trickling.emplace(std::string(head.begin(), head.end()), 'r', milliseconds(20)).port();
       },
       "connection timed out: setup took longer than 1.5 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The port comes from c.serve(), so the server is already set up by the time the session
    // starts.
    auto session = VncSession::start({"127.0.0.1", c.serve(), std::nullopt}, kShortLimits);
    ASSERT_TRUE(session.has_value());
    ASSERT_TRUE(reaches(*session, State::Failed));
    EXPECT_EQ(session->status().message, c.message);
  }
}

// Whatever the thread is doing, a dropped handle ends it within a second: nothing else would.
TEST(VncSessionSetup, DroppedHandleIsNoticedInEveryState) {
  struct Case {
    const char* name;
    std::function<std::uint16_t()> serve;
    // Brings the session into the state; returns when it is there.
    std::function<void(VncSession&)> reach;
  };
  std::optional<test_support::StalledListener> stalled;
  std::optional<rfb_test::ScriptedServer> scripted;
  std::promise<void> there;
  std::promise<void> release;  // lets a server that must not read end
  // A promise can be fulfilled only once, so each scripted case gets new ones. They are replaced
  // before the server starts, since its script uses them by reference.
  const auto serve = [&](std::function<void(int)> script, std::optional<int> receive_buffer = std::nullopt) {
    there = std::promise<void>();
    release = std::promise<void>();
    return scripted.emplace(std::move(script), receive_buffer).port();
  };
  const auto wait_there = [&](VncSession&) { there.get_future().wait(); };
  // Each entry leaves the thread blocked in a different place: connecting, reading the handshake,
  // reading the rest of a message, and sending. In the first there is nothing to observe from
  // outside, so it simply gives the thread 200 ms to get there.
  const Case cases[] = {
      {"connecting", [&] { return stalled.emplace().port(); },
       [](VncSession&) { std::this_thread::sleep_for(milliseconds(200)); }},
      {"in the handshake",
       [&] {
         return serve([&](int fd) {
           write_all(fd, Wire().text("RFB 003.008\n"));
           // Having the client's 12 version bytes shows that it is inside the handshake, where it
           // now waits for the security types.
           read_bytes(fd, 12);
           there.set_value();
           rfb_test::peer_closed(fd);
         });
       },
       wait_there},
      {"in the middle of a message",
       [&] {
         return serve([&](int fd) {
           rfb_test::serve_handshake(fd, 4, 4);
           read_bytes(fd, 10);
           // These are only the first two bytes of an update. The rectangle count is missing, so
           // the client stays in the middle of a read; the pause gives it time to get there.
           write_all(fd, Wire().u8(0).u8(0));  // an update, then nothing more
           std::this_thread::sleep_for(milliseconds(100));
           there.set_value();
           rfb_test::peer_closed(fd);
         });
       },
       wait_there},
      {"sending to a server that stopped reading",
       [&] {
         // A small receive buffer fills after a few thousand events instead of megabytes.
         return serve(
             [&](int fd) {
               rfb_test::serve_handshake(fd, 4, 4);
               read_bytes(fd, 10);
               // Must not be peer_closed, which would drain the socket and free the blocked
               // sender. The limit lets the script end even if release is never set.
               release.get_future().wait_for(std::chrono::seconds(30));
             },
             4096);
       },
       [](VncSession& session) {
         ASSERT_TRUE(reaches(session, State::Connected));
         // Until the queue stays full: the thread is stuck in a send.
         auto full_since = std::chrono::steady_clock::now();
         // Every accepted event restarts the window, so the loop ends only after half a second in
         // which the full queue gave up no slot.
         while (std::chrono::steady_clock::now() - full_since < milliseconds(500)) {
           if (session.send_input(PointerInput{0, 1, 1}).has_value()) {
             full_since = std::chrono::steady_clock::now();
           }
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Threads are counted by name across the process, so one left over from an earlier test or
    // case would spoil the count of 1 below.
    ASSERT_TRUE(test_support::threads_end("remote-vnc", std::chrono::seconds(10)));
    {
      auto session = VncSession::start({"127.0.0.1", c.serve(), std::nullopt});
      ASSERT_TRUE(session.has_value());
      c.reach(*session);
      EXPECT_EQ(test_support::threads_named("remote-vnc"), 1);
      EXPECT_NE(session->status().state, State::Failed) << session->status().message;
    }
    // Checked before the server is released or destroyed; otherwise the thread might end because
    // the connection closed, and the dropped handle would prove nothing.
    EXPECT_TRUE(test_support::threads_end("remote-vnc", std::chrono::seconds(1)));
    // Set for every case, including those whose script does not wait for it. That is harmless
    // because the next scripted case installs a new promise first.
    release.set_value();
    scripted.reset();
  }
}

// Replacing a session by move assignment ends the replaced one as dropping it would.
TEST(VncSessionSetup, MoveAssignmentEndsTheReplacedSession) {
  test_support::StalledListener stalled;
  ASSERT_TRUE(test_support::threads_end("remote-vnc", std::chrono::seconds(10)));
  // Neither connect completes against this listener, so both threads stay busy and the count can
  // fall only through the assignment.
  auto first = VncSession::start({"127.0.0.1", stalled.port(), std::nullopt});
  auto second = VncSession::start({"127.0.0.1", stalled.port(), std::nullopt});
  ASSERT_TRUE(first.has_value() && second.has_value());
  // Both threads must have been seen first, or a count of 1 could just mean that the second had
  // not started yet.
  ASSERT_TRUE(wait_until([] { return test_support::threads_named("remote-vnc") == 2; }));
  *first = std::move(*second);
  EXPECT_TRUE(wait_until([] { return test_support::threads_named("remote-vnc") == 1; }, milliseconds(1000)));
}

TEST(SessionEnd, StatusRules) {
  // One error with two meanings: the end of the stream closes a connected session normally but is
  // a failure while still connecting.
  const Error eof{ErrorKind::unexpected_end, "failed to fill whole buffer"};
  struct Case {
    SessionStatus before;
    Error error;
    SessionStatus after;
  };
  // The rules in the table: a failed status keeps its first text whatever follows, refused and
  // timed-out connections get a fixed text in place of the error's own, and the other kinds pass
  // their message through unchanged.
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
      {SessionStatus::connecting(), Error{ErrorKind::setup_limit, "connection timed out: no response"},
       SessionStatus::failed("connection timed out: no response")},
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
  // An unset variable and an empty one differ: the first gives no password, the second an empty
  // one. The last value is not valid UTF-8 and is treated as if no password were set.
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
