// The screen model's basics: printing and wrapping, line feed and scrolling, controls, cursor
// movement, erasing, colours and bold, and the UTF-8 rules, on the 80 x 24 screen a session
// uses. The xterm control functions' edge cases are in screen_controls_test.cpp.
#include "remote/vt/terminal_screen.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace remote::vt {
namespace {

// Many expectations below write these sizes out as plain numbers, such as 79 for the last column,
// 23 for the last row and 80 for the pending-wrap column, so changing either constant means
// reworking the cases too.
constexpr std::size_t columns = 80;
constexpr std::size_t rows = 24;

// Each call starts from a fresh screen with the cursor home and the default pen, so no case can
// depend on the one before it. The bytes go in as a single feed.
TerminalScreen screen_after(std::string_view bytes) {
  TerminalScreen screen(columns, rows);
  screen.feed(bytes);
  return screen;
}

// Gives the position as 0-based "row,column". The column can equal the column count: after 80
// characters on an empty row it reads "0,80", which means the cursor is waiting to wrap.
std::string cursor_of(const TerminalScreen& screen) {
  return std::to_string(screen.cursor_row()) + "," + std::to_string(screen.cursor_column());
}

// Moves to a 1-based row and column the way the shell would.
std::string move_to(std::size_t row, std::size_t column) {
  // The sequence counts from 1 while cursor_of counts from 0, so move_to(3, 4) is seen as "2,3" in
  // the expectations.
  return "\x1B[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

bool is_blank(const TerminalScreen& screen) {
  for (std::size_t row = 0; row < screen.row_count(); ++row) {
    for (std::size_t column = 0; column < screen.columns(); ++column) {
      // The whole cell is compared, not just its character, so a space left in a colour does not
      // count as blank.
      if (screen.cell(row, column) != blank_cell) {
        return false;
      }
    }
  }
  return true;
}

TEST(TerminalScreen, StartsBlankWithTheCursorHomeAndTheDefaultPen) {
  const TerminalScreen screen(columns, rows);
  EXPECT_EQ(screen.columns(), columns);
  EXPECT_EQ(screen.row_count(), rows);
  EXPECT_TRUE(is_blank(screen));
  EXPECT_EQ(cursor_of(screen), "0,0");
  EXPECT_TRUE(screen.pen_colour().is_default());
  EXPECT_FALSE(screen.pen_bold());
}

TEST(TerminalScreen, TurnsAZeroSizeIntoOne) {
  TerminalScreen screen(0, 0);
  EXPECT_EQ(screen.columns(), 1u);
  EXPECT_EQ(screen.row_count(), 1u);
  // On a single cell every character wraps and scrolls onto the same cell.
  screen.feed("ab\tc\x1B[5;5H\x1B[5Cd");
  // Both moves clamp to the single cell, so d replaces c there.
  EXPECT_EQ(screen.row_text(0), "d");
  // Column 1 equals the column count here, so this is the pending-wrap position, just as column 80
  // is on the usual screen.
  EXPECT_EQ(cursor_of(screen), "0,1");
}

TEST(TerminalScreen, LimitsEachSizeSoTheGridCannotOverflow) {
  // Unbounded, the product of two huge sizes wraps around to a tiny grid written out of bounds.
  const std::size_t huge = std::numeric_limits<std::size_t>::max();
  TerminalScreen wide(huge, 1);
  EXPECT_EQ(wide.columns(), TerminalScreen::max_size);
  // The column asked for clamps to the last one, so x is written at the very edge of the grid,
  // where a wrongly sized buffer would show up.
  wide.feed("\x1B[65535Gx");
  EXPECT_EQ(wide.cell(0, TerminalScreen::max_size - 1).character, U'x');
  TerminalScreen tall(1, huge);
  EXPECT_EQ(tall.row_count(), TerminalScreen::max_size);
  // With only a row given the column defaults to the first, so y lands in the bottom cell of the
  // single column.
  tall.feed("\x1B[65535Hy");
  EXPECT_EQ(tall.cell(TerminalScreen::max_size - 1, 0).character, U'y');
}

TEST(TerminalScreen, HoldsThe80thCharacterAtThePendingWrapColumn) {
  const TerminalScreen screen = screen_after(std::string(80, 'a'));
  EXPECT_EQ(screen.row_text(0), std::string(80, 'a'));
  EXPECT_EQ(screen.row_text(1), "");
  // The 80 characters fill columns 0 to 79 and the cursor moves one past them. The wrap waits for
  // another printed character, which is why row 1 is still empty.
  EXPECT_EQ(cursor_of(screen), "0,80");
}

TEST(TerminalScreen, Wraps81stCharacterToTheNextRow) {
  const TerminalScreen screen = screen_after(std::string(80, 'a') + "b");
  EXPECT_EQ(screen.row_text(1), "b");
  // The waiting wrap happens first, taking the cursor to 1,0, and printing b then moves it to
  // column 1.
  EXPECT_EQ(cursor_of(screen), "1,1");
}

TEST(TerminalScreen, Wraps81stCharacterOnTheLastRowByScrollingFirst) {
  const TerminalScreen screen = screen_after("top" + move_to(24, 1) + std::string(80, 'a') + "b");
  // Wrapping on row 23 has no row below to go to, so everything moves up one: "top" leaves row 0,
  // the full row of a's goes from 23 to 22, and b starts the new last row.
  EXPECT_EQ(screen.row_text(0), "");
  EXPECT_EQ(screen.row_text(22), std::string(80, 'a'));
  EXPECT_EQ(screen.row_text(23), "b");
  EXPECT_EQ(cursor_of(screen), "23,1");
}

TEST(TerminalScreen, WrapsTheSameWhetherPrintingAsciiOrOtherCharacters) {
  // Non-ASCII text goes one character at a time, ASCII in runs: both wrap alike.
  std::string mixed;
  for (int i = 0; i < 85; ++i) {
    mixed += (i % 2 == 0) ? "\xC3\xA9" : "e";
  }
  // Even positions hold the accented letter and odd ones e, so position 79 is an e in the last
  // column and position 80 is the accented letter that wraps. Positions 80 to 84 are five
  // characters on row 1, hence the cursor at 1,5.
  const TerminalScreen screen = screen_after(mixed);
  EXPECT_EQ(screen.cell(0, 79).character, U'e');
  EXPECT_EQ(screen.cell(1, 0).character, U'\u00E9');
  EXPECT_EQ(cursor_of(screen), "1,5");
}

TEST(TerminalScreen, LeavesNoEmptyLineForCrLfAfterAFullRow) {
  // The carriage return goes to column 0 of the same row and cancels the waiting wrap, so the line
  // feed moves down just once. Had the 80th character wrapped at once, b would have landed on row
  // 2.
  const TerminalScreen screen = screen_after(std::string(80, 'a') + "\r\nb");
  EXPECT_EQ(screen.row_text(0), std::string(80, 'a'));
  EXPECT_EQ(screen.row_text(1), "b");
  EXPECT_EQ(cursor_of(screen), "1,1");
}

TEST(TerminalScreen, KeepsTheColumnOnLineFeed) {
  // Line feed, vertical tab and form feed must all act alike: a leaves the cursor in column 1, the
  // control moves it down without returning it, and b is printed at 1,1.
  for (const char* line_feed : {"\n", "\x0B", "\x0C"}) {
    const TerminalScreen screen = screen_after(std::string("a") + line_feed + "b");
    EXPECT_EQ(screen.row_text(0), "a");
    EXPECT_EQ(screen.row_text(1), " b");
    EXPECT_EQ(cursor_of(screen), "1,2");
  }
}

TEST(TerminalScreen, ScrollsTheTopRowIntoTheScrollbackWhenLineFeedingOnTheLastRow) {
  std::string lines;
  for (int row = 1; row <= 24; ++row) {
    // The 24th line gets no line break, so the screen is exactly full and nothing has scrolled
    // before the single line feed sent on its own.
    lines += "line " + std::to_string(row) + (row < 24 ? "\r\n" : "");
  }
  TerminalScreen screen(columns, rows);
  screen.feed(lines);
  screen.feed("\n");
  EXPECT_EQ(screen.row_text(0), "line 2");
  EXPECT_EQ(screen.row_text(22), "line 24");
  EXPECT_EQ(screen.row_text(23), "");
  EXPECT_EQ(cursor_of(screen), "23,7");
  ASSERT_EQ(screen.scrollback_size(), 1u);
  EXPECT_EQ(screen.scrollback_text(0), "line 1");
}

TEST(TerminalScreen, KeepsRowsInOrderAfterScrollingPastTheWholeScreenSeveralTimes) {
  TerminalScreen screen(columns, rows);
  for (int line = 1; line <= 100; ++line) {
    screen.feed("\r\nline " + std::to_string(line));
  }
  for (std::size_t row = 0; row < rows; ++row) {
    EXPECT_EQ(screen.row_text(row), "line " + std::to_string(77 + row));
  }
  // Moving and erasing address screen rows, wherever the ring keeps them.
  screen.feed(move_to(1, 1) + "\x1B[2KTOP" + move_to(24, 6) + "\x1B[K");
  EXPECT_EQ(screen.row_text(0), "TOP");
  EXPECT_EQ(screen.row_text(23), "line");
  EXPECT_EQ(screen.row_text(1), "line 78");
}

struct CursorCase {
  const char* name;
  std::string input;
  std::string cursor;  // "row,column", 0-based
};

TEST(TerminalScreen, MovesTheCursorForControlsAndWithinTheGrid) {
  // Printing this leaves the cursor at the pending-wrap column, 80. Controls that move from there
  // count from column 79, so a backspace ends on 78.
  const std::string full_row(80, 'x');
  const std::vector<CursorCase> cases = {
      {"HT to the next multiple of 8", "abc\t", "0,8"},
      {"HT from a tab stop", move_to(1, 9) + "\t", "0,16"},
      {"HT from column 75 stops at 79", move_to(1, 76) + "\t", "0,79"},
      {"HT at column 79 stays", move_to(1, 80) + "\t", "0,79"},
      {"HT from the pending-wrap column goes to 79", full_row + "\t", "0,79"},
      {"BS moves left", "abc\b", "0,2"},
      {"BS at column 0 stays", "\b", "0,0"},
      {"BS from the pending-wrap column goes to 78, as the cursor is on 79", full_row + "\b", "0,78"},
      {"CR", "abc\r", "0,0"},
      {"BEL and other controls do nothing", "ab\x07\x01\x0E\x0F\x7F", "0,2"},
      {"CSI 5 A on row 2 stops at row 0", move_to(3, 4) + "\x1B[5A", "0,3"},
      {"CSI 0 A moves one row", move_to(3, 4) + "\x1B[0A", "1,3"},
      {"CSI A moves one row", move_to(3, 4) + "\x1B[A", "1,3"},
      {"CSI B", move_to(3, 4) + "\x1B[2B", "4,3"},
      {"CSI B stops at the last row", "\x1B[100B", "23,0"},
      {"CSI C", "\x1B[3C", "0,3"},
      {"CSI C stops at the last column", "\x1B[300C", "0,79"},
      {"CSI C from the pending-wrap column", full_row + "\x1B[C", "0,79"},
      {"CSI D", move_to(1, 11) + "\x1B[4D", "0,6"},
      {"CSI D stops at column 0", move_to(1, 3) + "\x1B[9D", "0,0"},
      {"CSI D from the pending-wrap column", full_row + "\x1B[D", "0,78"},
      {"CSI G", "\x1B[12G", "0,11"},
      {"CSI 0 G is column 0", move_to(1, 5) + "\x1B[0G", "0,0"},
      {"CSI G stops at the last column", "\x1B[500G", "0,79"},
      {"CSI H", "\x1B[5;10H", "4,9"},
      {"CSI f", "\x1B[5;10f", "4,9"},
      {"CSI H with only a row", "\x1B[7H", "6,0"},
      {"CSI H with only a column", "\x1B[;7H", "0,6"},
      {"CSI 200;200 H clamps", "\x1B[200;200H", "23,79"},
      {"CSI 0;0 H goes home", move_to(5, 5) + "\x1B[0;0H", "0,0"},
      {"CSI H goes home", move_to(5, 5) + "\x1B[H", "0,0"},
      {"largest values clamp", "\x1B[65535;65535H\x1B[65535B\x1B[65535C", "23,79"},
      {"overflowing values clamp", "\x1B[999999;999999H", "23,79"},
      {"sub-parameters are not read as parameters", "\x1B[5:9H", "4,0"},
      {"a private marker the screen does not know is ignored", "\x1B[?5;6H", "0,0"},
      {"CSI E, F and I: next line, previous line, next tab", move_to(5, 5) + "\x1B[2E\x1B[F\x1B[I", "5,8"},
      {"CSI 6 n does not move", move_to(5, 5) + "\x1B[6n", "4,4"},
      {"ESC D moves down", move_to(5, 5) + "\x1B" "D", "5,4"},
      {"ESC E starts the next line", move_to(5, 5) + "\x1B" "E", "5,0"},
      {"ESC M moves up", move_to(5, 5) + "\x1BM", "3,4"},
      {"ESC 7 and ESC 8 save and restore", move_to(5, 5) + "\x1B" "7" + move_to(9, 9) + "\x1B" "8", "4,4"},
      {"ESC c resets to home", move_to(5, 5) + "\x1B" "c", "0,0"},
      {"CSI d and CSI ` address row and column", "\x1B[7d\x1B[3`", "6,2"},
      {"CSI Z goes back a tab stop", move_to(1, 20) + "\x1B[Z", "0,16"},
      {"CSI 2 Z from 20 goes back two", move_to(1, 20) + "\x1B[2Z", "0,8"},
      {"CSI Z at column 0 stays", "\x1B[Z", "0,0"},
      {"CSI 9 I stops at the last column", "\x1B[90I", "0,79"},
  };
  for (const CursorCase& test_case : cases) {
    EXPECT_EQ(cursor_of(screen_after(test_case.input)), test_case.cursor) << test_case.name;
  }
}

// The expected rows are texts as row_text gives them, without trailing spaces, so a fully erased
// row is the empty string.
struct EraseCase {
  const char* name;
  std::string sequence;
  std::vector<std::string> rows_after;  // rows 0-3
};

TEST(TerminalScreen, ErasesWithoutMovingTheCursor) {
  // The cursor ends on 1,4, inside the b's. Erasing to the end removes columns 4 to 9 and leaves
  // four b's, while erasing up to the cursor removes columns 0 to 4 and leaves five spaces and
  // five b's: the cursor's own cell goes in both directions.
  const std::string four_rows = "aaaaaaaaaa\r\nbbbbbbbbbb\r\ncccccccccc\r\ndddddddddd" + move_to(2, 5);
  const std::vector<EraseCase> cases = {
      {"CSI J erases the rest of the cursor row and the rows below", "\x1B[J", {"aaaaaaaaaa", "bbbb", "", ""}},
      {"CSI 0 J", "\x1B[0J", {"aaaaaaaaaa", "bbbb", "", ""}},
      {"CSI 1 J erases the rows above and the row up to the cursor",
       "\x1B[1J",
       {"", "     bbbbb", "cccccccccc", "dddddddddd"}},
      {"CSI 2 J blanks everything", "\x1B[2J", {"", "", "", ""}},
      {"CSI 3 J erases the scrollback only",
       "\x1B[3J",
       {"aaaaaaaaaa", "bbbbbbbbbb", "cccccccccc", "dddddddddd"}},
      {"CSI ? 2 J acts as CSI 2 J", "\x1B[?2J", {"", "", "", ""}},
      {"CSI K erases to the end of the row", "\x1B[K", {"aaaaaaaaaa", "bbbb", "cccccccccc", "dddddddddd"}},
      {"CSI 1 K erases up to the cursor", "\x1B[1K", {"aaaaaaaaaa", "     bbbbb", "cccccccccc", "dddddddddd"}},
      {"CSI 2 K blanks the row", "\x1B[2K", {"aaaaaaaaaa", "", "cccccccccc", "dddddddddd"}},
      {"CSI ? 2 K acts as CSI 2 K", "\x1B[?2K", {"aaaaaaaaaa", "", "cccccccccc", "dddddddddd"}},
  };
  for (const EraseCase& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    const TerminalScreen screen = screen_after(four_rows + test_case.sequence);
    for (std::size_t row = 0; row < test_case.rows_after.size(); ++row) {
      EXPECT_EQ(screen.row_text(row), test_case.rows_after[row]) << "row " << row;
    }
    EXPECT_EQ(cursor_of(screen), "1,4");
  }
}

TEST(TerminalScreen, ErasesTheLastColumnFromThePendingWrapPosition) {
  // The cursor is on the last column while it waits to wrap, as in xterm.
  const std::string full_row(80, 'x');
  for (const char* erase : {"\x1B[K", "\x1B[J"}) {
    const TerminalScreen screen = screen_after(full_row + erase);
    // The cursor counts as being on column 79, so just the last x is erased.
    EXPECT_EQ(screen.row_text(0), std::string(79, 'x'));
    // The erase also ends the wait to wrap: the column reads 79 afterwards, not 80, so the next
    // character goes into the erased cell.
    EXPECT_EQ(cursor_of(screen), "0,79");
  }
}

TEST(TerminalScreen, ErasesToBlanksInThePenColoursWithoutItsAttributes) {
  const TerminalScreen screen =
      screen_after("\x1B[31;44;1;4mred bold\x1B[2J" + move_to(1, 1) + "x\x1B[K");
  // The pen is still bold after both erases, so the missing bold in the erased cells comes from
  // the erasing itself and not from a pen that was reset.
  EXPECT_TRUE(screen.pen_bold());
  TerminalCell erased;
  erased.colour = TerminalColour::indexed(1);
  erased.background = TerminalColour::indexed(4);
  // This cell was blanked by the erase to the end of the row, and the one at 5,5 by the erase of
  // the whole screen, so both paths are checked for the pen's colours.
  EXPECT_EQ(screen.cell(0, 1), erased);
  EXPECT_EQ(screen.cell(5, 5), erased);
}

struct PenCase {
  const char* name;
  std::string sequences;
  TerminalColour colour;
  bool bold;
  // Comes last with a default value, so cases that leave it out still require the default
  // background.
  TerminalColour background = {};
};

// Builds the whole expected cell. Fields not set here keep their defaults, so comparing against it
// also fails when a cell carries an attribute the case did not ask for.
TerminalCell cell_of(char32_t character, TerminalColour colour, bool bold, TerminalColour background = {}) {
  TerminalCell cell;
  cell.character = character;
  cell.colour = colour;
  cell.bold = bold;
  cell.background = background;
  return cell;
}

TEST(TerminalScreen, SetsThePenColoursAndBoldFromSgr) {
  const TerminalColour none = TerminalColour::default_colour();
  const auto index = [](std::uint8_t i) { return TerminalColour::indexed(i); };
  // Low indexes given through 38;5 are expected as indexed colours, so 38;5;1 equals the colour
  // that 31 sets, while 31, 32 and 196 are expected as palette colours.
  const auto palette = [](std::uint8_t i) { return TerminalColour::palette(i); };
  // Cases about ignored input first set a colour, so that doing nothing can be told apart from
  // resetting: a palette index of 256 must leave green in place. Extended colours must take
  // exactly their own values: in 48;2;1;2;3;38;5;9;1 the 48 uses four more, the 38 two more, and
  // the final 1 is left to mean bold.
  const std::vector<PenCase> cases = {
      {"31;1 is red and bold", "\x1B[31;1m", index(1), true},
      {"30 to 37", "\x1B[30m", index(0), false},
      {"37", "\x1B[37m", index(7), false},
      {"90 to 97 are the bright forms", "\x1B[90m", index(8), false},
      {"97", "\x1B[97m", index(15), false},
      {"38;5;196 is a palette colour", "\x1B[32m\x1B[38;5;196m", palette(196), false},
      {"38;5;1 takes its 1 as the index, not as bold", "\x1B[38;5;1m", index(1), false},
      {"38:5:31 in the colon form", "\x1B[32m\x1B[38:5:31m", palette(31), false},
      {"38;2;r;g;b", "\x1B[38;2;10;20;30m", TerminalColour::rgb(10, 20, 30), false},
      {"38:2::r:g:b with an empty colour space", "\x1B[38:2::10:20:30m", TerminalColour::rgb(10, 20, 30), false},
      {"38:2:r:g:b without a colour space", "\x1B[38:2:10:20:30m", TerminalColour::rgb(10, 20, 30), false},
      {"38;5 with an index past 255 is ignored", "\x1B[32m\x1B[38;5;256m", index(2), false},
      {"38;5 cut short changes nothing", "\x1B[32m\x1B[38;5m", index(2), false},
      {"31:5 is read by its first value", "\x1B[31:5m", index(1), false},
      {"48;5;32 sets the background", "\x1B[48;5;32m", none, false, palette(32)},
      {"40-47 and 100-107 set the background", "\x1B[33m\x1B[41;47;100;107m", index(3), false, index(15)},
      {"48;2 and 38;5 in one sequence", "\x1B[48;2;1;2;3;38;5;9;1m", index(9), true, TerminalColour::rgb(1, 2, 3)},
      {"49 restores the default background", "\x1B[44m\x1B[49m", none, false},
      {"0 resets", "\x1B[31;1m\x1B[0m", none, false},
      {"no parameter resets", "\x1B[31;1m\x1B[m", none, false},
      {"an empty parameter resets", "\x1B[31;1m\x1B[;32m", index(2), false},
      {"22 turns bold off", "\x1B[31;1m\x1B[22m", index(1), false},
      {"39 restores the default colour", "\x1B[31;1m\x1B[39m", none, true},
      {"later parameters win", "\x1B[31;1;0;34m", index(4), false},
      {"a private marker is not SGR", "\x1B[?31m", none, false},
      {"unknown codes do nothing", "\x1B[35;1m\x1B[10;11;26;50;98;99;255m", index(5), true},
  };
  for (const PenCase& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    // The x is printed so that the pen is checked through a painted cell as well. The background
    // is checked through that cell alone.
    const TerminalScreen screen = screen_after(test_case.sequences + "x");
    EXPECT_EQ(screen.pen_colour(), test_case.colour);
    EXPECT_EQ(screen.pen_bold(), test_case.bold);
    EXPECT_EQ(screen.cell(0, 0), cell_of(U'x', test_case.colour, test_case.bold, test_case.background));
  }
}

// A lone code (which the screen applies by a shortcut) means what it means inside a list, here
// followed by a code that does nothing; from a pen with attributes and both colours set, so
// that any difference shows.
TEST(TerminalScreen, GivesALoneSgrCodeTheMeaningItHasInAList) {
  const std::string pen = "\x1B[1;3;4;7;38;5;100;48;2;1;2;3m";
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    const TerminalScreen lone = screen_after(pen + "\x1B[" + std::to_string(code) + "mx");
    // The extra 1000 makes the sequence a list, which keeps it off the shortcut. After 38 and 48
    // it stands where the colour form is expected, and the two screens must agree there as well.
    const TerminalScreen listed = screen_after(pen + "\x1B[" + std::to_string(code) + ";1000mx");
    EXPECT_EQ(lone.pen(), listed.pen());
    EXPECT_EQ(lone.cell(0, 0), listed.cell(0, 0));
  }
}

TEST(TerminalScreen, PaintsEachPrintedCharacterWithThePenOfItsMoment) {
  // Code 22 takes away just the bold, so c stays red, and 0 then clears the colour for d. Cells
  // already printed must keep the pen they were given.
  const TerminalScreen screen = screen_after("a\x1B[31;1mb\x1B[22mc\x1B[0md");
  EXPECT_EQ(screen.cell(0, 0), cell_of(U'a', TerminalColour::default_colour(), false));
  EXPECT_EQ(screen.cell(0, 1), cell_of(U'b', TerminalColour::indexed(1), true));
  EXPECT_EQ(screen.cell(0, 2), cell_of(U'c', TerminalColour::indexed(1), false));
  EXPECT_EQ(screen.cell(0, 3), cell_of(U'd', TerminalColour::default_colour(), false));
}

TEST(TerminalScreen, AnswersStatusRequestsWithoutChangingTheScreen) {
  TerminalScreen screen(columns, rows);
  screen.feed("\x1B[31mab\x1B[3;4H");
  // Taken before the requests, with text, a coloured pen and a cursor away from home, so that a
  // request wrongly changing one of them would show.
  const ScreenCopy before = screen.copy_for_drawing();
  screen.feed("\x1B[6n\x1B[5n\x1B[c\x1B[>c\x1B[?6n");
  EXPECT_EQ(screen.copy_for_drawing(), before);
  EXPECT_EQ(screen.pen_colour(), TerminalColour::indexed(1));
  // Replies queue up in the order of the requests. The cursor is reported 1-based, so 2,3 on the
  // grid comes back as 3;4, and the private form of the request gets a private form of the answer.
  EXPECT_EQ(screen.take_replies(), "\x1B[3;4R\x1B[0n\x1B[?62;22c\x1B[>1;10;0c\x1B[?3;4;1R");
  // Taking the replies empties the queue, so the same answers are not sent twice.
  EXPECT_FALSE(screen.has_replies());
}

TEST(TerminalScreen, IgnoresStringsAndTheirContents) {
  // The strings contain line breaks and backspaces, which would move the cursor if they were
  // carried out. The literal is split after \x07 because a hex escape takes in every hex digit
  // that follows, and the letter a is one.
  const TerminalScreen screen = screen_after(
      "\x1B]0;title\r\n\b\x07"
      "a\x1BP1$q\r\n\b\x1B\\b\x1B_apc\r\n\x1B\\c\x1B]2;no end\x1B\\d");
  EXPECT_EQ(screen.row_text(0), "abcd");
  // One row and four columns show that just the letters between the strings were printed.
  EXPECT_EQ(cursor_of(screen), "0,4");
}

TEST(TerminalScreen, PrintsACharacterSplitBetweenFeedsOnce) {
  TerminalScreen screen(columns, rows);
  // These are the first two of the three bytes of U+20AC. They must be held back until the next
  // feed, neither printed nor replaced, so the cursor stays at column 1.
  screen.feed("a\xE2\x82");
  EXPECT_EQ(screen.row_text(0), "a");
  EXPECT_EQ(cursor_of(screen), "0,1");
  screen.feed(
      "\xAC"
      "b");
  EXPECT_EQ(screen.row_text(0),
            "a\xE2\x82\xAC"
            "b");
  EXPECT_EQ(screen.cell(0, 1).character, U'\u20AC');
  EXPECT_EQ(cursor_of(screen), "0,3");
}

TEST(TerminalScreen, PrintsMalformedUtf8AsReplacementCharacters) {
  struct Case {
    const char* name;
    std::string input;
    // Holds one character for each expected cell, from column 0.
    std::u32string cells;
  };
  // A cut-off but valid start gives one replacement: E2 82 before b is a single U+FFFD. In E0 80
  // AF, however, 80 may not follow E0, so the sequence ends at once and each of the three bytes
  // gets its own. After C3 and a carriage return, b overwrites the replacement in column 0, which
  // is why b alone is expected.
  const std::vector<Case> cases = {
      {"lone continuation byte",
       "a\x80"
       "b",
       U"a\uFFFDb"},
      {"byte that never starts a character", "\xFF\xC0\xF5", U"\uFFFD\uFFFD\uFFFD"},
      {"lead byte cut short by ASCII",
       "\xE2\x82"
       "b",
       U"\uFFFDb"},
      {"lead byte cut short by a control",
       "\xC3\r"
       "b",
       U"b"},
      {"overlong form", "\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD"},
      {"surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"largest scalar value", "\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
      {"two lead bytes", "\xC3\xC3\xA9", U"\uFFFD\u00E9"},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    const TerminalScreen screen = screen_after(test_case.input);
    for (std::size_t column = 0; column < test_case.cells.size(); ++column) {
      EXPECT_EQ(screen.cell(0, column).character, test_case.cells[column]) << "column " << column;
    }
    // The next cell must be untouched, which catches one replacement character too many.
    EXPECT_EQ(screen.cell(0, test_case.cells.size()), blank_cell);
  }
}

TEST(TerminalScreen, GivesAWideCharacterTwoCells) {
  const TerminalScreen screen = screen_after("\xE4\xB8\xAD\xE6\x96\x87|\xF0\x9F\x98\x80|");
  // The second cell of a wide character holds a space with width 0, so the five characters take 2
  // + 2 + 1 + 2 + 1 = 8 cells.
  const std::u32string characters = U"\u4E2D \u6587 |\U0001F600 |";
  const std::vector<int> widths = {2, 0, 2, 0, 1, 2, 0, 1};
  for (std::size_t column = 0; column < characters.size(); ++column) {
    EXPECT_EQ(screen.cell(0, column).character, characters[column]) << column;
    EXPECT_EQ(screen.cell(0, column).width, widths[column]) << column;
  }
  // The width 0 cells are left out of the text, so no spaces appear after the wide characters.
  EXPECT_EQ(screen.row_text(0), "\xE4\xB8\xAD\xE6\x96\x87|\xF0\x9F\x98\x80|");
  EXPECT_EQ(cursor_of(screen), "0,8");
}

TEST(TerminalScreen, CopiesRowsAndCursorForDrawing) {
  // From row 1, 22 of the line feeds reach row 23 and the other 8 scroll, so the copy is taken
  // from a screen whose rows have already moved.
  const TerminalScreen screen = screen_after("\x1B[32mhi\r\n\x1B[1mthere" + std::string(30, '\n'));
  const ScreenCopy copy = screen.copy_for_drawing();
  // The sizes are asserted before the loops index into the copy, since a short copy would
  // otherwise be read past its end.
  ASSERT_EQ(copy.rows.size(), rows);
  for (std::size_t row = 0; row < rows; ++row) {
    ASSERT_EQ(copy.rows[row].size(), columns);
    for (std::size_t column = 0; column < columns; ++column) {
      EXPECT_EQ(copy.rows[row][column], screen.cell(row, column));
    }
  }
  EXPECT_EQ(copy.cursor_row, screen.cursor_row());
  EXPECT_EQ(copy.cursor_column, screen.cursor_column());
}

TEST(TerminalScreen, TrimsOnlyTrailingSpacesFromRowText) {
  const TerminalScreen screen = screen_after(
      "  a  b\t"
      "c   ");
  // The text before the tab fills columns 0 to 5 and c goes to the tab stop at 8, so the two cells
  // the tab skipped read as spaces. Just the three spaces after c are dropped.
  EXPECT_EQ(screen.row_text(0), "  a  b  c");
  // Positions just past the grid give an empty text or a blank cell, so callers may ask for them.
  EXPECT_EQ(screen.row_text(rows), "");
  EXPECT_EQ(screen.cell(rows, 0), blank_cell);
  EXPECT_EQ(screen.cell(0, columns), blank_cell);
}

}  // namespace
}  // namespace remote::vt
