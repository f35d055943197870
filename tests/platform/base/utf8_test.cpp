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

}  // namespace
}  // namespace varn_base::utf8
