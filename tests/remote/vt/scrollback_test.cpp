// The scrollback keeps a line exactly as the screen showed it: every cell's character, width,
// attributes, colours and combining marks come back from scrollback_line, whatever mix of
// them the line holds, up to its last cell that is not a default blank.
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>
#include <vector>

#include "remote/vt/scrollback.hpp"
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

// The ring on its own, against a plain list of lines: lines of every form and of very
// different lengths (up to one far larger than the blocks lines are packed into) pushed,
// dropped from the newest end and cleared at random, through rings of several capacities.
std::vector<PackedCell> random_line(std::mt19937& random) {
  std::uniform_int_distribution<int> percent(0, 99);
  const int kind = percent(random);
  std::size_t length = std::uniform_int_distribution<std::size_t>(0, 160)(random);
  if (kind < 2) {
    length = 20'000;
  }
  std::vector<PackedCell> line(length);
  const std::uint64_t style = std::uint64_t{static_cast<std::uint8_t>(percent(random))} << PackedCell::attribute_shift;
  const std::uint64_t colours = random();
  for (PackedCell& cell : line) {
    const char32_t ascii = static_cast<char32_t>(0x20 + percent(random) % 95);
    if (kind < 40) {  // text in one style
      cell = PackedCell{ascii | style | PackedCell::width_one, colours};
    } else if (kind < 70) {  // text changing colours (kind 40-49), attributes (50-59) or both
      const bool restyled = percent(random) < 25;
      const bool recoloured = restyled && (kind < 50 || kind >= 60);
      const bool reattributed = restyled && kind >= 50;
      cell = PackedCell{ascii | (reattributed ? std::uint64_t{0x21} << PackedCell::attribute_shift : style) |
                            PackedCell::width_one,
                        recoloured ? colours ^ 0x1234 : colours};
    } else {  // any characters, widths, styles and colours
      const char32_t character = static_cast<char32_t>(std::uniform_int_distribution<std::uint32_t>(0, 0x10FFFF)(random));
      const std::uint64_t width = static_cast<std::uint64_t>(percent(random) % 3) << PackedCell::width_shift;
      cell = PackedCell{character | style | width, percent(random) < 50 ? colours : random()};
    }
  }
  return line;
}

TEST(Scrollback, KeepsWhatAListWouldThroughPushesDropsAndClears) {
  for (const std::size_t capacity : {1u, 7u, 300u}) {
    SCOPED_TRACE(capacity);
    std::mt19937 random(static_cast<unsigned>(capacity));
    std::uniform_int_distribution<int> percent(0, 99);
    Scrollback scrollback(capacity);
    std::deque<std::vector<PackedCell>> expected;
    std::vector<PackedCell> cells;
    std::vector<CombiningEntry> marks;
    for (int step = 0; step < 3000; ++step) {
      const int action = percent(random);
      if (action < 80) {
        std::vector<PackedCell> line = random_line(random);
        scrollback.push(line, {});
        while (!line.empty() && line.back() == PackedCell{}) {
          line.pop_back();
        }
        expected.push_back(std::move(line));
        if (expected.size() > capacity) {
          expected.pop_front();
        }
      } else if (action < 99) {
        scrollback.drop_newest();
        if (!expected.empty()) {
          expected.pop_back();
        }
      } else {
        scrollback.clear();
        expected.clear();
        EXPECT_EQ(scrollback.memory_bytes(), 0u);
      }
      ASSERT_EQ(scrollback.size(), expected.size()) << "step " << step;
      // The newest and oldest lines every step, all of them now and then.
      for (std::size_t age = 0; age < expected.size(); ++age) {
        if (age > 1 && age + 1 < expected.size() && step % 50 != 0) {
          continue;
        }
        scrollback.unpack_line(age, cells, marks);
        ASSERT_EQ(cells, expected[expected.size() - 1 - age]) << "step " << step << ", age " << age;
      }
    }
  }
}

}  // namespace
}  // namespace remote::vt
