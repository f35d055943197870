// Feeds may split the shell's output at any byte: the screen must end up the same however
// the same bytes arrive. Checked over random input rich in escape sequences and UTF-8.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "remote/vt/terminal_screen.hpp"

namespace remote::vt {
namespace {

struct ScreenState {
  ScreenCopy copy;
  TerminalColour pen_colour;
  bool pen_bold;

  friend bool operator==(const ScreenState&, const ScreenState&) = default;
};

ScreenState state_of(const TerminalScreen& screen) {
  return {screen.copy_for_drawing(), screen.pen_colour(), screen.pen_bold()};
}

// Pieces the shell might send, mixed with random bytes, so that splits land inside sequences
// and characters often.
const std::vector<std::string> shell_vocabulary = {
    "hello ",
    "\r\n",
    "\n",
    "\t",
    "\b",
    "\x07",
    "\x1B[31m",
    "\x1B[1;32m",
    "\x1B[0m",
    "\x1B[m",
    "\x1B[38;5;31m",
    "\x1B[38:5:196m",
    "\x1B[5A",
    "\x1B[B",
    "\x1B[12C",
    "\x1B[3D",
    "\x1B[40G",
    "\x1B[10;70H",
    "\x1B[H",
    "\x1B[200;200f",
    "\x1B[J",
    "\x1B[2J",
    "\x1B[K",
    "\x1B[2K",
    "\x1B[?25l",
    "\x1B[6n",
    "\x1B]0;title\x07",
    "\x1B]2;t\x1B\\",
    "\x1BP1$qm\x1B\\",
    "\x1B(B",
    "\xC3\xA9",
    "\xE2\x82\xAC",
    "\xE4\xB8\xAD",
    "\xF0\x9F\x98\x80",
    "\xC2\x9B"
    "2J",
    "\x80",
    "\xE2\x82",
    "\xFF",
    "\x18",
    "\x1B",
    "\x1B[",
    std::string(79, 'x'),
    std::string(200, 'y'),
};

// Text in many scripts with wide characters and combining marks, and the editing that leaves
// halves of wide characters behind: where printing a stretch at once and a character at a
// time could part.
const std::vector<std::string> wide_text_vocabulary = {
    "Gr\xC3\xBC\xC3\x9F"
    "e ",
    "\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96\xE7\x95\x8C",
    "\xE4\xB8\xAD",
    "\xF0\x9F\x98\x80",
    "e\xCC\x81",
    "\xCC\x88",
    "\xE2\x94\x80\xE2\x94\x82",
    "ab",
    "\x1B[@",
    "\x1B[2@",
    "\x1B[P",
    "\x1B[3P",
    "\x1B[X",
    "\x1B[4h",
    "\x1B[4l",
    "\x1B[?7l",
    "\x1B[?7h",
    "\x1B(0",
    "\x1B(B",
    "\x1B[D",
    "\x1B[2C",
    "\x1B[9G",
    "\x1B[H",
    "\x1B[1;31m",
    "\x1B[0m",
    "\x1B[2b",
    "\r\n",
    std::string(7, 'z'),
};

std::string random_output(std::mt19937& random, std::size_t pieces,
                          const std::vector<std::string>& vocabulary = shell_vocabulary) {
  std::uniform_int_distribution<std::size_t> pick(0, vocabulary.size() - 1);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> coin(0, 9);
  std::string output;
  for (std::size_t i = 0; i < pieces; ++i) {
    if (coin(random) == 0) {
      output += static_cast<char>(byte(random));
    } else {
      output += vocabulary[pick(random)];
    }
  }
  return output;
}

TEST(SplitFeeds, GiveTheSameScreenAsOneFeed) {
  for (unsigned seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const std::string output = random_output(random, 400);

    TerminalScreen whole(80, 24);
    whole.feed(output);

    TerminalScreen byte_by_byte(80, 24);
    for (char byte : output) {
      byte_by_byte.feed(std::string_view(&byte, 1));
    }

    TerminalScreen random_chunks(80, 24);
    std::uniform_int_distribution<std::size_t> chunk(0, 17);
    for (std::size_t at = 0; at < output.size();) {
      const std::size_t size = std::min(chunk(random), output.size() - at);
      random_chunks.feed(std::string_view(output).substr(at, size));
      at += size;
    }

    const ScreenState expected = state_of(whole);
    EXPECT_TRUE(state_of(byte_by_byte) == expected);
    EXPECT_TRUE(state_of(random_chunks) == expected);
  }
}

TEST(SplitFeeds, GiveTheSameScreenAsOneFeedForWideTextAndEditing) {
  for (unsigned seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const std::string output = random_output(random, 300, wide_text_vocabulary);

    TerminalScreen whole(13, 4);
    whole.feed(output);
    TerminalScreen byte_by_byte(13, 4);
    for (char byte : output) {
      byte_by_byte.feed(std::string_view(&byte, 1));
    }
    EXPECT_TRUE(state_of(byte_by_byte) == state_of(whole));
  }
}

TEST(SplitFeeds, KeepTheCursorInRangeOnAnySize) {
  for (const auto& [columns, rows] :
       std::vector<std::pair<std::size_t, std::size_t>>{{1, 1}, {3, 2}, {80, 24}, {8, 1}}) {
    std::mt19937 random(static_cast<unsigned>(columns * 100 + rows));
    TerminalScreen screen(columns, rows);
    for (int round = 0; round < 50; ++round) {
      screen.feed(random_output(random, 20));
      ASSERT_LE(screen.cursor_column(), columns);
      ASSERT_LT(screen.cursor_row(), rows);
    }
  }
}

}  // namespace
}  // namespace remote::vt
