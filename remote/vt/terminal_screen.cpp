// The grid, the cursor, printing, scrolling and resizing; control functions are in
// screen_controls.cpp, modes and reports in screen_modes.cpp, SGR in screen_rendition.cpp and
// escape sequences and strings in screen_strings.cpp.
#include "remote/vt/terminal_screen.hpp"

#include <algorithm>

#include "remote/vt/character_width.hpp"
#include "remote/vt/sgr_colour.hpp"
#include "remote/vt/utf8_encoding.hpp"
#include "remote/vt/whole_character.hpp"

namespace remote::vt {

// The parser's handler: everything but DCS strings reaches the screen.
class TerminalScreen::ParserEvents {
 public:
  explicit ParserEvents(TerminalScreen& screen) : screen_(screen) {}

  void print(char32_t character) { screen_.print(character); }
  void print_ascii(std::string_view run) { screen_.print_ascii(run); }
  std::size_t print_text(std::string_view text) { return screen_.print_text(text); }
  void execute(std::uint8_t control) { screen_.execute(control); }
  // SGR comes by the million in coloured output: a lone colour code is applied here, any other
  // SGR goes straight to the full reading, without the table of control functions.
  void csi_dispatch(const ControlSequence& sequence) {
    if (sequence.final_byte != 'm' || !sequence.intermediates.bytes().empty()) {
      screen_.dispatch_control_sequence(sequence);
      return;
    }
    if (sequence.parameters.size() == 1) {
      std::uint32_t foreground = static_cast<std::uint32_t>(screen_.pen_colours_);
      std::uint32_t background = static_cast<std::uint32_t>(screen_.pen_colours_ >> 32);
      if (apply_sgr_colour_code(sequence.parameters.first_value(0), foreground, background)) {
        screen_.pen_colours_ = std::uint64_t{foreground} | std::uint64_t{background} << 32;
        return;
      }
    }
    screen_.select_graphic_rendition(sequence.parameters);
  }
  void esc_dispatch(const ControlSequence& sequence) { screen_.dispatch_escape(sequence); }
  void osc_dispatch(std::string_view text, bool truncated) {
    screen_.dispatch_operating_system_command(text, truncated);
  }
  void dcs_hook(const ControlSequence&) {}
  void dcs_put(char32_t) {}
  void dcs_unhook() {}

