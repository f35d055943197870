#pragma once
// Selecting text in the terminal: by characters (drag), words (double click) or lines (triple
// click), in view line numbers (negative lines are scrollback, see view_lines.hpp), and the text
// a selection copies: wide characters once, trailing blanks trimmed, a line that ran into the
// next one (it fills its last column) joined to it without a line break.
#include <compare>
#include <cstddef>
#include <optional>
#include <string>

#include "remote/app/pages/session/terminal/view_lines.hpp"

namespace remote::app::pages::session::terminal {

struct CellPosition {
  std::ptrdiff_t line = 0;
  std::size_t column = 0;
  friend auto operator<=>(const CellPosition&, const CellPosition&) = default;
};

enum class SelectionUnit : std::uint8_t { character, word, line };

// Letters, digits and -_.~/:@ belong to words (so paths, addresses and URLs select whole).
bool is_word_character(char32_t character);

// Inclusive, first <= last.
struct SelectedRange {
  CellPosition first;
  CellPosition last;
  bool contains(std::ptrdiff_t line, std::size_t column) const {
    const CellPosition at{line, column};
    return first <= at && at <= last;
  }
  friend bool operator==(const SelectedRange&, const SelectedRange&) = default;
};

struct Selection {
  CellPosition anchor;  // where the drag began
  CellPosition head;    // where the pointer is
  SelectionUnit unit = SelectionUnit::character;

  // The cells covered: by characters from anchor to head; by words from the start of the word
  // at the earlier end to the end of the word at the later one; by lines the whole lines. A
  // character selection that never left its first cell covers nothing.
  std::optional<SelectedRange> range(const ViewLines& lines) const;
  // Every line number moves by `by` (negative when lines scrolled into the scrollback).
  void shift(std::ptrdiff_t by) {
    anchor.line += by;
    head.line += by;
  }
};

std::string selected_text(const ViewLines& lines, const SelectedRange& range);

}  // namespace remote::app::pages::session::terminal
