// The scrollback keeps a line exactly as the screen showed it: every cell's character, width,
// attributes, colours and combining marks come back from scrollback_line, whatever mix of
// them the line holds, up to its last cell that is not a default blank.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "remote/vt/terminal_screen.hpp"

namespace remote::vt {
namespace {

constexpr std::size_t columns = 12;
constexpr std::size_t rows = 3;

struct LineCase {
  const char* name;
  std::string input;  // written on the top row, from its first column
};

const LineCase line_cases[] = {
    {"nothing", ""},
    {"plain ASCII", "hello, world"},
    {"ASCII with trailing blanks", "ab  "},
    {"one attribute on the whole line", "\x1B[1mbold text"},
    {"every attribute", "\x1B[1;2;3;4;5;7;8;9mall\x1B[0m plain"},
    {"a colour change at every cell", "\x1B[31ma\x1B[32mb\x1B[33mc\x1B[34md\x1B[0me"},
    {"palette and RGB colours", "\x1B[38;5;196;48;2;1;2;3mrgb\x1B[0m \x1B[48;5;17mx"},
    {"attributes changing under one colour", "\x1B[31ma\x1B[1mb\x1B[22;4mc"},
    {"Latin and Greek",
     "Gr\xC3\xBC\xC3\x9F"
     "e \xCE\xBA\xCE\xB1"},
    {"wide characters",
     "a\xE4\xB8\xAD\xE6\x96\x87"
     "b"},
    {"a wide character past U+FFFF", "\xF0\x9F\x98\x80x"},
    {"combining marks on narrow and wide characters", "e\xCC\x81\xCC\x82 \xE4\xB8\xAD\xCC\x81"},
    {"a mark on a coloured cell", "\x1B[35ma\xCC\x88\x1B[0mb"},
    {"blanks erased in a colour stay", "ab\x1B[44m\x1B[K"},
    {"a full row", "0123456789ab"},
    {"DEC line drawing", "\x1B(0lqqk\x1B(B"},
    {"a wide character cut in half", "\xE4\xB8\xAD\xE4\xB8\xAD\x1B[2Gx"},
    {"text after a gap", "a\x1B[10Gz"},
};

TEST(Scrollback, KeepsEveryCellOfALineAsTheScreenShowedIt) {
  for (const LineCase& test_case : line_cases) {
    SCOPED_TRACE(test_case.name);
    TerminalScreen screen(columns, rows);
    screen.feed(test_case.input);
    std::vector<TerminalCell> shown;
    for (std::size_t column = 0; column < columns; ++column) {
      shown.push_back(screen.cell(0, column));
    }
    screen.feed("\x1B[0m\x1B[3;1H\n");
    ASSERT_EQ(screen.scrollback_size(), 1u);

    const std::vector<TerminalCell> kept = screen.scrollback_line(0);
    std::size_t length = columns;
    while (length > 0 && shown[length - 1] == blank_cell) {
      --length;
    }
    ASSERT_EQ(kept.size(), length);
    for (std::size_t column = 0; column < length; ++column) {
      EXPECT_EQ(kept[column], shown[column]) << "column " << column;
    }
  }
}

// Random mixes of scripts, wide characters, marks, attributes, colours and editing, each
// line compared cell by cell with what the screen showed.
TEST(Scrollback, KeepsRandomLinesAsTheScreenShowedThem) {
  const std::vector<std::string> pieces = {
      "ab",           "\xC3\xA9",         "\xCE\xBA", "\xE4\xB8\xAD",  "\xF0\x9F\x98\x80",
      "\xE2\x94\x80", "\xCC\x81",         "\x1B[1m",  "\x1B[22m",      "\x1B[31m",
      "\x1B[44m",     "\x1B[38;2;9;8;7m", "\x1B[0m",  "\x1B[D",        "\x1B[3G",
      "\x1B[P",       "\x1B[@",           "\x1B[K",   "\x1B(0q\x1B(B", " ",
  };
  std::mt19937 random(7);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  for (int line = 0; line < 300; ++line) {
    TerminalScreen screen(columns, rows);
    std::string input = "\x1B[?7l";  // the whole line stays on the top row
    for (int piece = 0; piece < 12; ++piece) {
      input += pieces[pick(random)];
    }
    SCOPED_TRACE(input);
    screen.feed(input);
    std::vector<TerminalCell> shown;
    for (std::size_t column = 0; column < columns; ++column) {
      shown.push_back(screen.cell(0, column));
    }
    while (!shown.empty() && shown.back() == blank_cell) {
      shown.pop_back();
    }
    screen.feed("\x1B[0m\x1B[3;1H\n");
    ASSERT_EQ(screen.scrollback_line(0), shown);
  }
}

// Lines of every kind follow each other through a ring that wraps several times.
TEST(Scrollback, KeepsTheNewestLinesInOrderThroughTheRing) {
  constexpr std::size_t capacity = 5;
  TerminalScreen screen(columns, rows, capacity);
  std::vector<std::vector<TerminalCell>> pushed;
  for (int round = 0; round < 3; ++round) {
    for (const LineCase& test_case : line_cases) {
      screen.feed("\x1B[H\x1B[2K" + test_case.input);
      std::vector<TerminalCell> shown;
      for (std::size_t column = 0; column < columns; ++column) {
        shown.push_back(screen.cell(0, column));
      }
      while (!shown.empty() && shown.back() == blank_cell) {
        shown.pop_back();
      }
      pushed.push_back(shown);
      screen.feed("\x1B[0m\x1B[S");
    }
  }
  ASSERT_EQ(screen.scrollback_size(), capacity);
  for (std::size_t age = 0; age < capacity; ++age) {
    SCOPED_TRACE(age);
    EXPECT_EQ(screen.scrollback_line(age), pushed[pushed.size() - 1 - age]);
  }
}

// Lines scroll through a region over a status line, as in tmux, many screens' worth: the
// status line stays put and every line leaving the top is kept in order.
TEST(Scrollback, KeepsLinesScrollingAboveAStatusLine) {
  TerminalScreen screen(columns, 4);
  screen.feed("\x1B[4;1Hstatus\x1B[1;3r\x1B[3;1H");
  for (int line = 0; line < 23; ++line) {
    screen.feed("\r\nline " + std::to_string(line));
    if (line % 5 == 0) {
      screen.feed(
          "\x1B"
          "7\x1B[4;8H" +
          std::to_string(line) +
          "\x1B"
          "8");
    }
  }
  EXPECT_EQ(screen.row_text(0), "line 20");
  EXPECT_EQ(screen.row_text(1), "line 21");
  EXPECT_EQ(screen.row_text(2), "line 22");
  EXPECT_EQ(screen.row_text(3), "status 20");
  ASSERT_EQ(screen.scrollback_size(), 23u);  // the three blank rows first
  EXPECT_EQ(screen.scrollback_text(0), "line 19");
  EXPECT_EQ(screen.scrollback_text(19), "line 0");
  EXPECT_EQ(screen.scrollback_text(22), "");
}

// Ordinary text, plain or coloured, costs at most 12 bytes a cell once the ring is full.
TEST(Scrollback, HoldsOrdinaryTextInAFewBytesPerCell) {
  const std::string lines[] = {
      std::string(79, 'x'),
      "\x1B[31mred \x1B[32mgreen \x1B[1;34mblue\x1B[0m and plain text of an ordinary coloured line",
      "Gr\xC3\xBC\xC3\x9F"
      "e aus M\xC3\xBCnchen \xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96\xE7\x95\x8C and more words",
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    constexpr std::size_t capacity = 1000;
    TerminalScreen screen(80, 24, capacity);
    for (std::size_t i = 0; i < capacity + 24; ++i) {
      screen.feed(line + "\r\n");
    }
    ASSERT_EQ(screen.scrollback_size(), capacity);
    EXPECT_LE(screen.scrollback_memory_bytes(), capacity * 80 * 12);
  }
}

}  // namespace
}  // namespace remote::vt
