// The session against scripted servers: a 3.7 refusal on a silent socket, the quality switch,
// the cursor image, desktop size changes and requests, and the clipboard both ways.
#include <gtest/gtest.h>

#include <future>

#include "remote/rfb/client_messages.hpp"
#include "remote/rfb/clipboard.hpp"
#include "remote/rfb/encodings.hpp"
#include "remote/rfb/vnc_session.hpp"
#include "tests/remote/rfb/scripted_peer.hpp"

namespace remote::rfb {
namespace {

using namespace std::chrono_literals;
using rfb_test::Bytes;
using rfb_test::read_bytes;
using rfb_test::wait_until;
using rfb_test::Wire;
using rfb_test::write_all;
using session::SessionStatus;
using State = SessionStatus::State;

// Uses EXPECT_TRUE because the fatal ASSERT macros work only in functions that return void.
VncSession start(std::uint16_t port, varn_base::SetupLimits limits = {}) {
  auto session = VncSession::start({"127.0.0.1", port, std::nullopt}, limits);
  EXPECT_TRUE(session.has_value());
  return std::move(*session);
}

// Setup limits no test waits out: an outcome that arrives came from the protocol, not a limit.
constexpr varn_base::SetupLimits kNeverLimits{std::chrono::hours(1), std::chrono::hours(2)};

// Under 3.7 the four-byte result is the whole refusal. With limits of hours, a client that waited
// for a reason text would still be connecting when the 20 s waits run out.
TEST(VncSecurity37, FailedResultOnASilentOpenSocketFailsWithTheText) {
  std::promise<void> client_gone;
  rfb_test::ScriptedServer server([&](int fd) {
    write_all(fd, Wire().text("RFB 003.007\n").u8(1).u8(2));
    read_bytes(fd, 12 + 1);
    write_all(fd, Wire().repeat(16, 3));
    read_bytes(fd, 16);
    write_all(fd, Wire().u32(1));  // failed; a 3.7 server sends no reason and stays silent
    // The socket stays open until the client has given up on its own.
    EXPECT_TRUE(rfb_test::peer_closed(fd, 20s)) << "the client waited for a reason that never comes";
    client_gone.set_value();
  });
  VncSession session = start(server.port(), kNeverLimits);
  ASSERT_TRUE(wait_until([&] { return session.status().state == State::Failed; }, 20s));
  EXPECT_EQ(session.status(), SessionStatus::failed("authentication failed"));
  // Keeps the session alive until the server has seen the end of the stream, so that the close is
  // the client's own act and not the effect of destroying the handle.
  client_gone.get_future().wait();
}

// A connected scripted server that reads the client's first update request.
void serve_connected(int fd, std::uint16_t width, std::uint16_t height) {
  // Ten bytes is one complete update request. Taking it off the stream here lets each script start
  // with its own first message and count later reads from there.
  rfb_test::serve_handshake(fd, width, height);
  read_bytes(fd, 10);
}

// Quality levels are consecutive encoding numbers, so level 6 is looked up as the base constant
// plus 6.
bool offers_jpeg_quality(const std::vector<std::int32_t>& list, int quality) {
  return std::ranges::find(list, kPseudoJpegQuality0 + quality) != list.end();
}

TEST(VncSessionQuality, ChangingItResendsSetEncodingsAtOnce) {
  std::promise<std::vector<std::vector<std::int32_t>>> lists;
  std::promise<void> sent;
  rfb_test::ScriptedServer server([&](int fd) {
    serve_connected(fd, 4, 4);
    // Reading starts only after all four changes were made, so none of them depends on the server
    // draining the socket in between. The limit lets the script end if a failed assertion keeps
    // the promise from being set.
    sent.get_future().wait_for(10s);
    std::vector<std::vector<std::int32_t>> seen;
    for (int i = 0; i < 4; ++i) {
      seen.push_back(rfb_test::read_set_encodings(fd));
    }
    lists.set_value(seen);
  });
  VncSession session = start(server.port());
  ASSERT_TRUE(wait_until([&] { return session.status().state == State::Connected; }));
  for (VncQuality quality : {VncQuality::lossless, VncQuality::medium, VncQuality::low, VncQuality::high}) {
    ASSERT_TRUE(session.set_quality(quality).has_value());
  }
  sent.set_value();
  const auto seen = lists.get_future().get();
  ASSERT_EQ(seen.size(), 4u);
  for (const auto& list : seen) {
    // A list that never arrived comes back empty once the read deadline has passed, so this check
    // must precede front().
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.front(), kEncodingTight) << "Tight first in every quality";
  }
  // The whole range is counted, not a single level, because any entry in it would invite JPEG
  // data.
  EXPECT_EQ(std::ranges::count_if(seen[0], [](std::int32_t e) { return e >= -32 && e <= -23; }), 0)
      << "Lossless offers no JPEG";
  EXPECT_TRUE(offers_jpeg_quality(seen[1], 6));
  EXPECT_TRUE(offers_jpeg_quality(seen[2], 3));
  EXPECT_TRUE(offers_jpeg_quality(seen[3], 8));
  EXPECT_EQ(seen[3], offered_encodings(VncQuality::high));
}

TEST(VncSessionCursor, ImagesAndTheHiddenCursorReachTheEmbedder) {
  std::promise<void> first_taken;
  rfb_test::ScriptedServer server([&](int fd) {
    serve_connected(fd, 4, 4);
    // For a cursor the rectangle's position is the hotspot, here (1, 0). Two pixels follow, then
    // one mask byte for the single row, leftmost pixel in the top bit: 0x80 shows the red pixel
    // and leaves the green one transparent, which is why the expected alphas are 255 and 0.
    Wire cursor = Wire().u8(0).u8(0).u16(1).rect(1, 0, 2, 1, kPseudoCursor).pixel(255, 0, 0).pixel(0, 255, 0).u8(0x80);
    write_all(fd, cursor);
    read_bytes(fd, 10);
    first_taken.get_future().wait_for(10s);
    // A 0 by 0 cursor carries neither pixels nor mask, so the message ends with the rectangle
    // header.
    write_all(fd, Wire().u8(0).u8(0).u16(1).rect(0, 0, 0, 0, kPseudoCursor));
    read_bytes(fd, 10);
    rfb_test::peer_closed(fd);
  });
  VncSession session = start(server.port());
  std::optional<std::uint64_t> seen;
  std::optional<std::shared_ptr<const CursorImage>> cursor;
  // The predicate stores the result and tests it in one step. The same seen variable has to be
  // passed each time, as it is what keeps an image already taken from being returned again.
  ASSERT_TRUE(wait_until([&] { return (cursor = session.take_cursor(seen)).has_value(); }));
  EXPECT_EQ((*cursor)->width, 2);
  EXPECT_EQ((*cursor)->hotspot_x, 1);
  EXPECT_EQ((*cursor)->rgba, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 255, 0, 0}));
  EXPECT_FALSE(session.take_cursor(seen).has_value()) << "taken once";
  first_taken.set_value();
  ASSERT_TRUE(wait_until([&] { return (cursor = session.take_cursor(seen)).has_value(); }));
  EXPECT_TRUE((*cursor)->hidden());
}

