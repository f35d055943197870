#include "platform/base/utf8.hpp"

#include <gtest/gtest.h>

namespace varn_base::utf8 {
namespace {

TEST(Utf8, ValidationRejectsEveryMalformedForm) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain ascii", true},
      {"\xC3\xA9", true},           // é
      {"\xE2\x82\xAC", true},       // €
      {"\xF0\x9F\x98\x80", true},   // 😀
      {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
      {"\x80", false},              // lone continuation
      {"\xC3", false},              // truncated
      {"\xC0\xAF", false},          // overlong '/'
      {"\xE0\x80\xAF", false},      // overlong three bytes
      {"\xED\xA0\x80", false},      // surrogate U+D800
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"\xFF", false},
      {"a\xC3(", false},  // bad continuation
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid(c.bytes), c.valid) << testing::PrintToString(c.bytes);
  }
}

TEST(Utf8, DecodeNextAdvancesOnlyOverAWholeScalar) {
  const std::string text = "a\xC3\xA9\xE2\x82";  // 'a', 'é', then a truncated euro sign
  std::size_t at = 0;
  EXPECT_EQ(decode_next(text, at), U'a');
  EXPECT_EQ(at, 1u);
  EXPECT_EQ(decode_next(text, at), U'\u00E9');
  EXPECT_EQ(at, 3u);
  EXPECT_EQ(decode_next(text, at), std::nullopt);
  EXPECT_EQ(at, 3u) << "a malformed sequence leaves the position where it was";
}

// Peers' texts are decoded leniently: one U+FFFD per byte that starts no well-formed sequence,
// and decoding picks up again at the very next byte.
TEST(Utf8, LossyReplacesEachBadByteAndResynchronises) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"", ""},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"a\xFF" "b", "a" + fffd + "b"},
      {"\xC0\xAF", fffd + fffd},                   // overlong: lead and continuation each
      {"\xE2\x82" "A", fffd + fffd + "A"},          // truncated before an ASCII byte
      {"\xED\xA0\x80", fffd + fffd + fffd},        // a surrogate
      {"\xF0\x9F\x98\x80\x80", "\xF0\x9F\x98\x80" + fffd},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lossy(c.bytes), c.text) << testing::PrintToString(c.bytes);
    EXPECT_TRUE(is_valid(lossy(c.bytes)));
  }
}

TEST(Utf8, FirstScalarOfWellFormedTextOnly) {
  EXPECT_EQ(first_scalar("\xC3\xA9t\xC3\xA9"), U'\u00E9');
  EXPECT_EQ(first_scalar("\xF0\x9F\x98\x80"), U'\U0001F600');
  EXPECT_EQ(first_scalar(""), std::nullopt);
  EXPECT_EQ(first_scalar("\xC3"), std::nullopt);
  EXPECT_EQ(first_scalar("\x80" "a"), std::nullopt);
}

// Encoding never writes bytes that a strict decoder would refuse.
TEST(Utf8, EncodingWritesReplacementForNonScalars) {
  struct Case {
    char32_t value;
    std::string_view bytes;
  };
  constexpr Case cases[] = {
      {U'A', "A"},
      {0x7FF, "\xDF\xBF"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0xD800, "\xEF\xBF\xBD"},
      {0xDFFF, "\xEF\xBF\xBD"},
      {0x110000, "\xEF\xBF\xBD"},
      {0xFFFFFFFF, "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Encoded(c.value).bytes(), c.bytes) << std::hex << static_cast<std::uint32_t>(c.value);
    std::string appended;
    append(appended, c.value);
    EXPECT_EQ(appended, c.bytes);
  }
  static_assert(Encoded(U'\u20AC').bytes() == "\xE2\x82\xAC", "usable at compile time");
}

}  // namespace
}  // namespace varn_base::utf8
