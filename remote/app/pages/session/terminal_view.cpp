#include "remote/app/pages/session/terminal_view.hpp"

#include <algorithm>

#include "remote/vt/utf8_encoding.hpp"

namespace remote::app::pages::session {

using varn_ui::scene::FontWeight;

using varn_ui::scene::Point;
using varn_ui::scene::Rect;
using varn_ui::tokens::terminal_palette::TerminalPalette;

namespace {

constexpr double kCursorHeight = 16.8;

bool same_style(const vt::TerminalCell& a, const vt::TerminalCell& b) { return a.colour == b.colour && a.bold == b.bold; }

void close_run(std::vector<TerminalRun>& runs, TerminalRun run) {
  const auto last = run.text.find_last_not_of(' ');
  if (last == std::string::npos) {
    return;
  }
  run.text.resize(last + 1);
  runs.push_back(std::move(run));
}

std::size_t code_points(std::string_view utf8) {
  return static_cast<std::size_t>(std::ranges::count_if(utf8, [](char byte) { return (byte & 0xC0) != 0x80; }));
}

}  // namespace

std::vector<TerminalRun> terminal_runs(const vt::TerminalScreen& screen) {
  std::vector<TerminalRun> runs;
  for (std::size_t row = 0; row < screen.row_count(); ++row) {
    TerminalRun run;
    vt::TerminalCell style;
    bool open = false;
    for (std::size_t column = 0; column < screen.columns(); ++column) {
      const vt::TerminalCell cell = screen.cell(row, column);
      if (cell.width == 0) {
        continue;  // the right half of a wide character
      }
      if (!open || !same_style(cell, style)) {
        if (open) {
          close_run(runs, std::move(run));
        }
        style = cell;
        run = TerminalRun{row, column, {}, cell.colour, cell.bold};
        open = true;
      }
      run.text += vt::Utf8Encoded(cell.character).bytes();
      for (const char32_t mark : cell.combining.view()) {
        run.text += vt::Utf8Encoded(mark).bytes();
      }
      // A wide glyph need not be exactly two cells wide in the font: the next run starts at its
      // own column.
      if (cell.width == 2) {
        close_run(runs, std::move(run));
        open = false;
      }
    }
    if (open) {
      close_run(runs, std::move(run));
    }
  }
  return runs;
}

varn_ui::tokens::Color terminal_text_colour(const TerminalPalette& palette, std::optional<std::uint8_t> index) {
  if (!index) {
    return palette.foreground;
  }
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

void paint_terminal(const PaintContext& context, const Rect& live, const vt::TerminalScreen& screen) {
  const TerminalPalette palette = TerminalPalette::dark();
  context.scene.fill_rect(live, palette.background);
  context.scene.push_clip(live);
  const Point grid{live.x0 + kGridInset, live.y0 + kGridInset};
  for (TerminalRun& run : terminal_runs(screen)) {
    const std::optional<std::uint8_t> index =
        run.colour.is_default() ? std::nullopt : std::optional<std::uint8_t>(run.colour.index());
    const double characters = static_cast<double>(run.column);
    varn_ui::scene::TextRun text_run;
    // The pitch is fixed, so the run's box is known without asking the text renderer.
    text_run.measured = {kCellWidth * static_cast<double>(code_points(run.text)), kCellHeight};
    text_run.origin = Point{grid.x + kCellWidth * characters, grid.y + kCellHeight * static_cast<double>(run.row)};
    text_run.size = kTerminalTextSize;
    text_run.weight = run.bold ? FontWeight::Bold : FontWeight::Regular;
    text_run.face = varn_ui::scene::FontFace::Mono;
    text_run.color = terminal_text_colour(palette, index);
    text_run.text = std::move(run.text);
    context.scene.add_text(std::move(text_run));
  }
  const double cursor_column = static_cast<double>(std::min(screen.cursor_column(), screen.columns() - 1));
  context.scene.fill_rect(Rect::from_size(grid.x + kCellWidth * cursor_column,
                                          grid.y + kCellHeight * static_cast<double>(screen.cursor_row()),
                                          kCellWidth, kCursorHeight),
                          palette.foreground.with_opacity(0.6));
  context.scene.pop_clip();
}

}  // namespace remote::app::pages::session
