#include "platform/base/text.hpp"

#include <gtest/gtest.h>

namespace varn_base::text {
namespace {

TEST(Trim, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  struct Case {
    std::string_view input;
    std::string_view trimmed;
  };
  const Case cases[] = {
      {"", ""},
      {"   ", ""},
      {" a b ", "a b"},
      {"\t\r\n x\n", "x"},
      {"\xC2\xA0name\xE3\x80\x80", "name"},  // no-break space, ideographic space
      {"\xE2\x80\xA8x\xE2\x80\x89", "x"},    // line separator, thin space
      {"caf\xC3\xA9 ", "caf\xC3\xA9"},       // a multi-byte letter is kept whole
      {" \xE2\x82\xAC", "\xE2\x82\xAC"},     // euro sign is not space
      {"\x80 x \xC2", "\x80 x \xC2"},        // malformed bytes are never trimmed
      {"\xE2\x80\x8B", "\xE2\x80\x8B"},      // zero-width space is not white space
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim(c.input), c.trimmed) << testing::PrintToString(std::string(c.input));
  }
}

}  // namespace
}  // namespace varn_base::text
