/*
 * Paints the terminal into the scene and answers questions about the live screen, such as its text
 * and where the cursor sits. paint_terminal gets a picture in cell coordinates from picture_of and
 * places it with the metrics' cell pitch, layer upon layer: ground, backgrounds, text, lines,
 * cursor. terminal_runs takes the same path without scrolling or selection, so its runs are those
 * painted for an unscrolled, unselected view.
 */
#include "remote/app/pages/session/terminal_view.hpp"

#include <algorithm>

#include "remote/vt/utf8_encoding.hpp"

namespace remote::app::pages::session {

using varn_ui::scene::FontWeight;

using varn_ui::scene::Point;
using varn_ui::scene::Rect;
using varn_ui::tokens::terminal_palette::TerminalPalette;

namespace {

// These sizes hold at scale 1 and are multiplied by metrics.scale() where they are used.
constexpr double kCursorHeight = 16.8;
constexpr double kBarWidth = 2;
constexpr double kUnderlineCursorHeight = 2;
// Where the lines go in a cell, from its top, for DejaVu Sans Mono at 14.
constexpr double kUnderlineTop = 15;
constexpr double kStrikethroughTop = 9;
constexpr double kLineThickness = 1;

}  // namespace

std::vector<TerminalRun> terminal_runs(const vt::TerminalScreen& screen) {
  const terminal::ViewLines lines(screen, 0);
  return terminal::picture_of(lines, TerminalPalette::dark(), screen.modes().reverse_video).texts;
}

varn_ui::tokens::Color terminal_text_colour(const TerminalPalette& palette, std::optional<std::uint8_t> index) {
  if (!index) {
    return palette.foreground;
  }
  // An index past the end of the palette takes the last entry instead of reading beyond it.
  return palette.indexed[std::min<std::size_t>(*index, palette.indexed.size() - 1)];
}

std::string screen_text(const vt::TerminalScreen& screen) {
  std::string text;
  for (std::size_t row = 0; row < screen.row_count(); ++row) {
    if (row != 0) {
      text += '\n';
    }
    text += screen.row_text(row);
  }
  return text;
}

std::optional<Rect> cursor_rect(const vt::TerminalScreen& screen, Point grid, std::size_t scroll_offset,
                                TerminalMetrics metrics) {
  const double scale = metrics.scale();
  const double cell_width = metrics.cell_width();
  const double cell_height = metrics.cell_height();
  // Scrolling back moves the screen down and the cursor with it: on 24 rows, a cursor in row 20
  // shows in row 23 at offset 3 and is gone at offset 4.
  const std::size_t row = screen.cursor_row() + scroll_offset;
  if (!screen.cursor_visible() || row >= screen.row_count()) {
    return std::nullopt;
  }
  // A cursor column past the last cell is drawn on the last cell, so it stays inside the grid.
  const double column = static_cast<double>(std::min(screen.cursor_column(), screen.columns() - 1));
  const double x = grid.x + cell_width * column;
  const double y = grid.y + cell_height * static_cast<double>(row);
  switch (screen.cursor_style().shape) {
    case vt::CursorShape::underline:
      // The underline ends where the block cursor would: at scale 1 it starts 16.8 - 2 = 14.8
      // below the cell's top.
      return Rect::from_size(x, y + (kCursorHeight - kUnderlineCursorHeight) * scale, cell_width, kUnderlineCursorHeight * scale);
    case vt::CursorShape::bar:
      return Rect::from_size(x, y, kBarWidth * scale, kCursorHeight * scale);
    case vt::CursorShape::block:
      break;
  }
  return Rect::from_size(x, y, cell_width, kCursorHeight * scale);
}

void paint_terminal(const PaintContext& context, const Rect& live, const vt::TerminalScreen& screen,
                    const TerminalViewing& viewing) {
  const TerminalPalette palette = TerminalPalette::dark();
  const terminal::ViewLines lines(screen, viewing.scroll_offset);
  const terminal::TerminalPicture picture =
      terminal::picture_of(lines, palette, screen.modes().reverse_video, viewing.selected,
                           terminal::SelectionColours{context.colors.accent.with_opacity(0.45), palette.foreground});
  context.scene.fill_rect(live, picture.ground);
  context.scene.push_clip(live);
  // follow_terminal_area sizes the grid with the same kGridInset; the two must agree, or the cells
  // would not fit the area they were counted for.
  const Point grid{live.x0 + kGridInset, live.y0 + kGridInset};
  const TerminalMetrics& metrics = viewing.metrics;
  const double cell_width = metrics.cell_width();
  const double cell_height = metrics.cell_height();
  const auto cell_x = [&](std::size_t column) { return grid.x + cell_width * static_cast<double>(column); };
  const auto cell_y = [&](std::size_t row) { return grid.y + cell_height * static_cast<double>(row); };
  for (const terminal::BackgroundRect& rect : picture.backgrounds) {
    // Both edges come from cell positions rather than a start and a width, so neighbouring
    // rectangles share the same edge value.
    context.scene.fill_rect(Rect{cell_x(rect.column), cell_y(rect.row), cell_x(rect.column + rect.columns),
                                 cell_y(rect.row + rect.rows)},
                            rect.colour);
  }
  for (const terminal::TextSpan& span : picture.texts) {
    varn_ui::scene::TextRun text_run;
    // The pitch is fixed, so the run's box is known without asking the text renderer.
    text_run.measured = {cell_width * static_cast<double>(span.cells), cell_height};
    text_run.origin = Point{cell_x(span.column), cell_y(span.row)};
    text_run.size = metrics.text_size;
    text_run.weight = span.bold ? FontWeight::Bold : FontWeight::Regular;
    text_run.italic = span.italic;
    text_run.face = varn_ui::scene::FontFace::Mono;
    text_run.color = span.colour;
    text_run.text = span.text;
    context.scene.add_text(std::move(text_run));
  }
  for (const terminal::LineSpan& line : picture.lines) {
    const double top =
        (line.kind == terminal::LineSpan::Kind::underline ? kUnderlineTop : kStrikethroughTop) * metrics.scale();
    // The thickness never falls below 1, so the lines do not thin out further at small text sizes.
    context.scene.fill_rect(Rect{cell_x(line.column), cell_y(line.row) + top, cell_x(line.column + line.columns),
                                 cell_y(line.row) + top + std::max(kLineThickness * metrics.scale(), 1.0)},
                            line.colour);
  }
  // Uses the offset that ViewLines clamped, not the one asked for, so the cursor moves by as much
  // as the lines did. Painted last and translucent, it lets the character under it show through.
  if (const auto cursor = cursor_rect(screen, grid, lines.offset(), metrics)) {
    context.scene.fill_rect(*cursor, palette.foreground.with_opacity(0.6));
  }
  context.scene.pop_clip();
}

}  // namespace remote::app::pages::session