// This rectangle does not hold a position: x carries the reason and y the status. The body lists
// one screen with id 77 that covers the full size.
Wire extended_size(std::uint16_t reason, std::uint16_t status, std::uint16_t w, std::uint16_t h) {
  Wire wire = Wire().u8(0).u8(0).u16(1).rect(reason, status, w, h, kPseudoExtendedDesktopSize).u8(1).repeat(3, 0);
  wire.u32(77).u16(0).u16(0).u16(w).u16(h).u32(0);
  return wire;
}

TEST(VncSessionDesktopSize, FollowsTheServerAndAsksForSizesWithAnswers) {
  std::promise<Bytes> first_request;
  std::promise<Bytes> second_request;
  std::promise<void> refusal_seen;
  std::promise<void> announce;
  rfb_test::ScriptedServer server([&](int fd) {
    serve_connected(fd, 4, 4);
    write_all(fd, Wire().u8(0).u8(0).u16(1).rect(0, 0, 6, 5, kPseudoDesktopSize));
    EXPECT_EQ(read_bytes(fd, 10), Bytes(Wire().u8(3).u8(0).u16(0).u16(0).u16(6).u16(5)))
        << "the whole new picture is asked for";
    // Holds the announcement back until the test has made a request the session must still turn
    // down; without this the two would race.
    announce.get_future().wait_for(10s);
    write_all(fd, extended_size(0, 0, 6, 5));  // announces SetDesktopSize support
    read_bytes(fd, 10);
    // 24 bytes are 8 of header plus 16 for the one screen.
    first_request.set_value(read_bytes(fd, 24));
    write_all(fd, extended_size(1, 1, 6, 5));  // prohibited
    read_bytes(fd, 10);
    // The 10 s deadline of the next read should start only when the test is ready to send its
    // second request.
    refusal_seen.get_future().wait_for(10s);
    second_request.set_value(read_bytes(fd, 24));
    write_all(fd, extended_size(1, 0, 9, 7));
    read_bytes(fd, 10);
    rfb_test::peer_closed(fd);
  });
  VncSession session = start(server.port());
  ASSERT_TRUE(wait_until([&] { return session.framebuffer_size() == FramebufferSize{6, 5}; }));
  const auto unsupported = session.request_desktop_size(8, 8);
  // Released before the assertions, so that a failure there does not leave the script waiting out
  // its limit.
  announce.set_value();
  ASSERT_FALSE(unsupported.has_value()) << "before the server says it can";
  EXPECT_EQ(unsupported.error(), kResizeUnsupportedText);
  ASSERT_TRUE(wait_until([&] { return session.can_resize_desktop(); }));
  // Turned down without sending anything: the server's next 24 bytes, compared below, are the
  // request for 10 by 8.
  EXPECT_EQ(session.request_desktop_size(0, 8).error(), kResizeInvalidText);
  ASSERT_TRUE(session.request_desktop_size(10, 8).has_value());
  const Bytes request = first_request.get_future().get();
  EXPECT_EQ(request, Bytes(Wire().u8(251).u8(0).u16(10).u16(8).u8(1).u8(0).u32(77).u16(0).u16(0).u16(10).u16(8).u32(0)))
      << "one screen, keeping the server's id";
  std::optional<std::uint64_t> seen;
  std::optional<std::string> notice;
  ASSERT_TRUE(wait_until([&] { return (notice = session.take_notice(seen)).has_value(); }));
  EXPECT_EQ(*notice, "Resize refused: the server does not allow it");
  EXPECT_EQ(session.framebuffer_size(), (FramebufferSize{6, 5}));
  refusal_seen.set_value();
  ASSERT_TRUE(session.request_desktop_size(9, 7).has_value());
  EXPECT_EQ(second_request.get_future().get().size(), 24u);
  ASSERT_TRUE(wait_until([&] { return session.framebuffer_size() == FramebufferSize{9, 7}; }));
  // Passing the same seen as for the refusal makes an empty result mean that nothing was added
  // since.
  EXPECT_FALSE(session.take_notice(seen).has_value()) << "a granted request is no notice";
}

