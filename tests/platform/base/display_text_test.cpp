/*
 * Checks for_display, which makes a server's bytes fit for one line of terminal output. One test
 * covers what is dropped, replaced or kept, the other the cut to a byte limit, which is 512 unless
 * the caller passes one.
 */
#include "platform/base/display_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace varn_base::text {
namespace {

const std::string kEllipsis = "\u2026";

// A server's text must not drive the terminal it is printed on, nor break the status line.
TEST(DisplayText, ControlCharactersGoLineBreaksBecomeSpaces) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string shown;
  };
  // Some literals are split because a hex escape swallows every hex digit after it: "\x7fb" would
  // be read as one escape. The explicit length 5 keeps the bytes from the NUL onwards.
  const Case cases[] = {
      {"plain", "Wrong password", "Wrong password"},
      {"CSI and OSC escapes", "\x1b[2J\x1b]0;title\x07ok", "[2J]0;titleok"},
      {"line breaks and tabs", "one\r\ntwo\tthree\n", "one  two three "},
      {"DEL and NUL", std::string("a\x7f" "b\0c", 5), "abc"},
      {"C1 control as UTF-8 (CSI)", "a\xC2\x9B" "31mb", "a31mb"},
      {"invalid bytes", "a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"non-ASCII kept", "caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(for_display(c.bytes), c.shown) << c.name;
  }
}

TEST(DisplayText, CutAtTheLimitOnACharacterBoundary) {
  EXPECT_EQ(for_display(std::string(512, 'a')), std::string(512, 'a')) << "exactly the limit stays whole";
  // The ellipsis takes three bytes in UTF-8, so 509 letters and the ellipsis make exactly 512.
  EXPECT_EQ(for_display(std::string(513, 'a')), std::string(509, 'a') + kEllipsis);
  // 300 two-byte characters: the cut falls between characters, never inside one.
  std::string accents;
  for (int i = 0; i < 300; ++i) {
    accents += "\xC3\xA9";
  }
  const std::string shown = for_display(accents);
  EXPECT_LE(shown.size(), 512u);
  EXPECT_TRUE(shown.ends_with(kEllipsis));
  // Of the 509 bytes left beside the ellipsis, two-byte characters can fill only 508, which is 254
  // whole characters.
  EXPECT_EQ(shown.substr(0, shown.size() - kEllipsis.size()), accents.substr(0, 508));
  EXPECT_EQ(for_display("abcdef", 4), "a" + kEllipsis);
  EXPECT_EQ(for_display("abcdef", 2), "") << "no room even for the ellipsis";
}

}  // namespace
}  // namespace varn_base::text
