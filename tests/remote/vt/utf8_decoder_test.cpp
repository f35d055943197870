/*
 * Feeds byte sequences to the streaming UTF-8 decoder and compares the characters that come out.
 * The first two tests go through decode_all, while the split-character test calls the decoder byte
 * by byte to see its state in between. Encoder output is the input of the bounds test, and the
 * last test checks the encoder alone.
 */
#include "remote/vt/utf8_decoder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "remote/vt/utf8_encoding.hpp"

namespace remote::vt {
namespace {

// Decodes a whole string the way the parser does, retrying a byte when asked.
std::u32string decode_all(std::string_view bytes) {
  Utf8Decoder decoder;
  std::u32string out;
  for (std::size_t at = 0; at < bytes.size();) {
    const Utf8Decoder::Step step = decoder.decode(static_cast<std::uint8_t>(bytes[at]));
    if (step.outcome != Utf8Decoder::Outcome::needs_more) {
      out += step.character;
    }
    // A byte that breaks an unfinished character stays current and is decoded again on the next
    // pass; advancing here would lose the A after E2 82.
    if (step.outcome != Utf8Decoder::Outcome::malformed_then_retry) {
      ++at;
    }
  }
  return out;
}

TEST(Utf8Decoder, DecodesEveryLengthAtItsBounds) {
  // Neighbours on both sides of each length change (7F/80, 7FF/800, FFFF/10000) and of the
  // surrogate gap (D7FF/E000).
  const std::vector<char32_t> characters = {0x00,   0x7F,   0x80,   0x7FF,   0x800,   0xD7FF,
                                            0xE000, 0xFFFD, 0xFFFF, 0x10000, 0x10FFFF};
  for (char32_t character : characters) {
    const std::string encoded(Utf8Encoded(character).bytes());
    EXPECT_EQ(decode_all(encoded), std::u32string(1, character))
        << std::hex << static_cast<std::uint32_t>(character);
  }
}

TEST(Utf8Decoder, ReplacesEachMaximalMalformedPartOnce) {
  struct Case {
    const char* name;
    std::string bytes;
    std::u32string characters;
  };
  // One replacement covers the longest prefix that could still begin a character: E2 82 gives one,
  // but E0 allows only A0 to BF next, so E0 9F BF gives three. Literals are split before A because
  // the hex escape would take it as a digit.
  const std::vector<Case> cases = {
      {"lone continuation", "\x80", U"\uFFFD"},
      {"C0 and C1 lead bytes", "\xC0\xC1", U"\uFFFD\uFFFD"},
      {"F5 to FF", "\xF5\xFE\xFF", U"\uFFFD\uFFFD\uFFFD"},
      {"cut-short three-byte character",
       "\xE2\x82"
       "A",
       U"\uFFFD"
       "A"},
      {"cut-short four-byte character",
       "\xF0\x9F\x98"
       "A",
       U"\uFFFD"
       "A"},
      {"overlong two-byte form", "\xC1\xBF", U"\uFFFD\uFFFD"},
      {"overlong three-byte form", "\xE0\x9F\xBF", U"\uFFFD\uFFFD\uFFFD"},
      {"overlong four-byte form", "\xF0\x8F\xBF\xBF", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"surrogate", "\xED\xBF\xBF", U"\uFFFD\uFFFD\uFFFD"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"lead byte breaking a character", "\xE2\xC3\xA9", U"\uFFFD\u00E9"},
  };
  for (const Case& test_case : cases) {
    EXPECT_EQ(decode_all(test_case.bytes), test_case.characters) << test_case.name;
  }
}

TEST(Utf8Decoder, WaitsForTheRestOfASplitCharacter) {
  Utf8Decoder decoder;
  EXPECT_EQ(decoder.decode(0xF0).outcome, Utf8Decoder::Outcome::needs_more);
  EXPECT_FALSE(decoder.is_idle());
  EXPECT_EQ(decoder.decode(0x9F).outcome, Utf8Decoder::Outcome::needs_more);
  EXPECT_EQ(decoder.decode(0x98).outcome, Utf8Decoder::Outcome::needs_more);
  const Utf8Decoder::Step last = decoder.decode(0x80);
  EXPECT_EQ(last.outcome, Utf8Decoder::Outcome::decoded);
  // Payload bits: 0x1F << 12 plus 0x18 << 6 is 0x1F600; F0 and 80 add nothing.
  EXPECT_EQ(last.character, U'\U0001F600');
  EXPECT_TRUE(decoder.is_idle());
}

TEST(Utf8Encoding, WritesNonScalarValuesAsReplacementCharacter) {
  // D800 is a surrogate and 110000 is one past the last code point; EF BF BD is U+FFFD.
  EXPECT_EQ(Utf8Encoded(0xD800).bytes(), "\xEF\xBF\xBD");
  EXPECT_EQ(Utf8Encoded(0x110000).bytes(), "\xEF\xBF\xBD");
  EXPECT_EQ(Utf8Encoded(U'\u00E9').bytes(), "\xC3\xA9");
}

}  // namespace
}  // namespace remote::vt
