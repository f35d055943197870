/*
 * Turns a terminal view into draw data in cell coordinates. picture_of walks the rows cell by cell
 * and keeps one open background run and one open text run, closing each when its look changes.
 * Closed backgrounds go through BackgroundMerger, which joins equal spans of neighbouring rows and
 * needs end_row after every row, even one without spans. Underlines and strikethroughs are
 * gathered apart from the text, so they remain where the text is blank or invisible.
 */
#include "remote/app/pages/session/terminal/terminal_picture.hpp"

#include "remote/vt/utf8_encoding.hpp"

namespace remote::app::pages::session::terminal {
namespace {

// The text of a run must be drawn again whenever any of these changes.
bool same_text_look(const CellLook& a, const CellLook& b) {
  // Background, underline and strikethrough are not compared: they are drawn apart from the text,
  // so a change in them leaves the run whole.
  return a.foreground == b.foreground && a.bold == b.bold && a.italic == b.italic && a.invisible == b.invisible;
}

void close_text(std::vector<TextSpan>& texts, TextSpan span, bool invisible) {
  const auto last = span.text.find_last_not_of(' ');
  if (invisible || last == std::string::npos) {
    return;  // blanks and invisible text draw nothing
  }
  // A trailing space is one byte and one cell, so one count shortens both: "ab" and two spaces
  // over 4 cells becomes "ab" over 2. A space with a combining mark ends in the mark's bytes and
  // stays.
  const std::size_t trimmed = span.text.size() - (last + 1);
  span.text.resize(last + 1);
  span.cells -= trimmed;
  texts.push_back(std::move(span));
}

// Merges this row's background spans into the rectangles that ended on the row above.
class BackgroundMerger {
 public:
  explicit BackgroundMerger(std::vector<BackgroundRect>& out) : out_(out) {}

  void add(std::size_t row, std::size_t column, std::size_t columns, Color colour) {
    if (!current_.empty()) {
      BackgroundRect& last = out_[current_.back()];
      if (last.row + last.rows - 1 == row && last.column + last.columns == column && last.colour == colour &&
          last.rows == 1) {
        last.columns += columns;  // still being built on this row: grows sideways
        return;
      }
    }
    // Indices are kept rather than pointers, since out_ may reallocate as it grows.
    current_.push_back(out_.size());
    out_.push_back(BackgroundRect{row, column, columns, 1, colour});
  }

  // At the end of each row: a rectangle equal to one that ended on the row above joins it.
  void end_row() {
    std::vector<std::size_t> kept;
    std::vector<bool> dropped(out_.size(), false);
    for (const std::size_t index : current_) {
      const BackgroundRect& span = out_[index];
      bool joined = false;
      for (const std::size_t above : previous_) {
        BackgroundRect& rect = out_[above];
        if (rect.column == span.column && rect.columns == span.columns && rect.colour == span.colour &&
            rect.row + rect.rows == span.row) {
          ++rect.rows;
          dropped[index] = true;
          kept.push_back(above);
          joined = true;
          break;
        }
      }
      if (!joined) {
        kept.push_back(index);
      }
    }
    // Spans that joined the row above are removed and the kept indices renumbered. With 0 and 1
    // from above, 2 equal to 0 and 3 new, 2 is dropped, 3 becomes 2, and kept goes from {0, 3} to
    // {0, 2}.
    if (std::ranges::find(dropped, true) != dropped.end()) {
      std::vector<std::size_t> remap(out_.size());
      std::vector<BackgroundRect> compact;
      for (std::size_t i = 0; i < out_.size(); ++i) {
        remap[i] = compact.size();
        if (!dropped[i]) {
          compact.push_back(out_[i]);
        }
      }
      out_ = std::move(compact);
      for (std::size_t& index : kept) {
        index = remap[index];
      }
    }
    // Only rectangles that touch this row can grow on the next. A row without spans empties the
    // list, so equal rectangles on either side of it stay apart.
    previous_ = std::move(kept);
    current_.clear();
  }

