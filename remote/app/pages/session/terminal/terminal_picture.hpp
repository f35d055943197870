#pragma once
// What one frame of the terminal draws, as plain data in cell coordinates: the backgrounds as
// rectangles merged across equal neighbours (sideways within a row, then down across rows),
// the text in runs of equal look, and the underline and strikethrough lines. Painting turns it
// into scene commands; tests read it directly.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "remote/app/pages/session/terminal/cell_look.hpp"
#include "remote/app/pages/session/terminal/view_lines.hpp"

namespace remote::app::pages::session::terminal {

struct BackgroundRect {
  std::size_t row = 0;  // top row
  std::size_t column = 0;
  std::size_t columns = 0;
  std::size_t rows = 1;
  Color colour;
  friend bool operator==(const BackgroundRect&, const BackgroundRect&) = default;
};

struct TextSpan {
  std::size_t row = 0;
  std::size_t column = 0;
  std::size_t cells = 0;  // the cells the text covers (a wide character takes two)
  std::string text;       // UTF-8, trailing blanks trimmed
  Color colour;
  bool bold = false;
  bool italic = false;
};

struct LineSpan {
  enum class Kind : std::uint8_t { underline, strikethrough };
  Kind kind = Kind::underline;
  std::size_t row = 0;
  std::size_t column = 0;
  std::size_t columns = 0;
  Color colour;
  friend bool operator==(const LineSpan&, const LineSpan&) = default;
};

struct TerminalPicture {
  Color ground;  // what the whole area is filled with: cells of this background add nothing
  std::vector<BackgroundRect> backgrounds;
  std::vector<TextSpan> texts;
  std::vector<LineSpan> lines;
};

// Whether the cell at (line, column) is selected; selected cells show in the selection colours.
using SelectedCell = std::function<bool(std::ptrdiff_t line, std::size_t column)>;

struct SelectionColours {
  Color background;
  Color foreground;
};

TerminalPicture picture_of(const ViewLines& lines, const TerminalPalette& palette, bool reverse_video,
                           const SelectedCell& selected = {}, SelectionColours selection = {});

}  // namespace remote::app::pages::session::terminal
