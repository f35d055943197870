// The handshake and the non-update server messages against scripted servers on a socketpair.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <optional>
#include <string>

#include "remote/rfb/client_messages.hpp"
#include "remote/rfb/handshake.hpp"
#include "remote/rfb/security.hpp"
#include "remote/rfb/server_init.hpp"
#include "remote/rfb/server_messages.hpp"
#include "remote/rfb/socket_stream.hpp"
#include "remote/rfb/version.hpp"
#include "remote/rfb/vnc_auth.hpp"
#include "remote/rfb/wire.hpp"
#include "tests/remote/rfb/scripted_peer.hpp"

namespace remote::rfb {
namespace {

using rfb_test::Bytes;
using rfb_test::hex;
using rfb_test::Wire;

// Runs the client side of the handshake and the message dispatcher against server bytes scripted
// in advance, and checks the message encoders and pixel decoders directly. A Conversation plays
// the script from a background writer while the test calls one client step. Then next_byte() shows
// where that step stopped reading, usually by finding this sentinel, and client_wrote() returns
// what it sent. Since client_wrote() shuts the client's sending side, it has to follow the last
// step that sends.
constexpr std::uint8_t kSentinel = 0xEE;

// A client stream over a socketpair whose server end has already been fed `server_bytes`.
struct Conversation {
  // With keep_open, a client that reads past the script waits until the read limit instead of
  // seeing the end of the stream. Tests that need that end pass Then::close.
  explicit Conversation(const Bytes& server_bytes,
                        rfb_test::BackgroundWriter::Then then = rfb_test::BackgroundWriter::Then::keep_open)
      : pair(rfb_test::make_socket_pair()), client([&] {
          // The limit is set through the pair's descriptor, so this must come before the next line
          // moves that descriptor into the stream.
          rfb_test::limit_blocking_reads(pair.client.get());
          return SocketStream(std::move(pair.client));
        }()) {
    // Writing in the background keeps the constructor from blocking on scripts larger than the
    // socket buffer, such as the 1 MiB reason, since the client has not begun to read yet.
    writer.emplace(pair.server.get(), server_bytes, then);
  }
  ~Conversation() {
    ::shutdown(pair.server.get(), SHUT_RDWR);  // lets a writer still blocked on a full socket end
    writer.reset();
  }

  // Everything the client wrote: its sending side is shut first, so the read ends there.
  Bytes client_wrote() {
    ::shutdown(client.fd(), SHUT_WR);
    // The shutdown closes one direction, so the client can still read afterwards but can no longer
    // send.
    return rfb_test::read_bytes(pair.server.get(), 1 << 20);
  }
  // The next byte the client would read: proves how much the last step consumed.
  std::optional<std::uint8_t> next_byte() {
    // This consumes the byte, so a second call sees the one after it. A failed read becomes an
    // empty optional, which compares unequal to an expected byte and fails the test cleanly.
    auto byte = wire::read_u8(client);
    return byte ? std::optional(*byte) : std::nullopt;
  }

