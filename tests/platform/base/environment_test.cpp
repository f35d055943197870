/*
 * Checks that reading an environment variable keeps unset, not valid UTF-8 and text apart, and
 * what the text and raw-byte shortcuts return for them. Each case has its own block, so one
 * ScopedEnv is destroyed before the next is made for the same name.
 */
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
    // The byte C3 opens a two-byte UTF-8 sequence that never gets its second byte, which makes the
    // value invalid as text.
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

}  // namespace
}  // namespace varn_base::env
