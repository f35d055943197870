/*
 * Checks helpers that work on byte offsets into UTF-8 text: stepping, aligning, finding a word and
 * reducing input to one line. Offsets that come back lie on the start of a character or at the end
 * of the text.
 */
#include "platform/ui/widget/utf8.hpp"

#include <gtest/gtest.h>

namespace varn_ui::widget::utf8 {
namespace {

TEST(Utf8Boundaries, StepOverEveryEncodedLength) {
  const std::string text = "aé€😀";  // 1, 2, 3 and 4 bytes
  // The repeated 10 checks that a step from the end stays there.
  const std::size_t forward[] = {1, 3, 6, 10, 10};
  std::size_t at = 0;
  for (const std::size_t expected : forward) {
    at = next_boundary(text, at);
    EXPECT_EQ(at, expected);
  }
  // Goes on from 10, where the forward loop left the index; a step back from 0 stays at 0.
  const std::size_t backward[] = {6, 3, 1, 0, 0};
  for (const std::size_t expected : backward) {
    at = previous_boundary(text, at);
    EXPECT_EQ(at, expected);
  }
}

TEST(Utf8Boundaries, IndexesInsideACharacterAlignToItsStart) {
  const std::string text = "x😀y";
  // The emoji fills bytes 1 to 4, so 5 is the start of "y".
  for (std::size_t inside = 1; inside < 5; ++inside) {
    EXPECT_EQ(align_to_boundary(text, inside), 1u) << inside;
  }
  EXPECT_EQ(align_to_boundary(text, 5), 5u);
  EXPECT_EQ(align_to_boundary(text, 99), text.size());
  EXPECT_EQ(next_boundary(text, 2), 5u);
}

TEST(Utf8Words, WordAroundAnIndex) {
  struct Case {
    std::string text;
    std::size_t index;
    std::string word;
  };
  // Runs of spaces or punctuation count as words, and the end of the text belongs to the last
  // word. In "grüße und", byte 3 is the second byte of "ü".
  const Case cases[] = {
      {"hello world", 2, "hello"},
      {"hello world", 5, " "},
      {"hello world", 10, "world"},
      {"hello world", 11, "world"},
      {"grüße und", 3, "grüße"},
      {"a--b", 1, "--"},
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    const auto [start, end] = word_at(c.text, c.index);
    EXPECT_EQ(c.text.substr(start, end - start), c.word) << c.text << " @" << c.index;
  }
}

TEST(Utf8SingleLine, KeepsValidTextAndDropsWhatDoesNotBelong) {
  struct Case {
    std::string input;
    std::string output;
  };
  // A line break of two bytes gives one space, so "a\r\nb" shrinks from 4 bytes to 3 and counts as
  // a loss.
  const Case cases[] = {
      {"plain", "plain"},
      {"tab\there", "tab here"},
      {"a\r\nb", "a b"},
      {"bell\x07!", "bell!"},
      {"del\x7f!", "del!"},
      {"lone \xff byte", "lone  byte"},
      {"overlong \xc0\xaf", "overlong "},
      {"surrogate \xed\xa0\x80", "surrogate "},
      {"cut \xe2\x82", "cut "},
      {"beyond \xf4\x90\x80\x80", "beyond "},
      {"emoji 😀 ok", "emoji 😀 ok"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(single_line_text(c.input), c.output) << c.input;
    // A space for a line break or a tab is one byte for one: only a dropped byte shortens it.
    EXPECT_EQ(loses_characters_on_one_line(c.input), c.output.size() < c.input.size()) << c.input;
  }
}

}  // namespace
}  // namespace varn_ui::widget::utf8
