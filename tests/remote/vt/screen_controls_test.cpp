// Edge cases of the xterm control functions on a small screen (10 x 5), where every row fits a
// short string: regions at the screen's edges, line and character editing inside and outside
// the region, wide characters at the last column, pending wrap followed by a control, tabs past
// the end, the alternate screen, resets, resize, replies and their bound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "remote/vt/terminal_screen.hpp"

namespace remote::vt {
namespace {

constexpr std::size_t columns = 10;
constexpr std::size_t rows = 5;

// Rows 0-4 hold "0".."4" before each case runs, the cursor home.
const std::string numbered_rows = "0\r\n1\r\n2\r\n3\r\n4\x1B[H";

// rows_after needs one entry for each of the five rows, because expect_screen indexes it without
// checking its size. Expected rows leave out trailing blanks, so an empty string stands for a
// blank row.
struct ScreenCase {
  const char* name;
  std::string input;
  std::vector<std::string> rows_after;
  std::string cursor;  // "row,column"; column 10 is the pending-wrap position
};

// Does not clamp the column, so a pending wrap stays visible as column 10 and can be told from a
// cursor resting on column 9.
std::string cursor_of(const TerminalScreen& screen) {
  return std::to_string(screen.cursor_row()) + "," + std::to_string(screen.cursor_column());
}

// Runs each case on a new screen. The prefix and the input go in as one feed, so the case starts
// from whatever cursor and contents the prefix leaves.
void expect_screen(const ScreenCase& test_case, const std::string& prefix) {
  SCOPED_TRACE(test_case.name);
  TerminalScreen screen(columns, rows);
  screen.feed(prefix + test_case.input);
  for (std::size_t row = 0; row < rows; ++row) {
    EXPECT_EQ(screen.row_text(row), test_case.rows_after[row]) << "row " << row;
  }
  EXPECT_EQ(cursor_of(screen), test_case.cursor);
}

// Sequences count rows from 1 and the expectations from 0, so "\x1B[2;4r" makes a region of rows 1
// to 3. A line feed on row 3 then drops "1", moves "2" and "3" up and blanks row 3, leaving "0"
// and "4" alone. Setting the region homes the cursor, which is why cases position the cursor after
// it.
TEST(ScreenControls, ScrollsAndEditsLinesWithinTheRegion) {
  const std::vector<ScreenCase> cases = {
      {"LF at the region's bottom scrolls only the region", "\x1B[2;4r\x1B[4;1H\n", {"0", "2", "3", "", "4"}, "3,0"},
      {"LF below the region at the last row does not scroll", "\x1B[2;3r\x1B[5;1H\n", {"0", "1", "2", "3", "4"}, "4,0"},
      {"RI at the region's top scrolls it down", "\x1B[2;4r\x1B[2;1H\x1BM", {"0", "", "1", "2", "4"}, "1,0"},
      {"RI at the screen's top without a region", "\x1BM", {"", "0", "1", "2", "3"}, "0,0"},
      {"a region of the whole screen is the same as none", "\x1B[1;5r\x1B[5;1H\n", {"1", "2", "3", "4", ""}, "4,0"},
      {"a region of one row is refused", "\x1B[3;3r\x1B[5;1H\n", {"1", "2", "3", "4", ""}, "4,0"},
      {"a region past the bottom ends at the last row", "\x1B[4;99r\x1B[5;1H\n", {"0", "1", "2", "4", ""}, "4,0"},
      {"DECSTBM homes the cursor", "\x1B[3;3H\x1B[2;4r", {"0", "1", "2", "3", "4"}, "0,0"},
      {"SU scrolls the region up", "\x1B[2;4r\x1B[2S", {"0", "3", "", "", "4"}, "0,0"},
      {"SD scrolls the region down", "\x1B[2;4r\x1B[S\x1B[T", {"0", "", "2", "3", "4"}, "0,0"},
      {"IL inside the region pushes lines out of its bottom", "\x1B[2;4r\x1B[3;1H\x1B[L", {"0", "1", "", "2", "4"}, "2,0"},
      {"IL with a count past the region blanks the rest of it", "\x1B[2;4r\x1B[2;1H\x1B[9L", {"0", "", "", "", "4"}, "1,0"},
      {"IL outside the region does nothing", "\x1B[2;3r\x1B[5;1H\x1B[L", {"0", "1", "2", "3", "4"}, "4,0"},
      {"DL inside the region pulls lines up from its bottom", "\x1B[2;4r\x1B[2;1H\x1B[M", {"0", "2", "3", "", "4"}, "1,0"},
      {"DL outside the region does nothing", "\x1B[2;3r\x1B[1;1H\x1B[M", {"0", "1", "2", "3", "4"}, "0,0"},
      {"origin mode addresses rows from the region's top", "\x1B[2;4r\x1B[?6h\x1B[2;2Hx", {"0", "1", "2x", "3", "4"}, "2,2"},
      {"origin mode keeps the cursor in the region", "\x1B[2;4r\x1B[?6h\x1B[9;1Hy", {"0", "1", "2", "y", "4"}, "3,1"},
      {"CUU stops at the region's top from inside", "\x1B[2;4r\x1B[4;1H\x1B[9A", {"0", "1", "2", "3", "4"}, "1,0"},
      {"CUD stops at the screen's bottom from below the region", "\x1B[1;2r\x1B[4;1H\x1B[9B", {"0", "1", "2", "3", "4"}, "4,0"},
  };
  for (const ScreenCase& test_case : cases) {
    expect_screen(test_case, numbered_rows);
  }
}

TEST(ScreenControls, EditsCharactersWithinTheRow) {
  // Ten characters leave the cursor waiting to wrap; the move to column 4, counted from 1, clears
  // that and gives each case the same start at column 3. ICH 2 then blanks columns 3 and 4, moves
  // d to h right and loses i and j. For REP 8, the x takes column 3, six repeats fill columns 4 to
  // 9 and the last two wrap, leaving the cursor at 1,2.
  const std::string row = "abcdefghij\x1B[1;4H";  // cursor on the d
  const std::vector<ScreenCase> cases = {
      {"ICH shifts the rest right, losing the end", "\x1B[2@", {"abc  defgh", "", "", "", ""}, "0,3"},
      {"ICH past the end blanks the rest", "\x1B[99@", {"abc", "", "", "", ""}, "0,3"},
      {"DCH pulls the rest left", "\x1B[2P", {"abcfghij", "", "", "", ""}, "0,3"},
      {"DCH past the end blanks the rest", "\x1B[99P", {"abc", "", "", "", ""}, "0,3"},
      {"ECH blanks without moving anything", "\x1B[2X", {"abc  fghij", "", "", "", ""}, "0,3"},
      {"ECH past the end stops there", "\x1B[99X", {"abc", "", "", "", ""}, "0,3"},
      {"REP repeats the last character", "x\x1B[3b", {"abcxxxxhij", "", "", "", ""}, "0,7"},
      {"REP wraps like printing", "x\x1B[8b", {"abcxxxxxxx", "xx", "", "", ""}, "1,2"},
      {"insert mode shifts as it prints", "\x1B[4hXY\x1B[4l", {"abcXYdefgh", "", "", "", ""}, "0,5"},
  };
  for (const ScreenCase& test_case : cases) {
    expect_screen(test_case, row);
  }
}

// Filling the row only marks a wrap as pending; it happens when the next character prints, so a
// control in between can still act on the same row. In the HTS case the new stop is at column 3,
// where x is printed. Once TBC has cleared it, the next tab runs on to the default stop at column
// 8.
TEST(ScreenControls, WrapsAndTabsAtTheRowsEnd) {
  const std::string full = "abcdefghij";
  const std::vector<ScreenCase> cases = {
      {"the last column waits to wrap", full, {full, "", "", "", ""}, "0,10"},
      {"CR after the pending wrap stays on the row", full + "\rX", {"Xbcdefghij", "", "", "", ""}, "0,1"},
      {"CUP clears the pending wrap", full + "\x1B[1;10HX", {"abcdefghiX", "", "", "", ""}, "0,10"},
      {"LF keeps the column of the last cell", full + "\nX", {full, "         X", "", "", ""}, "1,10"},
      {"autowrap off overwrites the last column", "\x1B[?7l" + full + "XYZ", {"abcdefghiZ", "", "", "", ""}, "0,9"},
      {"a wide character at the last column wraps first", "abcdefghi\xE4\xB8\xAD", {"abcdefghi", "\xE4\xB8\xAD", "", "", ""}, "1,2"},
      {"a wide character without autowrap takes the last two columns", "\x1B[?7labcdefghi\xE4\xB8\xAD",
       {"abcdefgh\xE4\xB8\xAD", "", "", "", ""}, "0,9"},
      {"printing over half a wide character blanks the other half", "\xE4\xB8\xAD\xE6\x96\x87\x1B[1;2Hx",
       {" x\xE6\x96\x87", "", "", "", ""}, "0,2"},
      {"a combining mark joins the cell before", "e\xCC\x81x", {"e\xCC\x81x", "", "", "", ""}, "0,2"},
      {"a combining mark after the pending wrap joins the last cell", full + "\xCC\x81",
       {"abcdefghij\xCC\x81", "", "", "", ""}, "0,10"},
      {"a combining mark at column 0 joins nothing", "\xCC\x81x", {"x", "", "", "", ""}, "0,1"},
      {"HT stops at the last column", "\t\t\t", {"", "", "", "", ""}, "0,9"},
      {"HTS sets a stop, TBC 0 clears it", "\x1B[4G\x1BH\r\tx\r\t\x1B[g\r\t", {"   x", "", "", "", ""}, "0,8"},
      {"TBC 3 clears every stop", "\x1B[3g\t", {"", "", "", "", ""}, "0,9"},
      {"DEC line drawing in G0", "\x1B(0lqk\x1B(Bq", {"\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90q", "", "", "", ""}, "0,4"},
      {"SO and SI switch between G0 and G1", "\x1B)0a\x0Eq\x0Fq", {"a\xE2\x94\x80q", "", "", "", ""}, "0,3"},
  };
  for (const ScreenCase& test_case : cases) {
    // Starts from a blank screen, since the cases write their own first row.
    expect_screen(test_case, "");
  }
}

// Several cases prove a reset by what follows it. After RIS, five line feeds reach row 4; had the
// region of rows 1 to 3 survived, they would have stopped at row 3. After DECSTR, row 5 can be
// addressed again, which origin mode would have held to the region. Cases that return to the
// alternate screen with 47 show whether leaving it cleared the contents.
TEST(ScreenControls, ResetsAndTheAlternateScreen) {
  const std::vector<ScreenCase> cases = {
      {"1049 saves the cursor and shows a blank screen", "\x1B[3;3H\x1B[?1049hX", {"", "", "  X", "", ""}, "2,3"},
      {"1049 reset restores the screen and the cursor", "\x1B[3;3H\x1B[?1049hX\x1B[?1049l", {"0", "1", "2", "3", "4"}, "2,2"},
      {"47 keeps the alternate screen's contents", "\x1B[?47hA\x1B[?47l\x1B[?47h", {"A", "", "", "", ""}, "0,1"},
      {"1047 clears the alternate screen on leaving", "\x1B[?1047hA\x1B[?1047l\x1B[?47h", {"", "", "", "", ""}, "0,1"},
      {"RIS clears the screen and homes the cursor", "\x1B[3;3H\x1B[2;4r\x1B" "c\n\n\n\n\n", {"", "", "", "", ""}, "4,0"},
      {"DECSTR resets the region and origin mode but keeps the screen", "\x1B[2;3r\x1B[?6h\x1B[!p\x1B[5;1H",
       {"0", "1", "2", "3", "4"}, "4,0"},
      {"DECRC with nothing saved goes home", "\x1B[3;3H\x1B" "8", {"0", "1", "2", "3", "4"}, "0,0"},
      {"DECALN fills the screen with E", "\x1B#8", {"EEEEEEEEEE", "EEEEEEEEEE", "EEEEEEEEEE", "EEEEEEEEEE", "EEEEEEEEEE"}, "0,0"},
  };
  for (const ScreenCase& test_case : cases) {
    expect_screen(test_case, numbered_rows);
  }
}

TEST(ScreenControls, KeepsTheAlternateScreenOutOfTheScrollback) {
  TerminalScreen screen(columns, rows);
  // Seven lines on five rows push two off the top, which the alternate screen must discard.
  screen.feed("\x1B[?1049h0\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6");
  EXPECT_EQ(screen.scrollback_size(), 0u);
  // The same lines on the main screen do reach the scrollback, so the zero above is not just a
  // lack of scrolling. Leaving 1049 restores the cursor to home, where the text starts.
  screen.feed("\x1B[?1049l0\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6");
  ASSERT_EQ(screen.scrollback_size(), 2u);
  // Index 0 is the line that scrolled off last, and higher indexes go back in time.
  EXPECT_EQ(screen.scrollback_text(0), "1");
  EXPECT_EQ(screen.scrollback_text(1), "0");
}

TEST(ScreenControls, BoundsTheScrollbackAndKeepsItsAttributes) {
  TerminalScreen screen(columns, rows, 3);
  // One row holds each thing a stored line must keep: bold with a palette colour, a wide
  // character, a combining mark and a blank with an RGB background.
  screen.feed("\x1B[1;31ma\xE4\xB8\xAD\x1B[0me\xCC\x81\x1B[48;2;1;2;3m \x1B[0m\r\n");
  for (int line = 1; line <= 2; ++line) {
    screen.feed(std::to_string(line) + "\r\n");
  }
  // The cursor is on row 3, so the first line feed only reaches row 4 and the other three each
  // push out a row: the styled one, "1" and "2". That fills the scrollback to its limit of three.
  screen.feed("\r\n\r\n\r\n\r\n");
  ASSERT_EQ(screen.scrollback_size(), 3u);
  EXPECT_EQ(screen.scrollback_text(0), "2");
  const std::vector<TerminalCell> oldest = screen.scrollback_line(2);
  // The cells are a, the wide character, its continuation, e with its mark, and the coloured
  // blank. The unwritten cells after them are not stored.
  ASSERT_EQ(oldest.size(), 5u);
  // The text leaves out the trailing blank, although its cell is kept for the background colour.
  EXPECT_EQ(screen.scrollback_text(2), "a\xE4\xB8\xAD" "e\xCC\x81");
  EXPECT_TRUE(oldest[0].bold);
  EXPECT_EQ(oldest[0].colour, TerminalColour::indexed(1));
  EXPECT_EQ(oldest[1].width, 2);
  EXPECT_EQ(oldest[2].width, 0);
  EXPECT_FALSE(oldest[3].bold);
  // The mark lives in the same cell as e, so it adds no column.
  EXPECT_EQ(oldest[3].combining.view(), U"\u0301");
  EXPECT_EQ(oldest[4].background, TerminalColour::rgb(1, 2, 3));

  // With a limit of 0 the two rows pushed out by these six line feeds must be dropped, not kept as
  // a minimum of one.
  TerminalScreen none(columns, rows, 0);
  none.feed("a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n");
  EXPECT_EQ(none.scrollback_size(), 0u);
  // Erases the scrollback of the first screen, which still held three lines.
  screen.feed("\x1B[3J");
  EXPECT_EQ(screen.scrollback_size(), 0u);
}

TEST(ScreenControls, ResizeKeepsTheCursorLineAndPullsLinesBackFromTheScrollback) {
  TerminalScreen screen(columns, rows);
  screen.feed("0\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6");  // rows 2-6 shown, 0 and 1 in the scrollback
  // The cursor is on the last row, so the two rows lost must come off the top. They join the two
  // already in the scrollback, making four, and the cursor moves from row 4 to row 2 with its
  // line.
  screen.resize(columns, 3);
  EXPECT_EQ(screen.row_text(0), "4");
  EXPECT_EQ(screen.row_text(2), "6");
  EXPECT_EQ(cursor_of(screen), "2,1");
  EXPECT_EQ(screen.scrollback_size(), 4u);

  // Three more rows are filled from the scrollback, which drops from four lines to one, and the
  // cursor moves down by the same three rows to stay on "6".
  screen.resize(4, 6);
  EXPECT_EQ(screen.row_count(), 6u);
  EXPECT_EQ(screen.row_text(0), "1");
  EXPECT_EQ(screen.row_text(5), "6");
  EXPECT_EQ(cursor_of(screen), "5,1");
  EXPECT_EQ(screen.scrollback_size(), 1u);

  // Lines below the cursor are cut when shrinking if the cursor's line still fits.
  screen.feed("\x1B[2;1H");
  // The cursor is on row 1, which fits in two rows, so nothing scrolls off the top and the four
  // rows below are cut.
  screen.resize(4, 2);
  EXPECT_EQ(screen.row_text(0), "1");
  EXPECT_EQ(screen.row_text(1), "2");
  screen.feed("\x1B[18t");
  // The size report gives rows before columns, the reverse of resize's arguments.
  EXPECT_EQ(screen.take_replies(), "\x1B[8;2;4t");
}

TEST(ScreenControls, ReportsModesAndTracksTheModeFlags) {
  TerminalScreen screen(columns, rows);
  screen.feed("\x1B[?1h\x1B=\x1B[?2004h\x1B[?1002h\x1B[?1006h\x1B[?1004h\x1B[?25l\x1B[4 q");
  const TerminalModes& modes = screen.modes();
  EXPECT_TRUE(modes.application_cursor_keys);
  EXPECT_TRUE(modes.application_keypad);
  EXPECT_TRUE(modes.bracketed_paste);
  EXPECT_EQ(modes.mouse_tracking, MouseTracking::drags);
  EXPECT_EQ(modes.mouse_encoding, MouseEncoding::sgr);
  EXPECT_TRUE(modes.focus_events);
  EXPECT_FALSE(screen.cursor_visible());
  // Style 4 is the steady underline, so the second field is false.
  EXPECT_EQ(screen.cursor_style(), (CursorStyle{CursorShape::underline, false}));
  // In the replies 1 means set, 2 reset and 0 not recognised. Mode 1000 reports 2 even while 1002
  // is tracking the mouse, because each mode answers for itself. The query for 4 has no question
  // mark, so it asks about insert mode rather than a private mode.
  screen.feed("\x1B[?2004$p\x1B[?1000$p\x1B[?9999$p\x1B[4$p\x1B[?1002l\x1B[?1002$p");
  EXPECT_EQ(screen.take_replies(), "\x1B[?2004;1$y\x1B[?1000;2$y\x1B[?9999;0$y\x1B[4;2$y\x1B[?1002;2$y");
  EXPECT_EQ(screen.modes().mouse_tracking, MouseTracking::off);
}

TEST(ScreenControls, HandlesOperatingSystemCommands) {
  TerminalScreen screen(columns, rows);
  const std::uint64_t before = screen.change_count();
  // The hyperlink sequences must leave no cells behind: only the text between them reaches row 0.
  screen.feed("\x1B]2;build \xE2\x9C\x93\x07\x1B]8;;https://example.com\x1B\\link\x1B]8;;\x1B\\");
  EXPECT_GT(screen.change_count(), before);
  EXPECT_EQ(screen.title(), "build \xE2\x9C\x93");
  EXPECT_EQ(screen.row_text(0), "link");
  screen.feed("\x1B]52;c;aGVsbG8=\x07");
  EXPECT_EQ(screen.take_clipboard_write(), (ClipboardWrite{"c", "hello"}));
  // Taking the write also removes it, so a second take finds nothing.
  EXPECT_EQ(screen.take_clipboard_write(), std::nullopt);
  // A query, bad base64 and a write cut at the buffer's end are all dropped.
  screen.feed("\x1B]52;c;?\x07\x1B]52;c;!!\x07\x1B]52;c;" + std::string(OscString::capacity, 'A') + "\x07");
  EXPECT_EQ(screen.take_clipboard_write(), std::nullopt);
  // Set before the queries so that the replies have known values. Each 8-bit component is repeated
  // to make 16 bits: 16 is hex 10 and is reported as 1010.
  screen.set_default_colours({255, 255, 255}, {0, 0, 16});
  screen.feed("\x1B]10;?\x07\x1B]11;?\x1B\\");
  // Both replies end with ST, even though the first query was ended by BEL.
  EXPECT_EQ(screen.take_replies(), "\x1B]10;rgb:ffff/ffff/ffff\x1B\\\x1B]11;rgb:0000/0000/1010\x1B\\");
}

TEST(ScreenControls, BoundsRepliesUnderAFloodAndHugeParameters) {
  TerminalScreen screen(columns, rows);
  std::string flood;
  // Each query asks for a six-byte report, about 60,000 bytes in all, and nothing is taken until
  // the flood is over.
  for (int i = 0; i < 10'000; ++i) {
    flood += "\x1B[6n";
  }
  screen.feed(flood);
  const std::string replies = screen.take_replies();
  // A bound rather than an exact size, since whole replies need not fill the queue to its last
  // byte.
  EXPECT_LE(replies.size(), ReplyQueue::capacity);
  // The front of the queue must still be a complete reply, not the tail of one cut to make room.
  EXPECT_EQ(replies.substr(0, 6), "\x1B[1;1R");
  EXPECT_GT(screen.dropped_replies(), 0u);
  // Counts at the parameter limit are held to the screen, and cost no more than a screenful.
  screen.feed("x\x1B[65535b\x1B[65535@\x1B[65535L\x1B[65535S\x1B[65535;65535H\x1B[65535X");
  // The huge position is held to the last cell. The column is 9, not 10, because moving the cursor
  // there leaves no wrap pending, and erasing from it does not move the cursor.
  EXPECT_EQ(cursor_of(screen), "4,9");
}

}  // namespace
}  // namespace remote::vt
