#pragma once
// The screen model of the SSH terminal: what an xterm-256color terminal shows after the
// remote's output has gone through the VT parser.
//
// A grid of any size (resize keeps the cursor's line and the lines above it, pulling lines
// back from the scrollback when the screen grows; no rewrapping), a main and an alternate
// screen, a bounded scrollback ring for the main screen, and the xterm control functions that
// full-screen programs use: scrolling regions, line and character insertion and deletion,
// tab stops, the G0/G1 character sets with DEC line drawing, saved cursors, the modes of
// terminal_modes.hpp, SGR with 256 and 24-bit colour, character width (wide characters take
// two cells, combining marks join the cell before), titles, OSC 52 clipboard writes, and the
// replies (device attributes, status and cursor reports, mode reports, window size, colours)
// that wait in a bounded queue until the session sends them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "remote/vt/character_width.hpp"
#include "remote/vt/control_sequence.hpp"
#include "remote/vt/packed_cell.hpp"
#include "remote/vt/parser.hpp"
#include "remote/vt/reply_queue.hpp"
#include "remote/vt/screen_copy.hpp"
#include "remote/vt/screen_grid.hpp"
#include "remote/vt/scrollback.hpp"
#include "remote/vt/terminal_cell.hpp"
#include "remote/vt/terminal_colour.hpp"
#include "remote/vt/terminal_modes.hpp"

namespace remote::vt {

// An OSC 52 request to put text on a clipboard; the view decides whether to honour it.
struct ClipboardWrite {
  std::string selections;  // as sent, e.g. "c" (clipboard) or "p" (primary); may be empty
  std::string data;        // decoded; at most max_clipboard_bytes

  friend bool operator==(const ClipboardWrite&, const ClipboardWrite&) = default;
};

class TerminalScreen {
 public:
  // Neither size can be addressed by a control sequence past 65535.
  static constexpr std::size_t max_size = 65535;
  static constexpr std::size_t default_scrollback_lines = 10'000;
  // The base64 text of an OSC 52 write fits the OSC buffer, so the data is at most this long.
  static constexpr std::size_t max_clipboard_bytes = OscString::capacity / 4 * 3;

  // A zero for either size becomes 1 and a size past max_size becomes max_size. Every cell
  // starts blank, the cursor at the top left. `scrollback_lines` 0 keeps no scrollback.
  TerminalScreen(std::size_t columns, std::size_t rows, std::size_t scrollback_lines = default_scrollback_lines);

  // Feeds may split escape sequences and UTF-8 characters anywhere.
  void feed(std::string_view bytes);
  // Sizes are limited as by the constructor. The scrolling region resets to the whole screen.
  void resize(std::size_t columns, std::size_t rows);

  std::size_t columns() const { return columns_; }
  std::size_t row_count() const { return rows_; }
  // 0 to columns(): columns() is the pending-wrap position after the last column.
  std::size_t cursor_column() const { return pending_wrap_ ? columns_ : cursor_column_; }
  std::size_t cursor_row() const { return cursor_row_; }
  bool cursor_visible() const { return modes_.cursor_visible; }
  CursorStyle cursor_style() const { return cursor_style_; }

  // The attributes printed characters get next, as a cell holding a space.
  TerminalCell pen() const;
  TerminalColour pen_colour() const { return TerminalColour::from_code(static_cast<std::uint32_t>(pen_colours_)); }
  bool pen_bold() const { return (pen_glyph_ & (std::uint64_t{attribute_bold} << PackedCell::attribute_shift)) != 0; }

  // A blank cell outside the grid.
  TerminalCell cell(std::size_t row, std::size_t column) const;
  // The row's characters (with their combining marks) as UTF-8, trailing spaces trimmed and
  // wide characters' continuation cells left out; empty outside the grid.
  std::string row_text(std::size_t row) const;
  ScreenCopy copy_for_drawing() const;

  // Lines that scrolled off the top of the main screen; age 0 is the newest. A line holds the
  // cells it had up to its last non-blank one, so it may be shorter than the screen is wide.
  std::size_t scrollback_size() const { return scrollback_.size(); }
  std::vector<TerminalCell> scrollback_line(std::size_t age) const;
  std::string scrollback_text(std::size_t age) const;
  std::size_t scrollback_memory_bytes() const { return scrollback_.memory_bytes(); }

  const TerminalModes& modes() const { return modes_; }
  // Set by OSC 0 and OSC 2.
  const std::string& title() const { return title_; }
  // Goes up whenever a feed or a resize may have changed anything the view shows.
  std::uint64_t change_count() const { return change_count_; }

