// How the terminal's cells look and what a frame draws for them: colours of every kind,
// attributes, merged backgrounds, lines and the cursor's shapes.
#include <gtest/gtest.h>

#include "remote/app/pages/session/terminal/cell_look.hpp"
#include "remote/app/pages/session/terminal/terminal_picture.hpp"
#include "remote/app/pages/session/terminal_view.hpp"

namespace remote::app::pages::session::terminal {
namespace {

using varn_ui::scene::Point;
using varn_ui::scene::Rect;

// Feeds the bytes through the real escape parser, so the tests start from what a remote would send
// rather than from cells built by hand.
vt::TerminalScreen screen_with(std::string_view bytes, std::size_t columns = 20, std::size_t rows = 4) {
  vt::TerminalScreen screen(columns, rows);
  screen.feed(bytes);
  return screen;
}

// Returns the cell by value, since the screen it is read from is a temporary that ends with this
// call.
vt::TerminalCell first_cell(std::string_view bytes) { return screen_with(bytes).cell(0, 0); }

// Each case prints one x after its escape sequences and resolves that cell to final colours.
// Inverse belongs to the cell and reverse video to the whole screen; each swaps foreground and
// background, so both together cancel out.
TEST(TerminalCellLook, ColoursAndAttributes) {
  const TerminalPalette palette = TerminalPalette::dark();
  const Color fg = palette.foreground;
  const Color bg = palette.background;
  struct Case {
    const char* name;
    std::string_view bytes;
    bool reverse_video;
    Color foreground;
    Color background;
  };
  // Palette codes 94 and 103 are the bright half, 8 + 4 and 8 + 3. In the cube 196 is 16 + 36 * 5,
  // full red, and 21 is 16 + 5, full blue. Grey 244 is 8 + 10 * 12 = 128, or 0x80. Faint averages
  // (200, 100, 0) with (0, 100, 200) to 100 in each channel and leaves the background alone.
  const std::vector<Case> cases = {
      {"defaults", "x", false, fg, bg},
      {"16 colours come from the palette", "\x1b[31;42mx", false, palette.indexed[1], palette.indexed[2]},
      {"bright ones too", "\x1b[94;103mx", false, palette.indexed[12], palette.indexed[11]},
      {"256 colours: 0-15 are the palette's", "\x1b[38;5;9mx", false, palette.indexed[9], bg},
      {"256 colours: the cube", "\x1b[38;5;196;48;5;21mx", false, Color::from_rgb(0xff0000),
       Color::from_rgb(0x0000ff)},
      {"256 colours: the grey ramp", "\x1b[38;5;244mx", false, Color::from_rgb(0x808080), bg},
      {"24-bit colours as sent", "\x1b[38;2;1;2;3;48;2;250;128;7mx", false, Color::from_rgb(0x010203),
       Color::from_rgb(0xfa8007)},
      {"inverse swaps the cell's colours", "\x1b[7;31mx", false, bg, palette.indexed[1]},
      {"inverse of defaults", "\x1b[7mx", false, bg, fg},
      {"reverse video swaps the defaults", "x", true, bg, fg},
      {"inverse under reverse video is the plain look", "\x1b[7mx", true, fg, bg},
      {"faint is halfway to the background",
       "\x1b[2;38;2;200;100;0;48;2;0;100;200mx", false,
       Color{100 / 255.0, 100 / 255.0, 100 / 255.0, 1}, Color::from_rgb(0x0064c8)},
  };
  for (const Case& c : cases) {
    const CellLook look = look_of(first_cell(c.bytes), palette, c.reverse_video);
    EXPECT_EQ(look.foreground, c.foreground) << c.name;
    EXPECT_EQ(look.background, c.background) << c.name;
  }
  const CellLook all = look_of(first_cell("\x1b[1;3;4;8;9mx"), palette, false);
  EXPECT_TRUE(all.bold && all.italic && all.underline && all.invisible && all.strikethrough);
  // Sets the same five attributes and clears each with its own code before the x is printed, so a
  // flag that stuck would show here.
  const CellLook none = look_of(first_cell("\x1b[1;3;4;8;9m\x1b[22;23;24;28;29mx"), palette, false);
  EXPECT_FALSE(none.bold || none.italic || none.underline || none.invisible || none.strikethrough);
}

// Cells of one background colour join into a run along the row, and a run joins the one above when
// column, width and colour all match. Red in row 3 is three cells wide instead of four, so it
// starts a new rectangle.
TEST(TerminalPicture, BackgroundsMergeSidewaysAndDown) {
  const TerminalPalette palette = TerminalPalette::dark();
  const Color red = palette.indexed[1];
  const Color blue = palette.indexed[4];
  // Rows 0 and 1: red in columns 2-5 whatever the text; row 1 also blue at 8-9; row 2 red at
  // 2-5 again, under a different neighbour; row 3 red at 2-4 only.
  const auto screen = screen_with(
      "\x1b[1;3H\x1b[41mab\x1b[1mcd\x1b[0m"
      "\x1b[2;3H\x1b[41m    \x1b[0m\x1b[2;9H\x1b[44m  \x1b[0m"
      "\x1b[3;3H\x1b[41m    \x1b[0m"
      "\x1b[4;3H\x1b[41m   \x1b[0m");
  const TerminalPicture picture = picture_of(ViewLines(screen, 0), palette, false);
  // The fields are row, column, width in cells, height in rows and colour. Escape positions count
  // from 1, so "1;3" is row 0, column 2. The comparison also fixes the order of the rectangles, by
  // top row.
  const std::vector<BackgroundRect> expected = {
      {0, 2, 4, 3, red},   // one rectangle for three rows, across the bold change
      {1, 8, 2, 1, blue},
      {3, 2, 3, 1, red},
  };
  EXPECT_EQ(picture.backgrounds, expected);
  // The default background is reported once as the ground, which is why cells without a colour of
  // their own add no rectangle.
  EXPECT_EQ(picture.ground, palette.background);
}

// Columns by hand: a at 0, un at 1-2, a space at 3, st at 4-5, hidden at 6-11, it at 12-13, the
// wide character at 14-15 and z at 16. Invisible cells still take up their columns, so the italic
// run starts at 12, not 6.
TEST(TerminalPicture, TextRunsAndLines) {
  const TerminalPalette palette = TerminalPalette::dark();
  const auto screen = screen_with("a\x1b[4mun\x1b[24m \x1b[9mst\x1b[29m\x1b[8mhidden\x1b[28m\x1b[3mit\x1b[0m界z");
  const TerminalPicture picture = picture_of(ViewLines(screen, 0), palette, false);
  struct Text {
    std::size_t column;
    // Kept apart from the text because the two can differ: the wide character is one character but
    // two cells.
    std::size_t cells;
    std::string text;
    bool italic;
  };
  const std::vector<Text> expected = {
      // Underline and strikethrough do not split the text; invisible text is not drawn; a wide
      // character is a run of its own.
      {0, 6, "aun st", false},
      {12, 2, "it", true},
      {14, 2, "界", false},
      {16, 1, "z", false},
  };
  ASSERT_EQ(picture.texts.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(picture.texts[i].column, expected[i].column) << i;
    EXPECT_EQ(picture.texts[i].cells, expected[i].cells) << i;
    EXPECT_EQ(picture.texts[i].text, expected[i].text) << i;
    EXPECT_EQ(picture.texts[i].italic, expected[i].italic) << i;
  }
  // Kind, row, first column, length in cells and colour: underline below "un", strikethrough
  // through "st".
  const std::vector<LineSpan> lines = {
      {LineSpan::Kind::underline, 0, 1, 2, palette.foreground},
      {LineSpan::Kind::strikethrough, 0, 4, 2, palette.foreground},
  };
  EXPECT_EQ(picture.lines, lines);
}

// The selection is asked cell by cell and covers columns 2 and 3. A colour change splits the text,
// so one red word becomes "ab", "cd" and "ef"; the cells after the selection go back to their own
// red.
TEST(TerminalPicture, SelectedCellsTakeTheSelectionColours) {
  const TerminalPalette palette = TerminalPalette::dark();
  const auto screen = screen_with("\x1b[31mabcdef");
  const SelectionColours colours{Color::from_rgb(0x123456), Color::from_rgb(0xabcdef)};
  const TerminalPicture picture = picture_of(
      ViewLines(screen, 0), palette, false, [](std::ptrdiff_t line, std::size_t column) {
        return line == 0 && column >= 2 && column < 4;
      },
      colours);
  EXPECT_EQ(picture.backgrounds, (std::vector<BackgroundRect>{{0, 2, 2, 1, colours.background}}));
  ASSERT_EQ(picture.texts.size(), 3u);
  EXPECT_EQ(picture.texts[1].text, "cd");
  EXPECT_EQ(picture.texts[1].colour, colours.foreground);
  EXPECT_EQ(picture.texts[2].colour, palette.indexed[1]);
}

// The grid starts at (100, 50) with cells 8.4 x 21, so row 1, column 3 is at x = 125.2, y = 71.
// The cursor is 16.8 high, less than the row. The underline is its bottom 2: 71 + 14.8 to 71 +
// 16.8. Scrolling back by 1 moves it to row 2, y = 92; by 3 it would be row 4, past the last row,
// and there is no rectangle.
TEST(TerminalCursor, ShapeVisibilityAndScrolling) {
  const Point grid{100, 50};
  struct Case {
    const char* name;
    std::string_view bytes;
    std::size_t offset;
    std::optional<Rect> rect;
  };
  // The cursor ends at row 1, column 3.
  const std::vector<Case> cases = {
      {"block by default", "", 0, Rect::from_size(100 + 8.4 * 3, 71, 8.4, 16.8)},
      {"steady block", "\x1b[2 q", 0, Rect::from_size(100 + 8.4 * 3, 71, 8.4, 16.8)},
      {"underline", "\x1b[4 q", 0, Rect::from_size(100 + 8.4 * 3, 71 + 14.8, 8.4, 2)},
      {"bar", "\x1b[6 q", 0, Rect::from_size(100 + 8.4 * 3, 71, 2, 16.8)},
      {"hidden", "\x1b[?25l", 0, std::nullopt},
      {"moves down with the view", "", 1, Rect::from_size(100 + 8.4 * 3, 92, 8.4, 16.8)},
      {"scrolled out of view", "", 3, std::nullopt},
  };
  for (const Case& c : cases) {
    // The move to row 2, column 4, counted from 1, comes after the case's own bytes, so each case
    // leaves the cursor on the same cell.
    const auto screen = screen_with(std::string(c.bytes) + "\x1b[2;4H", 20, 4);
    const auto rect = cursor_rect(screen, grid, c.offset);
    // Once this holds, both rectangles exist or neither does, so reading the expected one below
    // has a value to read.
    ASSERT_EQ(rect.has_value(), c.rect.has_value()) << c.name;
    if (rect) {
      // Compared within a tolerance because multiples of 8.4 are not exact in binary floating
      // point.
      EXPECT_NEAR(rect->x0, c.rect->x0, 1e-9) << c.name;
      EXPECT_NEAR(rect->y0, c.rect->y0, 1e-9) << c.name;
      EXPECT_NEAR(rect->width(), c.rect->width(), 1e-9) << c.name;
      EXPECT_NEAR(rect->height(), c.rect->height(), 1e-9) << c.name;
    }
  }
}

}  // namespace
}  // namespace remote::app::pages::session::terminal
