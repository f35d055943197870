// Clipboard text on the wire: Latin-1 both ways, the 1 MiB cap, the extended messages, and the
// conversation ClipboardExchange holds with plain and Extended Clipboard servers.
#include <gtest/gtest.h>
#include <zlib.h>

#include "remote/rfb/clipboard.hpp"
#include "remote/rfb/clipboard_exchange.hpp"
#include "tests/remote/rfb/scripted_peer.hpp"

namespace remote::rfb {
namespace {

using rfb_test::Bytes;
using rfb_test::Wire;
using namespace extended_clipboard;

TEST(Latin1, ConvertsBothWaysAndLeavesOutWhatItCannotCarry) {
  struct Case {
    const char* name;
    std::string utf8;
    std::string latin1;
  };
  // The Latin-1 literal is split before "e" because e is a hex digit and would otherwise be taken
  // into the escape.
  const Case cases[] = {
      {"ASCII", "hello\nworld", "hello\nworld"},
      {"Latin-1 letters", "gr\u00fc\u00dfe \u00ff", "gr\xfc\xdf" "e \xff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf8_to_latin1(c.utf8), c.latin1);
    EXPECT_EQ(latin1_to_utf8(c.latin1), c.utf8);
  }
  // What Latin-1 cannot hold is dropped without a substitute such as "?", so the text gets shorter
  // and the following "!" survives.
  EXPECT_EQ(utf8_to_latin1("gr\u00fc\u00dfe \u4e2d\u6587!"), "gr\xfc\xdf" "e !") << "CJK left out";
  EXPECT_EQ(utf8_to_latin1("a\xff\xfe" "b"), "ab") << "malformed bytes left out";
}

// Reads a client message as a server would: the client's layout after the type byte is the
// server's.
Result<ServerCutText> read_back(const std::vector<std::uint8_t>& client_message) {
  // at() throws on an empty message, where plain indexing would read out of bounds.
  EXPECT_EQ(client_message.at(0), 6) << "ClientCutText";
  const std::span<const std::uint8_t> after_type = std::span(client_message).subspan(1);
  MemoryStream stream(after_type);
  auto read = read_server_cut_text(stream);
  // Leftover bytes would mean that the length the encoder wrote does not match what it appended.
  EXPECT_EQ(stream.remaining(), 0u);
  return read;
}

// Builds an extended provide message without its type byte. The size is a separate parameter so
// that a test can announce a length that differs from the text actually packed.
Bytes provide_from_server(std::string_view crlf_text_with_nul, std::uint32_t size) {
  Bytes plain = Wire().u32(size).text(crlf_text_with_nul);
  // compressBound gives the worst-case size. compress2 takes packed_size as the buffer's capacity
  // and overwrites it with the bytes used, so the buffer is cut down afterwards.
  Bytes packed(compressBound(plain.size()));
  uLongf packed_size = packed.size();
  compress2(packed.data(), &packed_size, plain.data(), plain.size(), 6);
  packed.resize(packed_size);
  // A negative length marks the extended form, and its magnitude counts the four flag bytes plus
  // the compressed data: 20 packed bytes give -24.
  return Wire().repeat(3, 0).s32(-static_cast<std::int32_t>(4 + packed.size())).u32(kProvide | kText).raw(packed);
}

TEST(ServerCutText, PlainRefusedAndExtended) {
  {
    // The message starts with the three padding bytes, because read_server_cut_text expects the
    // type byte to have been consumed already.
    const Bytes message = Wire().repeat(3, 0).u32(5).text("gr\xfc\xdf" "e");
    MemoryStream stream(message);
    auto read = read_server_cut_text(stream);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(std::get<PlainCutText>(*read).utf8, "gr\u00fc\u00dfe");
  }
  {
    // The text is one byte over the cap and is followed by a single marker byte. If exactly that
    // byte is left afterwards, the next message on the connection would still be read from its
    // proper start.
    const Bytes message = Wire().repeat(3, 0).u32(kMaxClipboardBytes + 1).repeat(kMaxClipboardBytes + 1, 'a').u8(9);
    MemoryStream stream(message);
    auto read = read_server_cut_text(stream);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(std::get<RefusedCutText>(*read).bytes, kMaxClipboardBytes + 1) << "refused whole, not cut short";
    EXPECT_EQ(stream.remaining(), 1u) << "and skipped exactly";
  }
  {
    // The length -12 covers the flags word and two four-byte sizes, 4 + 4 + 4.
    const Bytes message = Wire().repeat(3, 0).s32(-12).u32(kCaps | kNotify | kProvide | kText | 4).u32(1000).u32(2000);
    MemoryStream stream(message);
    auto read = read_server_cut_text(stream);
    ASSERT_TRUE(read.has_value());
    const auto& caps = std::get<ExtendedCutText>(*read);
    EXPECT_EQ(caps.flags & kCaps, kCaps);
    EXPECT_EQ(caps.sizes, (std::vector<std::uint32_t>{1000, 2000}));
  }
  {
    const std::string text = "gr\u00fc\u00dfe\r\n\u4e2d\u6587";
    // The announced size includes the terminating NUL, hence the plus one. The reader has to strip
    // that NUL, as the expected text does not contain it.
    const Bytes message = provide_from_server(text + '\0', static_cast<std::uint32_t>(text.size() + 1));
    MemoryStream stream(message);
    auto read = read_server_cut_text(stream);
    ASSERT_TRUE(read.has_value()) << read.error().message;
    EXPECT_EQ(std::get<ExtendedCutText>(*read).utf8, "gr\u00fc\u00dfe\n\u4e2d\u6587") << "CRLF becomes LF";
    EXPECT_EQ(stream.remaining(), 0u);
  }
  {
    // The size field says 1 MiB plus two: refused before any of the text is inflated.
    const Bytes message = provide_from_server("x", kMaxClipboardBytes + 2);
    MemoryStream stream(message);
    auto read = read_server_cut_text(stream);
    ASSERT_TRUE(read.has_value()) << read.error().message;
    // A refusal is a successful read that holds RefusedCutText, not an error, and the compressed
    // bytes are consumed all the same.
    EXPECT_TRUE(std::holds_alternative<RefusedCutText>(*read));
    EXPECT_EQ(stream.remaining(), 0u);
  }
}

TEST(ClientCutText, PlainAndExtendedReadBackAsSent) {
  auto plain = read_back(encode_plain_cut_text("gr\u00fc\u00dfe \u4e2d\u6587"));
  ASSERT_TRUE(plain.has_value());
  // The plain form loses the two CJK characters but keeps the space before them; the extended form
  // below carries the same characters intact.
  EXPECT_EQ(std::get<PlainCutText>(*plain).utf8, "gr\u00fc\u00dfe ");

  auto provided = read_back(encode_extended_provide("gr\u00fc\u00dfe\n\u4e2d\u6587"));
  ASSERT_TRUE(provided.has_value()) << provided.error().message;
  EXPECT_EQ(std::get<ExtendedCutText>(*provided).utf8, "gr\u00fc\u00dfe\n\u4e2d\u6587");

  auto caps = read_back(encode_extended_caps());
  ASSERT_TRUE(caps.has_value());
  EXPECT_EQ(std::get<ExtendedCutText>(*caps).sizes, (std::vector<std::uint32_t>{kMaxClipboardBytes}));
}

// A failed read yields 0, which matches none of the flag sets expected below, so the calling check
// fails as well.
std::uint32_t flags_of(const std::vector<std::uint8_t>& message) {
  auto read = read_back(message);
  return read ? std::get<ExtendedCutText>(*read).flags : 0;
}

TEST(ClipboardExchange, PlainServerGetsLatin1AndGivesText) {
  ClipboardExchange exchange;
  // No capabilities have arrived yet, so the text goes out at once in the plain form and is not
  // merely announced.
  auto out = exchange.on_local_text("caf\u00e9");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], encode_plain_cut_text("caf\u00e9"));
  auto in = exchange.on_server_cut_text(PlainCutText{"remote"});
  EXPECT_EQ(in.remote_text, "remote");
  EXPECT_TRUE(in.replies.empty());
  // An oversized text produces a notice for the user and leaves remote_text unset, so it cannot be
  // mistaken for an empty clipboard.
  auto refused = exchange.on_server_cut_text(RefusedCutText{kMaxClipboardBytes + 1});
  EXPECT_EQ(refused.notice, kClipboardTooLargeReceivedText);
  EXPECT_FALSE(refused.remote_text.has_value());
}

TEST(ClipboardExchange, ExtendedServerConversation) {
  ClipboardExchange exchange;
  // This message switches the exchange to the extended form, and the steps below depend on it. One
  // exchange object is used throughout, so their order matters.
  auto caps = exchange.on_server_cut_text(ExtendedCutText{kCaps | kRequest | kNotify | kProvide | kText, {}, {1 << 20}});
  ASSERT_EQ(caps.replies.size(), 1u);
  EXPECT_EQ(caps.replies[0], encode_extended_caps()) << "our capabilities in answer";
  EXPECT_TRUE(exchange.extended());

  // Remote text is announced, asked for, then handed over.
  auto announced = exchange.on_server_cut_text(ExtendedCutText{kNotify | kText, {}, {}});
  ASSERT_EQ(announced.replies.size(), 1u);
  // The announcement carries no text, so the exchange has to ask for it before remote_text can be
  // filled.
  EXPECT_EQ(flags_of(announced.replies[0]), kRequest | kText);
  auto provided = exchange.on_server_cut_text(ExtendedCutText{kProvide | kText, "\u4e2d\u6587", {}});
  EXPECT_EQ(provided.remote_text, "\u4e2d\u6587");

  // Local text is announced, and given when the server asks.
  auto sent = exchange.on_local_text("gr\u00fc\u00dfe \u4e2d\u6587");
  // The same call that sent the text itself to a plain server now sends only an announcement; the
  // text is kept for a later request.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(flags_of(sent[0]), kNotify | kText);
  auto requested = exchange.on_server_cut_text(ExtendedCutText{kRequest | kText, {}, {}});
  ASSERT_EQ(requested.replies.size(), 1u);
  auto back = read_back(requested.replies[0]);
  ASSERT_TRUE(back.has_value());
  // The CJK characters come back whole, which shows that the kept text was not reduced to Latin-1.
  EXPECT_EQ(std::get<ExtendedCutText>(*back).utf8, "gr\u00fc\u00dfe \u4e2d\u6587");

  // A peek asks what is available, so the answer is the announcement again and not the text.
  auto peeked = exchange.on_server_cut_text(ExtendedCutText{kPeek, {}, {}});
  ASSERT_EQ(peeked.replies.size(), 1u);
  EXPECT_EQ(flags_of(peeked.replies[0]), kNotify | kText);
}

TEST(ClipboardExchange, RequestBeforeAnyLocalTextIsNotAnswered) {
  ClipboardExchange exchange;
  // The capabilities come first so that the request meets an extended exchange whose only gap is
  // the local text. It then stays silent and does not provide an empty text.
  exchange.on_server_cut_text(ExtendedCutText{kCaps | kNotify | kText, {}, {}});
  EXPECT_TRUE(exchange.on_server_cut_text(ExtendedCutText{kRequest | kText, {}, {}}).replies.empty());
}

}  // namespace
}  // namespace remote::rfb