  // Replies for the remote, oldest first; empty when there are none. The session sends them.
  bool has_replies() const { return !replies_.empty(); }
  std::string take_replies() { return replies_.take(); }
  // Replies dropped because the queue was full.
  std::size_t dropped_replies() const { return replies_.dropped(); }

  // The newest OSC 52 write not yet taken.
  std::optional<ClipboardWrite> take_clipboard_write();

  // The colours OSC 10 and 11 queries are answered with: the view's default foreground and
  // background.
  void set_default_colours(RgbColour foreground, RgbColour background) {
    default_foreground_ = foreground;
    default_background_ = background;
  }

 private:
  class ParserEvents;
  using ExecuteFunction = void (TerminalScreen::*)();
  using ControlFunction = void (TerminalScreen::*)(const ControlParameters&);

  enum class Charset : std::uint8_t { ascii, dec_special_graphics, british };

  struct SavedCursor {
    std::size_t row = 0;
    std::size_t column = 0;
    bool pending_wrap = false;
    std::uint64_t pen_glyph = PackedCell::width_one;
    std::uint64_t pen_colours = 0;
    Charset charsets[2] = {Charset::ascii, Charset::ascii};
    std::uint8_t shifted_in = 0;
    bool origin = false;
  };

  static ExecuteFunction execute_function_for(std::uint8_t control);
  static ControlFunction control_function_for(char final_byte);

  ScreenGrid& grid() { return modes_.alternate_screen ? alternate_ : main_; }
  const ScreenGrid& grid() const { return modes_.alternate_screen ? alternate_ : main_; }
  PackedCell erased_cell() const { return blank_in(pen_colours_); }

  // Printing. The inline paths are the common ones: a character at a time, and ASCII in runs
  // that fit the cursor row without reaching its last column; print_text takes text with other
  // characters in it straight from the input.
  // A character one or two cells wide that does not reach the last column is written here;
  // the rest (combining, translated, inserted, wrapping) take print_slowly.
  void print(char32_t character) {
    const int width = character_width(character);
    if (plain_ascii_ && !pending_wrap_ && width != 0 && cursor_column_ + static_cast<std::size_t>(width) < columns_) {
      PackedCell* cells = grid().row(cursor_row_) + cursor_column_;
      if (cells[0].width() == 0 || cells[width - 1].width() == 2) {
        split_wide_characters(cursor_column_, static_cast<std::size_t>(width));
      }
      if (width == 1) {
        cells[0] = PackedCell{pen_glyph_ | character, pen_colours_};
      } else {
        const std::uint64_t glyph = pen_glyph_ & ~PackedCell::width_mask;
        cells[0] = PackedCell{glyph | PackedCell::width_two | character, pen_colours_};
        cells[1] = PackedCell{glyph | U' ', pen_colours_};
      }
      cursor_column_ += static_cast<std::size_t>(width);
      last_printed_ = character;
      return;
    }
    print_slowly(character);
  }
  void print_slowly(char32_t character);
  void print_ascii(std::string_view run) {
    if (plain_ascii_ && run.size() <= 8 && cursor_column_ + run.size() < columns_ && !pending_wrap_) {
      PackedCell* cells = grid().row(cursor_row_) + cursor_column_;
      if (cells[0].width() == 0 || cells[run.size() - 1].width() == 2) {
        split_wide_characters(cursor_column_, run.size());
      }
      for (std::size_t i = 0; i < run.size(); ++i) {
        cells[i] = PackedCell{pen_glyph_ | static_cast<unsigned char>(run[i]), pen_colours_};
      }
      cursor_column_ += run.size();
      last_printed_ = static_cast<unsigned char>(run.back());
      return;
    }
    print_ascii_slowly(run);
  }
  void print_ascii_slowly(std::string_view run);
  std::size_t print_text(std::string_view text);
  void put_glyph(char32_t character, unsigned width);
  void join_to_previous_cell(char32_t mark);
  // Blanks the halves of wide characters that printing over [column, column + count) would cut.
  void split_wide_characters(std::size_t column, std::size_t count);
  char32_t translate(char32_t character) const;
  void update_plain_ascii() {
    plain_ascii_ = !modes_.insert && charsets_[shifted_in_] == Charset::ascii;
  }

  // Movement and scrolling.
  void wrap();
  void line_feed();
  void index();
  void reverse_index();
  void scroll_region_up(std::size_t count);
  void scroll_region_down(std::size_t count);
  std::size_t region_top() const { return scroll_top_; }
  std::size_t region_bottom() const { return scroll_bottom_; }
  void move_cursor_to(std::size_t row, std::size_t column);
  void move_cursor_to_column(std::size_t column);
  bool cursor_in_region() const { return cursor_row_ >= scroll_top_ && cursor_row_ <= scroll_bottom_; }