TEST(VncSessionClipboard, PlainServerLatin1BothWaysAndTheCap) {
  std::promise<Bytes> client_text;
  rfb_test::ScriptedServer server([&](int fd) {
    serve_connected(fd, 4, 4);
    // The length counts Latin-1 bytes, one for each character, so this text has 5. The literal is
    // split because an e right after \xdf would be read as another hex digit.
    write_all(fd, Wire().u8(3).repeat(3, 0).u32(5).text("gr\xfc\xdf" "e"));
    const Bytes head = read_bytes(fd, 8);
    // Only the low byte of the big-endian length is used, which is enough for a text shorter than
    // 256 bytes.
    client_text.set_value(read_bytes(fd, head.size() == 8 ? head[7] : 0));
    write_all(fd, Wire().u8(3).repeat(3, 0).u32(kMaxClipboardBytes + 1).repeat(kMaxClipboardBytes + 1, 'z'));
    rfb_test::peer_closed(fd);
  });
  VncSession session = start(server.port());
  std::optional<std::uint64_t> seen;
  std::optional<std::string> text;
  ASSERT_TRUE(wait_until([&] { return (text = session.take_remote_clipboard(seen)).has_value(); }));
  EXPECT_EQ(*text, "gr\u00fc\u00dfe");
  // The refusal happens before anything reaches the socket; otherwise the server's 8-byte header
  // read would pick up this message and not the next one.
  EXPECT_EQ(session.send_clipboard(std::string(kMaxClipboardBytes + 1, 'a')).error(), kClipboardTooLargeToSendText);
  ASSERT_TRUE(session.send_clipboard("gr\u00fc\u00dfe \u4e2d\u6587").has_value());
  // The two characters with no Latin-1 form are left out, while the space before them stays, so 6
  // bytes arrive.
  EXPECT_EQ(client_text.get_future().get(), Bytes(Wire().text("gr\xfc\xdf" "e ")));
  std::optional<std::uint64_t> notices;
  std::optional<std::string> notice;
  ASSERT_TRUE(wait_until([&] { return (notice = session.take_notice(notices)).has_value(); }));
  EXPECT_EQ(*notice, kClipboardTooLargeReceivedText);
  EXPECT_EQ(session.status().state, State::Connected) << "an oversized clipboard ends nothing";
  // The oversized text did not replace the earlier one either: nothing newer than the first take
  // is on offer.
  EXPECT_FALSE(session.take_remote_clipboard(seen).has_value());
}

}  // namespace
}  // namespace remote::rfb
