/*
 * Checks how a terminal screen becomes runs of equally styled text, drawing commands and plain
 * text. Escape sequences are fed to an 80 by 24 screen, and the results are compared with
 * positions worked out from the cell grid. The paint test follows the whole path: background,
 * clip, text runs, cursor block, end of clip. Colours are checked against the dark palette, both
 * directly and through the painted runs.
 */
#include "remote/app/pages/session/terminal_view.hpp"

#include <gtest/gtest.h>

#include "tests/remote/app/pages/session/session_page_fixture.hpp"

namespace remote::app::pages::session {

using varn_ui::scene::FontWeight;
namespace {

using varn_ui::scene::Point;
using varn_ui::scene::Rect;
using varn_ui::tokens::terminal_palette::TerminalPalette;

vt::TerminalScreen screen_with(std::string_view bytes) {
  vt::TerminalScreen screen(80, 24);
  screen.feed(bytes);
  return screen;
}

// Expected runs are compared by index, so they must be listed in the order they are produced: by
// row, then by column.
struct RunCase {
  const char* name;
  std::string_view bytes;
  std::vector<std::tuple<std::size_t, std::size_t, std::string, bool>> runs;  // row, column, text, bold
};

TEST(TerminalRuns, CellsOfEqualStyleFormOneRun) {
  const std::vector<RunCase> cases = {
      {"plain text is one run", "hello world", {{0, 0, "hello world", false}}},
      {"a colour change splits the row", "ab\x1b[31mcd\x1b[0mef", {{0, 0, "ab", false}, {0, 2, "cd", false},
                                                                     {0, 4, "ef", false}}},
      {"bold splits too, and blanks of the same style stay inside",
       "a b\x1b[1mX  Y", {{0, 0, "a b", false}, {0, 3, "X  Y", true}}},
      {"runs of blanks only are left out", "\x1b[32m   \x1b[0m\r\nnext", {{1, 0, "next", false}}},
      {"UTF-8 characters take one cell each", "é\x1b[1mü", {{0, 0, "é", false}, {0, 1, "ü", true}}},
  };
  for (const RunCase& c : cases) {
    const auto runs = terminal_runs(screen_with(c.bytes));
    // This has to stop the test on a mismatch, because the loop below uses the index of one list
    // to read the other.
    ASSERT_EQ(runs.size(), c.runs.size()) << c.name;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const auto& [row, column, text, bold] = c.runs[i];
      EXPECT_EQ(runs[i].row, row) << c.name << " run " << i;
      EXPECT_EQ(runs[i].column, column) << c.name << " run " << i;
      EXPECT_EQ(runs[i].text, text) << c.name << " run " << i;
      EXPECT_EQ(runs[i].bold, bold) << c.name << " run " << i;
    }
  }
}

TEST(TerminalColours, DefaultIndexedAndOutOfRange) {
  const TerminalPalette palette = TerminalPalette::dark();
  EXPECT_EQ(terminal_text_colour(palette, std::nullopt), palette.foreground);
  EXPECT_EQ(terminal_text_colour(palette, 1), palette.indexed[1]);
  EXPECT_EQ(terminal_text_colour(palette, 15), palette.indexed[15]);
  // Indexes past the sixteen palette entries fall back to the last one, so 16 and 200 both give
  // entry 15 instead of reading beyond the table.
  EXPECT_EQ(terminal_text_colour(palette, 16), palette.indexed[15]);
  EXPECT_EQ(terminal_text_colour(palette, 200), palette.indexed[15]);
}

TEST(TerminalPaint, RunsOnTheFixedPitchWithCursorAndClip) {
  // The sequence 1;32 sets bold and green, which is palette entry 2. The cells are "$" at 0, a
  // blank at 1, "ok" at 2 and 3, then " done" from 4.
  const auto screen = screen_with("$ \x1b[1;32mok\x1b[0m done\r\nnext");
  varn_ui::scene::Scene scene;
  const auto colors = varn_ui::tokens::colors::Colors::dark();
  const Rect live{64, 48, 1280, 800};
  paint_terminal(PaintContext{scene, testing::text_renderer(), colors, 1.0, live, live}, live, screen);
  const TerminalPalette palette = TerminalPalette::dark();

  const auto& commands = scene.commands();
  // The first two commands and the last two are read by position below, so a shorter list must
  // stop the test here.
  ASSERT_GE(commands.size(), 3u);
  const auto* ground = std::get_if<varn_ui::scene::FillRoundRect>(&commands[0]);
  ASSERT_TRUE(ground);
  EXPECT_EQ(ground->rect, live);
  EXPECT_EQ(ground->color, palette.background);
  const auto* clip = std::get_if<varn_ui::scene::PushClip>(&commands[1]);
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->rect, live);
  // The clip is popped as the last command, so it does not carry over to whatever is painted after
  // the terminal.
  EXPECT_TRUE(std::holds_alternative<varn_ui::scene::PopClip>(commands.back()));