  // Declared before the stream because members are built in this order and the stream takes its
  // descriptor from the pair. Afterwards the client end is owned by the stream, and the pair keeps
  // the server end.
  rfb_test::SocketPair pair;
  SocketStream client;
  // Optional so that it can start in the constructor body, once the stream is ready, and be ended
  // by the destructor before the sockets close.
  std::optional<rfb_test::BackgroundWriter> writer;
};

// The encoders return fixed arrays of differing lengths; as Bytes they compare directly with the
// output of hex().
template <std::size_t N>
Bytes to_bytes(const std::array<std::uint8_t, N>& array) {
  return Bytes(array.begin(), array.end());
}

std::string text_of(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// The server's version picks one of the minors 3, 7 and 8, and the reply names that choice instead
// of echoing the server: "RFB 003.005" is answered with 003.003 and "RFB 004.001" with 003.008. In
// the table 255 is accepted and 256 is not, a space is tolerated after the digits but not before
// them, and signs are refused.
TEST(VersionExchange, AnswersEachServerVersionOrRejectsIt) {
  struct Case {
    const char* server;
    std::optional<std::uint8_t> minor;  // nothing: "bad ProtocolVersion"
  };
  const Case cases[] = {
      {"RFB 003.008\n", 8},
      {"RFB 003.889\n", std::nullopt},
      {"RFB 003.005\n", 3},
      {"RFB 004.001\n", 8},
      {"RFB 003.07 \n", 7},
      {"RFB 003.007\n", 7},
      {"RFB 003.003\n", 3},
      {"RFB 002.009\n", 3},
      {"RFB 003.255\n", 8},
      {"RFB 003.256\n", std::nullopt},
      {"RFB 003+008\n", std::nullopt},
      {"XFB 003.008\n", std::nullopt},
      {"RFB 003.0x8\n", std::nullopt},
      {"RFB 003.\xff\xff\xff\n", std::nullopt},
      {"RFB -03.008\n", std::nullopt},
      {"RFB  03.008\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.server);
    Conversation talk(Wire().text(c.server));
    auto minor = exchange_versions(talk.client);
    if (c.minor) {
      ASSERT_TRUE(minor.has_value()) << minor.error().message;
      EXPECT_EQ(*minor, *c.minor);
      // Twelve characters and the terminating zero. The minor is widened to unsigned because %u
      // expects that type.
      char reply[13];
      std::snprintf(reply, sizeof reply, "RFB 003.%03u\n", unsigned{*c.minor});
      EXPECT_EQ(text_of(talk.client_wrote()), reply);
    } else {
      ASSERT_FALSE(minor.has_value());
      EXPECT_EQ(minor.error(), (Error{ErrorKind::invalid_data, "bad ProtocolVersion"}));
      EXPECT_TRUE(talk.client_wrote().empty()) << "no reply to a bad version";
    }
  }
}

TEST(VersionExchange, PeerClosingMidVersionIsAnEndOfStream) {
  // Seven of the twelve version bytes arrive before the close. The failure must be reported as a
  // truncated stream, not as a bad version.
  Conversation talk(Wire().text("RFB 003"), rfb_test::BackgroundWriter::Then::close);
  auto minor = exchange_versions(talk.client);
  ASSERT_FALSE(minor.has_value());
  EXPECT_EQ(minor.error(), (Error{ErrorKind::unexpected_end, "failed to fill whole buffer"}));
}

struct SecurityCase {
  const char* name;
  std::uint8_t minor;
  Bytes server;  // everything the server sends, followed by a sentinel byte when it succeeds
  std::optional<std::string> password;
  Bytes client;  // exactly what the client must send (nothing more)
  // Nothing means the handshake must succeed, and then the sentinel must be the next byte.
  std::optional<Error> error;
};

// Under 3.7 and 3.8 the server lists its types after a count byte and the client answers with one;
// a count of zero is followed by a reason. Under 3.3 the server dictates the type as a 32-bit
// number and the client sends no choice. With type None, the 32-bit result is read for 3.8 but not
// for 3.7 or 3.3.
TEST(SecurityHandshake, ChoosesAndFinishesPerVersion) {
  const Error unsupported_type{ErrorKind::unsupported, "no supported VNC security type"};
  // The value 0x0101 must be handled as 257: cut to its low byte it would be 1 and pass for None.
  // In a reason, the invalid byte 0xff is replaced by U+FFFD, written EF BF BD. The oversized
  // reason is refused from its length field, as a single byte of it is supplied.
  const SecurityCase cases[] = {
      {"3.8 None wins over VNC auth",
       8,
       Wire().u8(2).u8(2).u8(1).u32(0).u8(kSentinel),
       std::nullopt,
       {1},
       {}},
      {"3.8 None wins with a password", 8, Wire().u8(2).u8(2).u8(1).u32(0).u8(kSentinel), "secret", {1}, {}},
      {"3.7 None has no SecurityResult", 7, Wire().u8(2).u8(1).u8(2).u8(kSentinel), std::nullopt, {1}, {}},
      {"only type 16", 8, Wire().u8(1).u8(16), std::nullopt, {}, unsupported_type},
      {"3.3 None", 3, Wire().u32(1).u8(kSentinel), std::nullopt, {}, {}},
      {"3.3 type above 255",
       3,
       Wire().u32(0x0101),
       std::nullopt,
       {},
       Error{ErrorKind::unsupported, "unhandled security type 257"}},
      {"3.3 failure value 0",
       3,
       Wire().u32(0),
       std::nullopt,
       {},
       Error{ErrorKind::unsupported, "unhandled security type 0"}},
      {"3.3 type 16",
       3,
       Wire().u32(16),
       std::nullopt,
       {},
       Error{ErrorKind::unsupported, "unhandled security type 16"}},
      {"zero types with reason",
       8,
       Wire().u8(0).u32(8).text("go away!"),
       std::nullopt,
       {},
       Error{ErrorKind::permission_denied, "go away!"}},
      {"zero types, reason not UTF-8",
       7,
       Wire().u8(0).u32(3).text("a\xff"
                                "b"),
       std::nullopt,
       {},
       Error{ErrorKind::permission_denied,
             "a\xEF\xBF\xBD"
             "b"}},
      {"zero types, reason over 1 MiB",
       8,
       Wire().u8(0).u32(1024 * 1024 + 1).text("x"),
       std::nullopt,
       {},
       Error{ErrorKind::invalid_data, "RFB reason string exceeds the 1 MiB limit"}},
      {"3.8 None refused with reason",
       8,
       Wire().u8(1).u8(1).u32(1).u32(4).text("nope"),
       std::nullopt,
       {1},
       Error{ErrorKind::permission_denied, "nope"}},
  };
  for (const SecurityCase& c : cases) {
    SCOPED_TRACE(c.name);
    Conversation talk(c.server);
    auto done = perform_security_handshake(talk.client, c.minor, c.password);
    if (c.error) {
      ASSERT_FALSE(done.has_value());
      EXPECT_EQ(done.error(), *c.error);
    } else {
      ASSERT_TRUE(done.has_value()) << done.error().message;
      EXPECT_EQ(talk.next_byte(), kSentinel) << "consumed exactly the handshake";
    }
    // Checked after failures too, so a refused handshake must not have sent anything beyond the
    // listed bytes.
    EXPECT_EQ(talk.client_wrote(), c.client);
  }
}

// Partner of the "reason over 1 MiB" row: 1,048,576 bytes are accepted, one more is not. Comparing
// the entire message shows that nothing was cut off.
TEST(SecurityHandshake, ReasonUpToTheBoundIsReportedWhole) {
  const std::string reason(1024 * 1024, 'r');
  Conversation talk(Wire().u8(0).u32(static_cast<std::uint32_t>(reason.size())).text(reason));
  auto done = perform_security_handshake(talk.client, 8, std::nullopt);
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error().kind, ErrorKind::permission_denied);
  EXPECT_EQ(done.error().message, reason);
}

// FIPS 46 test key 133457799BBCDFF1 without its parity bits is 12 34 56 78 9A BC DE F0; each
// bit-reversed gives the password bytes below, so the response is a published DES vector.
const std::string kVectorPassword = "H,j\x1EY={\x0F";
// Sixteen bytes make two DES blocks. They are encrypted separately under the same key, so the
// first half of a response depends on the first half of the challenge alone.
const Bytes kVectorChallenge = hex("0123456789abcdef fedcba9876543210");

// The password passes through the complete 3.8 exchange: one type offered, the client's choice,
// the challenge, the response and the result. The 8-byte and 10-byte passwords must give the same
// response, because the key has room for eight bytes.
TEST(VncAuthentication, ResponseMatchesKnownDesVectors) {
  struct Case {
    const char* name;
    std::optional<std::string> password;
    Bytes response;
  };
  const Case cases[] = {
      {"8 bytes", kVectorPassword, hex("85e813540f0ab405 4ab65b3d4b061518")},
      {"10 bytes: only the first 8 count", kVectorPassword + "zz", hex("85e813540f0ab405 4ab65b3d4b061518")},
      {"3 bytes: padded with zero key bytes", std::string("H,j"), hex("041b117bcd5a8e2d 2edf979ba459d841")},
      {"no password: the all-zero key", std::nullopt, hex("617b3a0ce8f07100 9231f236ff9aa95c")},
      {"empty password: the all-zero key", std::string(), hex("617b3a0ce8f07100 9231f236ff9aa95c")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The script holds the challenge and the result before the client has answered, which works
    // because the client reads them in order. A fixed challenge makes the response predictable.
    Conversation talk(Wire().u8(1).u8(2).raw(kVectorChallenge).u32(0).u8(kSentinel));
    auto done = perform_security_handshake(talk.client, 8, c.password);
    ASSERT_TRUE(done.has_value()) << done.error().message;
    EXPECT_EQ(talk.next_byte(), kSentinel);
    // The chosen type byte comes first, then the 16 response bytes, with nothing in between or
    // after.
    EXPECT_EQ(talk.client_wrote(), Wire().u8(2).raw(c.response).bytes());
  }
}

TEST(VncAuthentication, KeyBytesAreBitReversed) {
  // The letter a is 0x61, or 01100001, which reversed is 10000110, or 0x86. Five letters fill the
  // key and "fgh" is dropped. The literal is split because a hex escape takes in all the hex
  // digits after it, so "\x0f" would otherwise swallow the letters a to f.
  EXPECT_EQ(vnc_auth_key("\x01\x80\x0f"
                         "abcdefgh"),
            (std::array<std::uint8_t, 8>{0x80, 0x01, 0xf0, 0x86, 0x46, 0xc6, 0x26, 0xa6}));
}

// A reason follows a failed result under 3.8 alone; the older versions get a fixed text. A reason
// longer than the bound also falls back to that text, so the caller still sees permission_denied
// and not the invalid_data that the same excess causes after a zero type count.
TEST(VncAuthentication, RefusalWithAndWithoutReason) {
  struct Case {
    const char* name;
    std::uint8_t minor;
    Bytes server;
    std::string message;
  };
  const Case cases[] = {
      {"3.8 with reason", 8,
       Wire().u8(1).u8(2).raw(kVectorChallenge).u32(1).u32(21).text("Authentication failed"),
       "Authentication failed"},
      {"3.7 without reason", 7, Wire().u8(1).u8(2).raw(kVectorChallenge).u32(1), "authentication failed"},
      {"3.3 without reason", 3, Wire().u32(2).raw(kVectorChallenge).u32(1), "authentication failed"},
      {"reason over the bound", 8, Wire().u8(1).u8(2).raw(kVectorChallenge).u32(2).u32(0x7fffffff),
       "authentication failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Closing after the script means that a client which went on reading would meet the end of the
    // stream at once instead of waiting for the read limit.
    Conversation talk(c.server, rfb_test::BackgroundWriter::Then::close);
    auto done = perform_security_handshake(talk.client, c.minor, "pw");
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error(), (Error{ErrorKind::permission_denied, c.message}));
  }
}

// Builds the message up to the name length; the caller appends the name itself. The 16 zero bytes
// stand where the server's pixel format goes, and the tests expect the client to accept them.
Bytes server_init(std::uint16_t width, std::uint16_t height, std::uint32_t name_length) {
  return Wire().u16(width).u16(height).repeat(16, 0).u32(name_length);
}

// The size limit applies to the product, not to each side: 4096 × 4096 = 16,777,216 is the largest
// area taken, 65535 × 256 = 16,776,960 fits and 65535 × 257 = 16,842,495 does not. A zero side
// gets the same error as an oversized one.
TEST(ServerInitLimits, AtTheLimitAndOnePast) {
  const Error name_error{ErrorKind::invalid_data, "RFB server name exceeds the 16 KiB limit"};
  const Error size_error{ErrorKind::invalid_data, "RFB framebuffer dimensions exceed the 16 megapixel limit"};
  struct Case {
    std::uint16_t width, height;
    std::uint32_t name_length;
    std::optional<Error> error;
  };
  const Case cases[] = {
      {1024, 768, 16'384, {}},      {1024, 768, 16'385, name_error}, {4096, 4096, 0, {}},
      {4097, 4096, 0, size_error},  {0, 768, 0, size_error},         {1024, 0, 0, size_error},
      {65535, 256, 0, {}},          {65535, 257, 0, size_error},     {1, 1, 0, {}},
      {0, 768, 16'385, name_error},  // the name is checked first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " name " +
                 std::to_string(c.name_length));
    // Name bytes are 0x4E ('N'); a sentinel follows them.
    Wire server = Wire().raw(server_init(c.width, c.height, c.name_length));
    // A rejected row needs just one name byte, which must still be unread afterwards. An accepted
    // row supplies the full name, so the sentinel comes next only if the name was consumed.
    server.repeat(c.error ? 1 : c.name_length, 'N').u8(kSentinel);
    Conversation talk(server);
    auto init = read_server_init(talk.client);
    if (c.error) {
      ASSERT_FALSE(init.has_value());
      EXPECT_EQ(init.error(), *c.error);
      EXPECT_EQ(talk.next_byte(), 'N') << "rejected before any name byte was read";
    } else {
      ASSERT_TRUE(init.has_value()) << init.error().message;
      EXPECT_EQ(*init, (ServerInit{c.width, c.height}));
      EXPECT_EQ(talk.next_byte(), kSentinel);
    }
  }
}

// Covers the complete sequence: version, security choice, ClientInit, then the pixel format and
// the encodings after the server's reply. The script is written up front, so the order is checked
// through the bytes the client sent.
TEST(Handshake, SendsTheFixedClientMessagesInOrder) {
  Conversation talk(
      Wire().text("RFB 003.008\n").u8(1).u8(1).u32(0).raw(server_init(800, 600, 4)).text("desk"));
  auto init = run_handshake(talk.client, std::nullopt);
  ASSERT_TRUE(init.has_value()) << init.error().message;
  EXPECT_EQ(*init, (ServerInit{800, 600}));
  // The hex line is a SetPixelFormat message: type 0, three padding bytes and the 16-byte format.
  // The run is given no quality, so the encodings must be those for VncQuality::high.
  const Bytes expected = Wire()
                             .text("RFB 003.008\n")
                             .u8(1)  // None
                             .u8(1)  // ClientInit, shared
                             .raw(hex("00 000000 20 18 00 01 00FF 00FF 00FF 10 08 00 000000"))
                             .raw(encode_set_encodings(VncQuality::high));
  EXPECT_EQ(talk.client_wrote(), expected);
}

TEST(ClientMessages, ExactLayouts) {
  EXPECT_EQ(to_bytes(encode_update_request({true, 1, 2, 0x0304, 0xfffe})), hex("03 01 0001 0002 0304 fffe"));
  EXPECT_EQ(to_bytes(encode_update_request({false, 0, 0, 800, 600})), hex("03 00 0000 0000 0320 0258"));
  EXPECT_EQ(to_bytes(encode_key_event(true, 0xff0d)), hex("04 01 0000 0000ff0d"));
  // The keysym fills four bytes, so a value above 16 bits such as 0x10020ac must come through
  // whole. The two zero bytes before it are padding.
  EXPECT_EQ(to_bytes(encode_key_event(false, 0x10020ac)), hex("04 00 0000 010020ac"));
  EXPECT_EQ(to_bytes(encode_pointer_event(5, 0x0102, 0xffff)), hex("05 05 0102 ffff"));
  EXPECT_EQ(to_bytes(encode_pixel_format(kClientPixelFormat)),
            hex("20 18 00 01 00 FF 00 FF 00 FF 10 08 00 00 00 00"));
}

TEST(PixelFormat, AnyNonZeroFlagCountsAsSet) {
  // The third and fourth bytes are the big-endian and true-colour flags. They hold 0xff so that a
  // comparison with 1 would fail.
  const auto bytes = hex("20 18 ff ff 00 FF 00 FF 00 FF 10 08 00 00 00 00");
  const PixelFormat format = decode_pixel_format(std::span<const std::uint8_t, 16>(bytes.data(), 16));
  EXPECT_TRUE(format.true_colour);
  EXPECT_TRUE(format.big_endian);
  EXPECT_EQ(format.red_shift, 16);
  EXPECT_EQ(format.blue_max, 255);
}

// A channel is shifted down, masked by its maximum and scaled with rounding as (value × 255 + max
// / 2) / max. For 565 green, 0x0400 shifted by 5 is 32, and (8160 + 31) / 63 gives 130. A maximum
// of 0 must yield 0, since the formula would divide by zero.
TEST(PixelFormat, WirePixelsOfOtherFormatsScaleToEightBits) {
  const PixelFormat rgb565_big{31, 63, 31, 16, 16, 11, 5, 0, true, true};
  const PixelFormat bgr233{7, 7, 3, 8, 8, 0, 3, 6, false, true};
  const PixelFormat no_green{255, 0, 255, 32, 24, 16, 8, 0, false, true};
  struct Case {
    const char* name;
    PixelFormat format;
    Bytes wire;
    Rgba colour;
  };
  // The client format is little-endian, so the bytes 11 22 33 00 form 0x00332211 and red, at shift
  // 16, is 0x33. The fourth byte is ignored and alpha is set to 255.
  const Case cases[] = {
      {"client format", kClientPixelFormat, hex("11 22 33 00"), {0x33, 0x22, 0x11, 0xff}},
      {"565 white", rgb565_big, hex("ff ff"), {255, 255, 255, 255}},
      {"565 pure red", rgb565_big, hex("f8 00"), {255, 0, 0, 255}},
      {"565 mid green", rgb565_big, hex("04 00"), {0, 130, 0, 255}},  // (32*255+31)/63
      {"233 blue", bgr233, hex("c0"), {0, 0, 255, 255}},
      {"233 red 1 of 7", bgr233, hex("01"), {36, 0, 0, 255}},  // (255+3)/7
      {"max 0 gives 0", no_green, hex("11 22 33 00"), {0x33, 0, 0x11, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode_pixel(c.format, c.wire.data()), c.colour);
    Rgba out{};
    // The bulk decoder must agree with the single-pixel one in every format of the table.
    decode_pixels(c.format, c.wire.data(), 1, out.data());
    EXPECT_EQ(out, c.colour);
  }
}

struct DispatchCase {
  const char* name;
  Bytes message;  // after the type byte
  // Kept apart from the message because the dispatcher is handed the type, already read by its
  // caller.
  std::uint8_t type;
  std::optional<Error> error;
};

TEST(ServerMessages, ConsumeExactlyTheirBytes) {
  // A colour map entry is three 16-bit values, so 2 colours take 12 bytes. Cut text beyond 1 MiB
  // is read past without an error, which keeps the stream aligned on the next message. An unknown
  // type has no known length to skip, so it has to be an error.
  const DispatchCase cases[] = {
      {"Bell", {}, 2, {}},
      {"SetColourMapEntries with 0 colours", Wire().u8(0).u16(0).u16(0), 1, {}},
      {"SetColourMapEntries with 2 colours", Wire().u8(0).u16(5).u16(2).repeat(12, 0x77), 1, {}},
      {"ServerCutText of length 0", Wire().repeat(3, 0).u32(0), 3, {}},
      {"ServerCutText of length 5", Wire().repeat(3, 0).u32(5).text("hello"), 3, {}},
      {"ServerCutText over 1 MiB is skipped", Wire().repeat(3, 0).u32(1024 * 1024 + 1).repeat(1024 * 1024 + 1, 'x'),
       3, {}},
      {"unknown type 4", {}, 4, Error{ErrorKind::invalid_data, "unknown server message 4"}},
      {"unknown type 255", {}, 255, Error{ErrorKind::invalid_data, "unknown server message 255"}},
  };
  for (const DispatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    Conversation talk(Wire().raw(c.message).u8(kSentinel));
    Framebuffer framebuffer(4, 4);
    DecoderState decoders;
    auto done = dispatch_server_message(talk.client, c.type, framebuffer, decoders);
    if (c.error) {
      ASSERT_FALSE(done.has_value());
      EXPECT_EQ(done.error(), *c.error);
      // After an error the position in the stream is not checked.
      continue;
    }
    ASSERT_TRUE(done.has_value()) << done.error().message;
    EXPECT_FALSE(done->update.has_value()) << "no update was applied";
    EXPECT_EQ(framebuffer.generation(), 0u);
    EXPECT_EQ(talk.next_byte(), kSentinel);
  }
}

// Exactly 1 MiB of text is returned to the caller, unlike the table row with one byte more, which
// checks just that the stream stays in step.
TEST(ServerMessages, CutTextAtTheBoundIsSkippedWhole) {
  Conversation talk(Wire().repeat(3, 0).u32(1024 * 1024).repeat(1024 * 1024, 'c').u8(kSentinel));
  Framebuffer framebuffer(4, 4);
  DecoderState decoders;
  auto done = dispatch_server_message(talk.client, kServerCutText, framebuffer, decoders);
  ASSERT_TRUE(done.has_value()) << done.error().message;
  ASSERT_TRUE(done->cut_text.has_value());
  ASSERT_TRUE(std::holds_alternative<PlainCutText>(*done->cut_text)) << "1 MiB exactly is taken";
  // The filler is ASCII, one byte per character in UTF-8, so the size equals the length sent.
  EXPECT_EQ(std::get<PlainCutText>(*done->cut_text).utf8.size(), 1024u * 1024u);
  EXPECT_EQ(talk.next_byte(), kSentinel);
}

TEST(ServerMessages, BellBetweenTwoUpdatesChangesNothing) {
  // Three messages in a row: an update with one raw 1 × 1 rectangle, a Bell (type 2) and an update
  // with no rectangles.
  Conversation talk(Wire().u8(0).u8(0).u16(1).rect(0, 0, 1, 1, 0).pixel(1, 2, 3).u8(2).u8(0).u8(0).u16(0));
  Framebuffer framebuffer(2, 1);
  DecoderState decoders;
  for (int i = 0; i < 3; ++i) {
    // The caller takes the type byte off the stream before dispatching, as dispatch_server_message
    // expects.
    auto type = wire::read_u8(talk.client);
    ASSERT_TRUE(type.has_value());
    auto done = dispatch_server_message(talk.client, *type, framebuffer, decoders);
    ASSERT_TRUE(done.has_value()) << done.error().message;
    EXPECT_EQ(done->update.has_value(), *type == 0);
  }
  // Both updates count, even the one without rectangles, while the Bell does not.
  EXPECT_EQ(framebuffer.generation(), 2u);
  EXPECT_EQ(framebuffer.pixel(0, 0), (Rgba{1, 2, 3, 255}));
  // A pixel that was not painted keeps alpha 0; painted ones get 255.
  EXPECT_EQ(framebuffer.pixel(1, 0), (Rgba{0, 0, 0, 0}));
}

}  // namespace
}  // namespace remote::rfb