 private:
  std::vector<BackgroundRect>& out_;
  std::vector<std::size_t> previous_;  // rectangles that reach the row just ended
  std::vector<std::size_t> current_;   // spans of the row being built
};

void add_line(std::vector<LineSpan>& lines, LineSpan::Kind kind, std::size_t row, std::size_t column,
              Color colour) {
  if (!lines.empty()) {
    LineSpan& last = lines.back();
    if (last.kind == kind && last.row == row && last.column + last.columns == column && last.colour == colour) {
      ++last.columns;
      return;
    }
  }
  lines.push_back(LineSpan{kind, row, column, 1, colour});
}

}  // namespace

TerminalPicture picture_of(const ViewLines& lines, const TerminalPalette& palette, bool reverse_video,
                           const SelectedCell& selected, SelectionColours selection) {
  TerminalPicture picture;
  picture.ground = reverse_video ? palette.foreground : palette.background;
  BackgroundMerger backgrounds(picture.backgrounds);
  std::vector<vt::TerminalCell> cells;
  // Kept apart because add_line extends only the last entry: in one list, cells with both lines
  // would alternate kinds and leave a span per cell.
  std::vector<LineSpan> strikes;
  for (std::size_t row = 0; row < lines.rows(); ++row) {
    const std::ptrdiff_t line = lines.line_of_row(row);
    lines.line(line, cells);
    TextSpan span;
    CellLook span_look;
    bool open = false;
    std::size_t background_start = 0;
    std::optional<Color> background;
    const auto close_background = [&](std::size_t end) {
      if (background && *background != picture.ground) {
        backgrounds.add(row, background_start, end - background_start, *background);
      }
    };
    for (std::size_t column = 0; column < cells.size(); ++column) {
      const vt::TerminalCell& cell = cells[column];
      CellLook look = look_of(cell, palette, reverse_video);
      // Selection is asked by line number, not view row, so the answer does not depend on the
      // scroll offset. The colours are replaced before the comparisons below, so a selection edge
      // can split runs.
      if (selected && selected(line, column)) {
        look.background = selection.background;
        look.foreground = selection.foreground;
      }
      // With columns 3 to 5 red, column 3 closes the run before it and column 6 adds a span of 6 -
      // 3 = 3 cells. This comes before the width check so that right halves count too.
      if (!background || look.background != *background) {
        close_background(column);
        background = look.background;
        background_start = column;
      }
      if (cell.width == 0) {
        continue;  // the right half of a wide character: its glyph was drawn from the left half
      }
      if (look.underline) {
        for (std::size_t half = 0; half < cell.width; ++half) {
          add_line(picture.lines, LineSpan::Kind::underline, row, column + half, look.foreground);
        }
      }
      if (look.strikethrough) {
        for (std::size_t half = 0; half < cell.width; ++half) {
          add_line(strikes, LineSpan::Kind::strikethrough, row, column + half, look.foreground);
        }
      }
      if (!open || !same_text_look(look, span_look)) {
        if (open) {
          close_text(picture.texts, std::move(span), span_look.invisible);
        }
        span = TextSpan{row, column, 0, {}, look.foreground, look.bold, look.italic};
        span_look = look;
        open = true;
      }
      span.text += vt::Utf8Encoded(cell.character).bytes();
      for (const char32_t mark : cell.combining.view()) {
        span.text += vt::Utf8Encoded(mark).bytes();
      }
      span.cells += cell.width;
      // A wide glyph need not be exactly two cells wide in the font: the next run starts at its
      // own column.
      if (cell.width == 2) {
        close_text(picture.texts, std::move(span), span_look.invisible);
        open = false;
      }
    }
    if (open) {
      close_text(picture.texts, std::move(span), span_look.invisible);
    }
    // The last run has no following cell to close it, and it must reach the merger before end_row
    // compares the row.
    close_background(cells.size());
    backgrounds.end_row();
  }
  picture.lines.insert(picture.lines.end(), strikes.begin(), strikes.end());
  return picture;
}

}  // namespace remote::app::pages::session::terminal