  // Execution of C0 and C1 controls.
  void execute(std::uint8_t control);
  void backspace();
  void horizontal_tab();
  void carriage_return();
  void new_line();
  void shift_out();
  void shift_in();
  void set_tab_stop();

  // Control sequences: screen_controls.cpp.
  void dispatch_control_sequence(const ControlSequence& sequence);
  void dispatch_private_sequence(const ControlSequence& sequence);
  void cursor_up(const ControlParameters& parameters);
  void cursor_down(const ControlParameters& parameters);
  void cursor_forward(const ControlParameters& parameters);
  void cursor_back(const ControlParameters& parameters);
  void cursor_next_line(const ControlParameters& parameters);
  void cursor_previous_line(const ControlParameters& parameters);
  void cursor_to_column(const ControlParameters& parameters);
  void cursor_to_row(const ControlParameters& parameters);
  void cursor_down_rows(const ControlParameters& parameters);
  void cursor_position(const ControlParameters& parameters);
  void tab_forward(const ControlParameters& parameters);
  void tab_backward(const ControlParameters& parameters);
  void clear_tab_stops(const ControlParameters& parameters);
  void erase_in_display(const ControlParameters& parameters);
  void erase_in_line(const ControlParameters& parameters);
  void erase_characters(const ControlParameters& parameters);
  void insert_lines(const ControlParameters& parameters);
  void delete_lines(const ControlParameters& parameters);
  void insert_characters(const ControlParameters& parameters);
  void delete_characters(const ControlParameters& parameters);
  void scroll_up_lines(const ControlParameters& parameters);
  void scroll_down_lines(const ControlParameters& parameters);
  void repeat_character(const ControlParameters& parameters);
  void set_scrolling_region(const ControlParameters& parameters);
  void save_cursor_parameters(const ControlParameters& parameters);
  void restore_cursor_parameters(const ControlParameters& parameters);
  void set_ansi_modes(const ControlParameters& parameters);
  void reset_ansi_modes(const ControlParameters& parameters);
  void device_attributes(const ControlParameters& parameters);
  void device_status(const ControlParameters& parameters);
  void window_operation(const ControlParameters& parameters);

  // Modes and reports: screen_modes.cpp.
  void set_ansi_mode(std::uint16_t mode, bool on);
  void set_private_mode(std::uint16_t mode, bool on);
  void report_ansi_mode(std::uint16_t mode);
  void report_private_mode(std::uint16_t mode);
  void switch_screen(bool alternate);
  void save_cursor();
  void restore_cursor();
  void soft_reset();
  void full_reset();
  void reply(std::string_view bytes) { replies_.push(bytes); }

  // SGR: screen_rendition.cpp.
  void select_graphic_rendition(const ControlParameters& parameters);

  // Escape sequences and strings: screen_strings.cpp.
  void dispatch_escape(const ControlSequence& sequence);
  void dispatch_operating_system_command(std::string_view text, bool truncated);
  void fill_with_test_pattern();

  std::size_t columns_;
  std::size_t rows_;
  ScreenGrid main_;
  ScreenGrid alternate_;
  Scrollback scrollback_;
  std::size_t cursor_column_ = 0;  // 0 to columns_ - 1
  std::size_t cursor_row_ = 0;
  bool pending_wrap_ = false;  // the last column was printed; the next character wraps first
  std::size_t scroll_top_ = 0;
  std::size_t scroll_bottom_;
  std::vector<bool> tab_stops_;
  std::uint64_t pen_glyph_ = PackedCell::width_one;  // attributes and width, no character
  std::uint64_t pen_colours_ = 0;
  Charset charsets_[2] = {Charset::ascii, Charset::ascii};  // G0, G1
  std::uint8_t shifted_in_ = 0;                             // which of them is invoked: SI 0, SO 1
  bool plain_ascii_ = true;  // ASCII prints as itself, without insertion: the fast path holds
  char32_t last_printed_ = 0;  // for REP
  SavedCursor saved_cursors_[2];  // main, alternate
  TerminalModes modes_;
  CursorStyle cursor_style_;
  std::string title_;
  ReplyQueue replies_;
  std::optional<ClipboardWrite> clipboard_write_;
  RgbColour default_foreground_{229, 229, 229};
  RgbColour default_background_{0, 0, 0};
  std::uint64_t change_count_ = 0;
  Parser parser_;
};

}  // namespace remote::vt
