// Selecting terminal text and what it copies, and the bytes a paste sends.
#include <gtest/gtest.h>

#include "remote/app/pages/session/terminal/paste.hpp"
#include "remote/app/pages/session/terminal/selection.hpp"

namespace remote::app::pages::session::terminal {
namespace {

// The default width of 20 columns makes a 24-character word wrap, which the soft-wrap cases below
// rely on.
vt::TerminalScreen screen_with(std::string_view bytes, std::size_t columns = 20, std::size_t rows = 4) {
  vt::TerminalScreen screen(columns, rows);
  screen.feed(bytes);
  return screen;
}

std::string text_of(const vt::TerminalScreen& screen, const Selection& selection, std::size_t offset = 0) {
  const ViewLines lines(screen, offset);
  const auto range = selection.range(lines);
  return range ? selected_text(lines, *range) : "<none>";
}

TEST(TerminalSelection, WordsKeepPathsAndAddressesTogether) {
  struct Case {
    const char* name;
    std::string_view line;
    std::size_t column;
    std::string word;
  };
  // Columns count screen cells, not bytes. In "naïve café" column 7 is the "a" of "café", although
  // ï takes two bytes. In "x 漢字かな y" each wide character fills two cells, so column 4 is the left
  // half of 字.
  const std::vector<Case> cases = {
      {"a plain word", "say hello there", 5, "hello"},
      {"its first cell", "say hello there", 4, "hello"},
      {"its last cell", "say hello there", 8, "hello"},
      {"a path", "cd /usr/local-1/bin_x; ls", 5, "/usr/local-1/bin_x"},
      {"an address", "ssh me@host.example:22 now", 9, "me@host.example:22"},
      {"a home path", "vi ~/notes.txt", 4, "~/notes.txt"},
      {"brackets end words", "f(arg)", 3, "arg"},
      {"quotes end words", "'quoted'", 2, "quoted"},
      {"a blank selects itself", "a  b", 1, ""},  // a blank is trimmed from what is copied
      {"a punctuation mark selects itself", "a ; b", 2, ";"},
      {"letters beyond ASCII", "naïve café", 7, "café"},
      {"wide characters form words", "x 漢字かな y", 4, "漢字かな"},
  };
  for (const Case& c : cases) {
    const auto screen = screen_with(c.line, 30, 2);
    // Both ends sit on the same cell, as in a double click without a drag. The word unit grows
    // that cell outwards to the word's edges, whereas the character unit would select nothing.
    const Selection selection{{0, c.column}, {0, c.column}, SelectionUnit::word};
    EXPECT_EQ(text_of(screen, selection), c.word) << c.name;
  }
}

TEST(TerminalSelection, CharactersLinesWideCellsAndSoftWraps) {
  // Row 0 "echo 漢字 done" (漢 at 5-6, 字 at 7-8); row 1 "trailing   " with blanks; rows 2-3: a
  // 24-character word wrapped at the 20th column.
  const auto screen = screen_with("echo 漢字 done\r\ntrailing   \r\nabcdefghijklmnopqrstuvwx", 20, 4);
  struct Case {
    const char* name;
    Selection selection;
    std::string text;
  };
  // The wide-character case starts on the right half of 漢 (column 6) and ends on the left half of
  // 字 (column 7), yet both come out whole and once. The wrapped word fills row 2 with a to t and
  // leaves "uvwx" on row 3; no line break is copied between them, because the program never sent
  // one.
  const std::vector<Case> cases = {
      {"a drag within a line", {{0, 0}, {0, 3}, SelectionUnit::character}, "echo"},
      {"dragged backwards", {{0, 3}, {0, 0}, SelectionUnit::character}, "echo"},
      {"a wide character once, from either half", {{0, 6}, {0, 7}, SelectionUnit::character}, "漢字"},
      {"never leaving its cell selects nothing", {{0, 2}, {0, 2}, SelectionUnit::character}, "<none>"},
      {"trailing blanks trimmed, line break kept", {{1, 0}, {2, 2}, SelectionUnit::character}, "trailing\nabc"},
      {"a wrapped line joins the next", {{2, 0}, {3, 3}, SelectionUnit::character}, "abcdefghijklmnopqrstuvwx"},
      {"a triple click takes whole lines", {{0, 9}, {1, 2}, SelectionUnit::line}, "echo 漢字 done\ntrailing"},
      {"words at both ends", {{0, 1}, {0, 11}, SelectionUnit::word}, "echo 漢字 done"},
      {"past the last line it stops there", {{3, 0}, {9, 0}, SelectionUnit::line}, "uvwx"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_of(screen, c.selection), c.text) << c.name;
  }
}

TEST(TerminalSelection, ReachesIntoTheScrollbackAndMovesWithItsLines) {
  vt::TerminalScreen screen(10, 3);
  screen.feed("one\r\ntwo\r\nthree\r\nfour");  // "one" scrolled off: line -1
  Selection selection{{-1, 0}, {0, 2}, SelectionUnit::character};
  EXPECT_EQ(text_of(screen, selection, 1), "one\ntwo");
  screen.feed("\r\nfive");  // "two" scrolls off too
  // Feeding the screen does not touch the selection, so its owner has to shift it by the number of
  // lines that scrolled off. One more line puts "one" at -2 and "two" at -1, and the view must
  // reach back two lines to show both.
  selection.shift(-1);
  EXPECT_EQ(text_of(screen, selection, 2), "one\ntwo") << "the same lines after they moved";
}

TEST(TerminalPaste, BracketsOrCarriageReturns) {
  struct Case {
    const char* name;
    std::string_view text;
    bool bracketed;
    std::string bytes;
  };
  // An end marker inside bracketed text would close the paste early, and the rest would be read as
  // typed input. Removing markers once is not enough: taking the inner one out of ESC[20 ESC[201~
  // 1~z joins the pieces into a new ESC[201~, which has to go as well, leaving "z".
  const std::vector<Case> cases = {
      {"plain text as is", "ls -l", false, "ls -l"},
      {"line feeds become carriage returns", "a\nb\n", false, "a\rb\r"},
      {"CR LF becomes one carriage return", "a\r\nb", false, "a\rb"},
      {"a lone carriage return stays", "a\rb", false, "a\rb"},
      {"bracketed: wrapped, lines kept", "a\nb", true, "\x1b[200~a\nb\x1b[201~"},
      {"bracketed: an end marker inside is taken out", "x\x1b[201~rm -rf ~\n", true,
       "\x1b[200~xrm -rf ~\n\x1b[201~"},
      {"bracketed: start markers too", "\x1b[200~y", true, "\x1b[200~y\x1b[201~"},
      {"bracketed: a marker that taking one out makes", "\x1b[20\x1b[201~1~z", true, "\x1b[200~z\x1b[201~"},
      {"bracketed: other escapes stay", "\x1b[1mB", true, "\x1b[200~\x1b[1mB\x1b[201~"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(paste_bytes(c.text, c.bracketed), c.bytes) << c.name;
  }
}

TEST(TerminalPaste, ALargePasteGoesOutWholeAsTheQueueTakesIt) {
  std::string text;
  for (int i = 0; i < 30'000; ++i) {
    text += std::to_string(i) + '\n';
  }
  PasteQueue queue(1000);
  queue.add(text);
  std::string received;
  int room = 7;  // the queue takes seven messages, then is full until drained
  // Returning false means the message was not taken. The queue must keep those bytes and offer
  // them again on a later pump, or the final comparison fails.
  const auto send = [&](std::string bytes) {
    if (room == 0) {
      return false;
    }
    --room;
    EXPECT_LE(bytes.size(), 1000u);
    received += bytes;
    return true;
  };
  queue.pump(send);
  EXPECT_EQ(received.size(), 7000u);
  EXPECT_TRUE(queue.pending());
  // The text is 168,890 bytes, so 169 messages of at most 1000 bytes carry it, seven per pump. The
  // limit on turns makes a queue that stops draining fail the check below instead of hanging the
  // test.
  for (int turns = 0; queue.pending() && turns < 1000; ++turns) {
    room = 7;
    queue.pump(send);
  }
  EXPECT_FALSE(queue.pending());
  EXPECT_EQ(received, text) << "every byte, in order";
}

}  // namespace
}  // namespace remote::app::pages::session::terminal
