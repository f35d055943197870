#include "platform/base/environment.hpp"

#include <gtest/gtest.h>

#include "tests/support/scoped_environment.hpp"

namespace varn_base::env {
namespace {

using test_support::ScopedEnv;
constexpr const char* kName = "REMOTE_TEST_ENVIRONMENT_READ";

TEST(Environment, ReadTellsUnsetInvalidAndTextApart) {
  {
    ScopedEnv unset(kName, std::nullopt);
    EXPECT_TRUE(std::holds_alternative<Unset>(read(kName)));
    EXPECT_EQ(text(kName), std::nullopt);
    EXPECT_EQ(bytes(kName), std::nullopt);
  }
  {
    ScopedEnv empty(kName, "");
    EXPECT_EQ(read(kName), Value(std::string()));
    EXPECT_EQ(text(kName), "") << "set to empty is still set";
  }
  {
    ScopedEnv invalid(kName, std::string("caf\xC3", 4));
    EXPECT_EQ(read(kName), Value(NotUnicode{std::string("caf\xC3", 4)}));
    EXPECT_EQ(text(kName), std::nullopt);
    EXPECT_EQ(bytes(kName), std::string("caf\xC3", 4)) << "paths keep their raw bytes";
  }
  {
    ScopedEnv unicode(kName, "caf\xC3\xA9");
    EXPECT_EQ(text(kName), "caf\xC3\xA9");
  }
}

TEST(Environment, Utf8Validation) {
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
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
  }
}

}  // namespace
}  // namespace varn_base::env
