#include "remote/app/pages/session/terminal/selection.hpp"

#include <algorithm>
#include <span>
#include <vector>

#include "remote/vt/utf8_encoding.hpp"

namespace remote::app::pages::session::terminal {
namespace {

// The column of the character a cell belongs to: the left half of a wide character.
std::size_t character_start(const std::vector<vt::TerminalCell>& cells, std::size_t column) {
  return column > 0 && column < cells.size() && cells[column].width == 0 ? column - 1 : column;
}

bool word_cell(const vt::TerminalCell& cell) { return is_word_character(cell.character); }

// [first, last] of the word at `column`; the cell alone when it is no word character.
std::pair<std::size_t, std::size_t> word_at(const std::vector<vt::TerminalCell>& cells, std::size_t column) {
  column = character_start(cells, std::min(column, cells.size() - 1));
  if (!word_cell(cells[column])) {
    return {column, column + (cells[column].width == 2 ? 1 : 0)};
  }
  std::size_t first = column;
  while (first > 0) {
    const std::size_t previous = character_start(cells, first - 1);
    if (!word_cell(cells[previous])) {
      break;
    }
    first = previous;
  }
  std::size_t last = column;
  while (last + 1 < cells.size()) {
    const std::size_t next = last + 1;
    if (cells[next].width == 0) {
      last = next;  // the right half of a wide word character
      continue;
    }
    if (!word_cell(cells[next])) {
      break;
    }
    last = next;
  }
  return {first, last};
}

// A line that filled its last column ran on into the next one.
bool runs_on(const std::vector<vt::TerminalCell>& cells) {
  return !cells.empty() && (cells.back().character != U' ' || cells.back().width == 0);
}

}  // namespace

bool is_word_character(char32_t character) {
  if (character < 0x80) {
    const char c = static_cast<char>(character);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("-_.~/:@").find(c) != std::string_view::npos;
  }
  // Beyond ASCII every character counts as a letter (whatever the process's locale) except the
  // blocks of spaces, punctuation and symbols that sit between words.
  constexpr std::pair<char32_t, char32_t> kBetweenWords[] = {
      {0x80, 0xBF}, {0xD7, 0xD7}, {0xF7, 0xF7}, {0x2000, 0x206F}, {0x2190, 0x23FF}, {0x2500, 0x27BF},
      {0x3000, 0x3003}, {0x3008, 0x3011}, {0xFE30, 0xFE4F}, {0xFF01, 0xFF0F}, {0xFF1A, 0xFF20}};
  return std::ranges::none_of(kBetweenWords, [&](const auto& block) {
    return character >= block.first && character <= block.second;
  });
}

std::optional<SelectedRange> Selection::range(const ViewLines& lines) const {
  CellPosition first = std::min(anchor, head);
  CellPosition last = std::max(anchor, head);
  const std::ptrdiff_t oldest = lines.first_line();
  const auto newest = static_cast<std::ptrdiff_t>(lines.rows()) - 1;
  first.line = std::clamp(first.line, oldest, newest);
  last.line = std::clamp(last.line, oldest, newest);
  const std::size_t right = lines.columns() - 1;
  first.column = std::min(first.column, right);
  last.column = std::min(last.column, right);
  switch (unit) {
    case SelectionUnit::character: {
      if (anchor == head) {
        return std::nullopt;
      }
      std::vector<vt::TerminalCell> cells;
      lines.line(first.line, cells);
      first.column = character_start(cells, first.column);
      lines.line(last.line, cells);
      if (last.column + 1 < cells.size() && cells[last.column].width == 2) {
        ++last.column;  // both halves of a wide character
      }
      break;
    }
    case SelectionUnit::word: {
      std::vector<vt::TerminalCell> cells;
      lines.line(first.line, cells);
      first.column = word_at(cells, first.column).first;
      lines.line(last.line, cells);
      last.column = word_at(cells, last.column).second;
      break;
    }
    case SelectionUnit::line:
      first.column = 0;
      last.column = right;
      break;
  }
  return SelectedRange{first, last};
}

std::string selected_text(const ViewLines& lines, const SelectedRange& range) {
  std::string text;
  std::vector<vt::TerminalCell> cells;
  for (std::ptrdiff_t line = range.first.line; line <= range.last.line; ++line) {
    lines.line(line, cells);
    const std::size_t from = line == range.first.line ? range.first.column : 0;
    const std::size_t to = line == range.last.line ? std::min(range.last.column, cells.size() - 1) : cells.size() - 1;
    const std::span<const vt::TerminalCell> chosen =
        from <= to && from < cells.size() ? std::span<const vt::TerminalCell>(cells).subspan(from, to - from + 1)
                                          : std::span<const vt::TerminalCell>();
    const std::size_t kept = append_cells_text(text, chosen);
    const bool joined = to + 1 == cells.size() && runs_on(cells);
    if (!joined) {
      text.resize(kept);  // trailing blanks are the screen's, not the text's
      if (line != range.last.line) {
        text += '\n';
      }
    }
  }
  return text;
}

}  // namespace remote::app::pages::session::terminal