 private:
  TerminalScreen& screen_;
};

namespace {

std::vector<bool> default_tab_stops(std::size_t columns) {
  std::vector<bool> stops(columns);
  for (std::size_t column = 8; column < columns; column += 8) {
    stops[column] = true;
  }
  return stops;
}

}  // namespace

TerminalScreen::TerminalScreen(std::size_t columns, std::size_t rows, std::size_t scrollback_lines)
    : columns_(std::clamp<std::size_t>(columns, 1, max_size)),
      rows_(std::clamp<std::size_t>(rows, 1, max_size)),
      main_(columns_, rows_),
      alternate_(columns_, rows_),
      scrollback_(scrollback_lines),
      scroll_bottom_(rows_ - 1),
      tab_stops_(default_tab_stops(columns_)) {}

void TerminalScreen::feed(std::string_view bytes) {
  if (bytes.empty()) {
    return;
  }
  ++change_count_;
  ParserEvents events(*this);
  parser_.feed(bytes, events);
}

TerminalCell TerminalScreen::pen() const {
  return unpack(PackedCell{U' ' | pen_glyph_, pen_colours_});
}

TerminalCell TerminalScreen::cell(std::size_t row, std::size_t column) const {
  if (row >= rows_ || column >= columns_) {
    return blank_cell;
  }
  TerminalCell cell = unpack(grid().row(row)[column]);
  cell.combining = grid().marks_at(row, column);
  return cell;
}

namespace {

std::string text_of(const std::vector<TerminalCell>& cells) {
  std::size_t length = cells.size();
  while (length > 0 && cells[length - 1].character == U' ' && cells[length - 1].combining.empty()) {
    --length;
  }
  std::string text;
  text.reserve(length);
  for (std::size_t column = 0; column < length; ++column) {
    if (cells[column].width == 0) {
      continue;
    }
    append_utf8(text, cells[column].character);
    for (char32_t mark : cells[column].combining.view()) {
      append_utf8(text, mark);
    }
  }
  return text;
}

}  // namespace

std::string TerminalScreen::row_text(std::size_t row) const {
  if (row >= rows_) {
    return {};
  }
  std::vector<TerminalCell> cells(columns_);
  for (std::size_t column = 0; column < columns_; ++column) {
    cells[column] = cell(row, column);
  }
  return text_of(cells);
}

ScreenCopy TerminalScreen::copy_for_drawing() const {
  ScreenCopy copy;
  copy.rows.resize(rows_);
  for (std::size_t row = 0; row < rows_; ++row) {
    copy.rows[row].reserve(columns_);
    for (std::size_t column = 0; column < columns_; ++column) {
      copy.rows[row].push_back(cell(row, column));
    }
  }
  copy.cursor_column = cursor_column();
  copy.cursor_row = cursor_row_;
  return copy;
}

std::vector<TerminalCell> TerminalScreen::scrollback_line(std::size_t age) const {
  std::vector<PackedCell> packed;
  std::vector<CombiningEntry> marks;
  scrollback_.unpack_line(age, packed, marks);
  std::vector<TerminalCell> cells;
  cells.reserve(packed.size());
  for (const PackedCell& cell : packed) {
    cells.push_back(unpack(cell));
  }
  for (const CombiningEntry& entry : marks) {
    cells[entry.column].combining = entry.marks;
  }
  return cells;
}

std::string TerminalScreen::scrollback_text(std::size_t age) const {
  return text_of(scrollback_line(age));
}

std::optional<ClipboardWrite> TerminalScreen::take_clipboard_write() {
  std::optional<ClipboardWrite> taken = std::move(clipboard_write_);
  clipboard_write_.reset();
  return taken;
}

// --- Printing ---

void TerminalScreen::print_slowly(char32_t character) {
  if (character < 0x80) {
    character = translate(character);
  }
  const int width = character_width(character);
  if (width == 0) {
    join_to_previous_cell(character);
    return;
  }
  put_glyph(character, static_cast<unsigned>(width));
}

// Same as put_glyph for each character, a row segment at a time when nothing is translated or
// inserted.
void TerminalScreen::print_ascii_slowly(std::string_view run) {
  if (!plain_ascii_) {
    for (char byte : run) {
      put_glyph(translate(static_cast<unsigned char>(byte)), 1);
    }
    return;
  }
  while (!run.empty()) {
    if (pending_wrap_) {
      wrap();
    }
    const std::size_t count = std::min(run.size(), columns_ - cursor_column_);
    split_wide_characters(cursor_column_, count);
    PackedCell* cells = grid().row(cursor_row_) + cursor_column_;
    const std::uint64_t glyph = pen_glyph_;
    const std::uint64_t colours = pen_colours_;
    for (std::size_t i = 0; i < count; ++i) {
      cells[i] = PackedCell{glyph | static_cast<unsigned char>(run[i]), colours};
    }
    last_printed_ = static_cast<unsigned char>(run[count - 1]);
    run.remove_prefix(count);
    if (cursor_column_ + count < columns_) {
      cursor_column_ += count;
      continue;
    }
    cursor_column_ = columns_ - 1;
    if (!modes_.autowrap) {
      // Without autowrap every further character lands on the last column.
      if (!run.empty()) {
        cells[count - 1].glyph = glyph | static_cast<unsigned char>(run.back());
        last_printed_ = static_cast<unsigned char>(run.back());
      }
      return;
    }
    pending_wrap_ = true;
  }
}

// What print does for each character, for the whole printable characters at the start of
// `text` that fit the cursor row before its last column and are not combining marks: each is
// decoded, measured and written straight into the row in one pass. Only the wide characters at
// the two ends of the whole stretch can need splitting, which is decided by the cells the
// stretch replaced there, kept aside. Returns the bytes printed; 0 when the first character
// needs print_slowly or is not text.
std::size_t TerminalScreen::print_text(std::string_view text) {
  if (!plain_ascii_ || pending_wrap_) {
    return 0;
  }
  const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = begin + text.size();
  const auto* next = begin;
  PackedCell* const row = grid().row(cursor_row_);
  const std::size_t first_column = cursor_column_;
  const std::size_t last_column = columns_ - 1;
  const PackedCell replaced_first = row[first_column];
  std::uint64_t replaced_last = 0;  // glyph of the cell the stretch's last cell replaced
  const std::uint64_t narrow = pen_glyph_;
  const std::uint64_t wide = (pen_glyph_ & ~PackedCell::width_mask) | PackedCell::width_two;
  const std::uint64_t continuation = (pen_glyph_ & ~PackedCell::width_mask) | U' ';
  const std::uint64_t colours = pen_colours_;
  std::size_t column = first_column;
  char32_t last_character = 0;
  while (next != end) {
    const unsigned char byte = *next;
    if (byte < 0x80) {
      if (byte < 0x20 || byte == 0x7F || column == last_column) {
        break;
      }
      replaced_last = row[column].glyph;
      row[column] = PackedCell{narrow | byte, colours};
      ++column;
      ++next;
      last_character = byte;
      continue;
    }
    const WholeCharacter whole = decode_whole_character(next, end);
    const std::size_t width = static_cast<std::size_t>(character_width(whole.character));
    if (whole.length == 0 || width == 0 || column + width > last_column) {
      break;
    }
    if (width == 1) {
      replaced_last = row[column].glyph;
      row[column] = PackedCell{narrow | whole.character, colours};
    } else {
      replaced_last = row[column + 1].glyph;
      row[column] = PackedCell{wide | whole.character, colours};
      row[column + 1] = PackedCell{continuation, colours};
    }
    column += width;
    next += whole.length;
    last_character = whole.character;
  }
  if (next == begin) {
    return 0;
  }
  // As split_wide_characters, on the cells as they were.
  if (replaced_first.width() == 0 && first_column > 0 && row[first_column - 1].width() == 2) {
    row[first_column - 1] = blank_in(row[first_column - 1].colours);
  }
  if (PackedCell{replaced_last, 0}.width() == 2 && row[column].width() == 0) {
    row[column] = blank_in(row[column].colours);
  }
  cursor_column_ = column;
  last_printed_ = last_character;
  return static_cast<std::size_t>(next - begin);
}

void TerminalScreen::put_glyph(char32_t character, unsigned width) {
  if (pending_wrap_) {
    wrap();
  }
  if (width == 2 && cursor_column_ + 1 >= columns_) {
    if (columns_ < 2) {
      return;  // a wide character cannot fit a one-column screen at all
    }
    if (modes_.autowrap) {
      // A wide character does not fit the last column: it goes to the next row whole.
      wrap();
    } else {
      cursor_column_ = columns_ - 2;
    }
  }
  if (modes_.insert) {
    grid().insert_cells(cursor_row_, cursor_column_, width, erased_cell());
  }
  split_wide_characters(cursor_column_, width);
  PackedCell* cells = grid().row(cursor_row_) + cursor_column_;
  if (width == 2) {
    cells[0] = PackedCell{(pen_glyph_ & ~PackedCell::width_mask) | PackedCell::width_two | character, pen_colours_};
    cells[1] = PackedCell{(pen_glyph_ & ~PackedCell::width_mask) | U' ', pen_colours_};
  } else {
    cells[0] = PackedCell{pen_glyph_ | character, pen_colours_};
  }
  last_printed_ = character;
  if (cursor_column_ + width < columns_) {
    cursor_column_ += width;
    return;
  }
  cursor_column_ = columns_ - 1;
  pending_wrap_ = modes_.autowrap;
}

void TerminalScreen::join_to_previous_cell(char32_t mark) {
  std::size_t column = cursor_column_;
  if (!pending_wrap_) {
    if (column == 0) {
      return;  // nothing before it on this row to join
    }
    --column;
  }
  const PackedCell* cells = grid().row(cursor_row_);
  if (cells[column].width() == 0 && column > 0) {
    --column;
  }
  grid().add_mark(cursor_row_, column, mark);
}

// Only a whole pair is split: a continuation cell left alone by editing (ICH, DCH) takes no
// unrelated neighbour with it. That also makes printing a stretch at once the same as
// printing it a character at a time, as only the stretch's ends can meet a pair.
void TerminalScreen::split_wide_characters(std::size_t column, std::size_t count) {
  PackedCell* cells = grid().row(cursor_row_);
  if (cells[column].width() == 0 && column > 0 && cells[column - 1].width() == 2) {
    cells[column - 1] = blank_in(cells[column - 1].colours);
  }
  const std::size_t last = column + count - 1;
  if (last + 1 < columns_ && cells[last].width() == 2 && cells[last + 1].width() == 0) {
    cells[last + 1] = blank_in(cells[last + 1].colours);
  }
}

char32_t TerminalScreen::translate(char32_t character) const {
  switch (charsets_[shifted_in_]) {
    case Charset::ascii:
      return character;
    case Charset::british:
      return character == U'#' ? U'\u00A3' : character;
    case Charset::dec_special_graphics:
      break;
  }
  // 0x5F-0x7E: blank, diamond, checkerboard, HT FF CR LF symbols, degree, plus-minus, NL VT,
  // the box-drawing corners and lines, scan lines, comparison signs, pi, not-equal, pound,
  // centred dot.
  static constexpr char32_t graphics[] = {
      U'\u00A0', U'\u25C6', U'\u2592', U'\u2409', U'\u240C', U'\u240D', U'\u240A', U'\u00B0',
      U'\u00B1', U'\u2424', U'\u240B', U'\u2518', U'\u2510', U'\u250C', U'\u2514', U'\u253C',
      U'\u23BA', U'\u23BB', U'\u2500', U'\u23BC', U'\u23BD', U'\u251C', U'\u2524', U'\u2534',
      U'\u252C', U'\u2502', U'\u2264', U'\u2265', U'\u03C0', U'\u2260', U'\u00A3', U'\u00B7',
  };
  if (character >= 0x5F && character <= 0x7E) {
    return graphics[character - 0x5F];
  }
  return character;
}

// --- Movement and scrolling ---

void TerminalScreen::wrap() {
  pending_wrap_ = false;
  cursor_column_ = 0;
  index();
}

void TerminalScreen::line_feed() {
  index();
  if (modes_.new_line) {
    cursor_column_ = 0;
  }
}

void TerminalScreen::index() {
  pending_wrap_ = false;
  if (cursor_row_ == scroll_bottom_) {
    scroll_region_up(1);
  } else if (cursor_row_ + 1 < rows_) {
    ++cursor_row_;
  }
}

void TerminalScreen::reverse_index() {
  pending_wrap_ = false;
  if (cursor_row_ == scroll_top_) {
    scroll_region_down(1);
  } else if (cursor_row_ > 0) {
    --cursor_row_;
  }
}

// Lines leaving the top of the main screen go to the scrollback, also when a region with the
// top row scrolls (a status line at the bottom does not stop the rest from being kept).
void TerminalScreen::scroll_region_up(std::size_t count) {
  ScreenGrid& rows = grid();
  count = std::min(count, scroll_bottom_ - scroll_top_ + 1);
  if (!modes_.alternate_screen && scroll_top_ == 0) {
    for (std::size_t row = 0; row < count; ++row) {
      scrollback_.push({rows.row(row), columns_}, rows.combining(row));
    }
  }
  rows.scroll_up(scroll_top_, scroll_bottom_, count, erased_cell());
}

void TerminalScreen::scroll_region_down(std::size_t count) {
  grid().scroll_down(scroll_top_, scroll_bottom_, count, erased_cell());
}

void TerminalScreen::move_cursor_to(std::size_t row, std::size_t column) {
  pending_wrap_ = false;
  cursor_row_ = std::min(row, rows_ - 1);
  cursor_column_ = std::min(column, columns_ - 1);
}

void TerminalScreen::move_cursor_to_column(std::size_t column) {
  move_cursor_to(cursor_row_, column);
}

// --- Resizing ---

void TerminalScreen::resize(std::size_t columns, std::size_t rows) {
  columns = std::clamp<std::size_t>(columns, 1, max_size);
  rows = std::clamp<std::size_t>(rows, 1, max_size);
  if (columns == columns_ && rows == rows_) {
    return;
  }
  ++change_count_;
  // The main screen keeps the cursor's line: lines above it scroll off into the scrollback
  // when the screen gets shorter, and come back from it when it gets taller.
  std::size_t main_cursor_row = modes_.alternate_screen ? saved_cursors_[0].row : cursor_row_;
  std::size_t pushed = 0;
  if (rows < rows_ && main_cursor_row >= rows) {
    pushed = main_cursor_row + 1 - rows;
    for (std::size_t row = 0; row < pushed; ++row) {
      scrollback_.push({main_.row(row), columns_}, main_.combining(row));
    }
  }
  main_.resize(columns, rows, pushed);
  std::size_t pulled = 0;
  if (rows > rows_) {
    pulled = std::min(rows - rows_, scrollback_.size());
    if (pulled > 0) {
      main_.scroll_down(0, rows - 1, pulled, PackedCell{});
      std::vector<PackedCell> line;
      std::vector<CombiningEntry> marks;
      for (std::size_t row = 0; row < pulled; ++row) {
        scrollback_.unpack_line(pulled - 1 - row, line, marks);
        std::copy_n(line.begin(), std::min(line.size(), columns), main_.row(row));
        for (const CombiningEntry& entry : marks) {
          if (entry.column < columns) {
            main_.set_marks(row, entry.column, entry.marks);
          }
        }
      }
      for (std::size_t row = 0; row < pulled; ++row) {
        scrollback_.drop_newest();
      }
    }
  }
  alternate_.resize(columns, rows, modes_.alternate_screen && cursor_row_ >= rows ? cursor_row_ + 1 - rows : 0);

  const auto moved_row = [&](std::size_t row) { return std::min(row + pulled - std::min(row, pushed), rows - 1); };
  if (modes_.alternate_screen) {
    cursor_row_ = std::min(cursor_row_, rows - 1);
    saved_cursors_[0].row = moved_row(saved_cursors_[0].row);
  } else {
    cursor_row_ = moved_row(cursor_row_);
  }
  saved_cursors_[0].column = std::min(saved_cursors_[0].column, columns - 1);
  saved_cursors_[1].row = std::min(saved_cursors_[1].row, rows - 1);
  saved_cursors_[1].column = std::min(saved_cursors_[1].column, columns - 1);
  cursor_column_ = std::min(cursor_column_, columns - 1);
  pending_wrap_ = false;

  tab_stops_.resize(columns);
  for (std::size_t column = std::max<std::size_t>(8, (columns_ + 7) / 8 * 8); column < columns; column += 8) {
    tab_stops_[column] = true;
  }
  columns_ = columns;
  rows_ = rows;
  scroll_top_ = 0;
  scroll_bottom_ = rows_ - 1;
}

}  // namespace remote::vt