  struct Expected {
    std::string text;
    Point origin;
    varn_ui::scene::FontWeight weight;
    varn_ui::scene::Color colour;
  };
  // Text starts 16 units in from the left and top of `live`, at (80, 64), with cells 8.4 wide and
  // rows 21 high. Thus " done" at column 4 starts at 80 + 33.6 = 113.6. The blank after "$" is
  // trimmed from the end of its run, while the one before "done" stays because it fixes where the
  // run starts.
  const std::vector<Expected> expected = {
      {"$", {80, 64}, FontWeight::Regular, palette.foreground},
      {"ok", {80 + 8.4 * 2, 64}, FontWeight::Bold, palette.indexed[2]},
      {" done", {80 + 8.4 * 4, 64}, FontWeight::Regular, palette.foreground},  // leading blanks stay in their run
      {"next", {80, 64 + 21}, FontWeight::Regular, palette.foreground},
  };
  for (const Expected& e : expected) {
    const auto* run = scene.find_text(e.text);
    ASSERT_TRUE(run) << e.text;
    // Multiples of 8.4 have no exact binary form, so horizontal positions are compared with a
    // tolerance.
    EXPECT_NEAR(run->origin.x, e.origin.x, 1e-9) << e.text;
    EXPECT_DOUBLE_EQ(run->origin.y, e.origin.y) << e.text;
    EXPECT_EQ(run->weight, e.weight) << e.text;
    EXPECT_EQ(run->color, e.colour) << e.text;
    EXPECT_DOUBLE_EQ(run->size, 14) << e.text;
    EXPECT_EQ(run->face, varn_ui::scene::FontFace::Mono) << e.text;
  }
  // The cursor block after "next": column 4 of row 1, in the foreground at 0.6.
  const auto* cursor = std::get_if<varn_ui::scene::FillRoundRect>(&commands[commands.size() - 2]);
  // The cursor comes just before the end of the clip, so it is drawn over the text and still cut
  // to the terminal's area. Its height of 16.8 is less than the row pitch of 21.
  ASSERT_TRUE(cursor);
  EXPECT_NEAR(cursor->rect.x0, 80 + 8.4 * 4, 1e-9);
  EXPECT_DOUBLE_EQ(cursor->rect.y0, 64 + 21);
  EXPECT_NEAR(cursor->rect.width(), 8.4, 1e-9);
  EXPECT_NEAR(cursor->rect.height(), 16.8, 1e-9);
  EXPECT_EQ(cursor->color, palette.foreground.with_opacity(0.6));
}

TEST(TerminalText, TwentyFourRowsTrimmedAndJoined) {
  const std::string shown = screen_text(screen_with("one   \r\n\r\n  three"));
  // Twenty-four rows are joined by 23 line feeds, with none after the last row. Two of them stand
  // between the first three rows, which leaves 21 for the empty rows below. Blanks are trimmed at
  // the end of a row but kept at its start.
  EXPECT_EQ(shown, "one\n\n  three" + std::string(21, '\n'));
}

}  // namespace
}  // namespace remote::app::pages::session
