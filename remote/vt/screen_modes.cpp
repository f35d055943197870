// Modes (SM/RM, DECSET/DECRST), their reports (DECRQM), the other reports the remote asks
// for, the alternate screen, saved cursors and the two resets.
#include <algorithm>
#include <string>

#include "remote/vt/terminal_screen.hpp"

namespace remote::vt {
namespace {

std::string decimal(std::size_t value) {
  return std::to_string(value);
}

}  // namespace

// Matches the whole string of intermediates and then the final byte; a pair not listed here is
// ignored without a reply.
void TerminalScreen::dispatch_private_sequence(const ControlSequence& sequence) {
  const std::string_view marks = sequence.intermediates.bytes();
  const ControlParameters& parameters = sequence.parameters;
  const char final_byte = sequence.final_byte;
  if (marks == "?") {
    switch (final_byte) {
      case 'h':
      case 'l':
        // The lower bound of 1 runs the loop once even for an empty parameter list, unlike the
        // ANSI mode loops below, which then do nothing.
        for (std::size_t i = 0; i < std::max<std::size_t>(parameters.size(), 1); ++i) {
          set_private_mode(parameters.first_value(i), final_byte == 'h');
        }
        return;
      case 'J':  // selective erase: no cell is protected, so it erases as the plain form
        erase_in_display(parameters);
        return;
      case 'K':
        erase_in_line(parameters);
        return;
      case 'n':
        if (parameters.first_value(0) == 6) {
          // In origin mode rows are counted from the top of the scroll region: with scroll_top_ 5
          // and the cursor on row 7, the reply says row 3.
          const std::size_t row = cursor_row_ - (modes_.origin ? scroll_top_ : 0);
          reply("\x1B[?" + decimal(row + 1) + ";" + decimal(cursor_column_ + 1) + ";1R");
        }
        return;
      default:
        return;
    }
  }
  // The private prefix and the intermediate byte arrive joined, so a query such as CSI ? 25 $ p is
  // matched as "?$".
  if (marks == "?$" && final_byte == 'p') {
    report_private_mode(parameters.first_value(0));
  } else if (marks == "$" && final_byte == 'p') {
    report_ansi_mode(parameters.first_value(0));
  } else if (marks == ">" && final_byte == 'c' && parameters.first_value(0) == 0) {
    reply("\x1B[>1;10;0c");  // a VT220, firmware 10
  } else if (marks == " " && final_byte == 'q') {
    const std::uint16_t style = parameters.first_value(0);
    // The bound keeps the index inside shapes; a larger style leaves the cursor as it is. Odd
    // styles blink and even ones are steady, except that 0 blinks like 1: style 3 is a blinking
    // underline, style 4 a steady one.
    if (style <= 6) {
      static constexpr CursorShape shapes[] = {CursorShape::block, CursorShape::block, CursorShape::block,
                                               CursorShape::underline, CursorShape::underline,
                                               CursorShape::bar, CursorShape::bar};
      cursor_style_ = CursorStyle{shapes[style], style == 0 || style % 2 == 1};
    }
  } else if (marks == "!" && final_byte == 'p') {
    soft_reset();
  }
}

void TerminalScreen::set_ansi_modes(const ControlParameters& parameters) {
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    set_ansi_mode(parameters.first_value(i), true);
  }
}

void TerminalScreen::reset_ansi_modes(const ControlParameters& parameters) {
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    set_ansi_mode(parameters.first_value(i), false);
  }
}

void TerminalScreen::set_ansi_mode(std::uint16_t mode, bool on) {
  if (mode == 4) {
    modes_.insert = on;
    // Insert mode is one of the states after which update_plain_ascii has to run; restore_cursor
    // and soft_reset call it too, once their changes are made.
    update_plain_ascii();
  } else if (mode == 20) {
    modes_.new_line = on;
  }
}

void TerminalScreen::set_private_mode(std::uint16_t mode, bool on) {
  // Modes 9, 1000, 1002 and 1003 share one field, so the last one set wins, and a reset counts
  // only for the one in force. After 1000 and then 1002 are set, resetting 1000 changes nothing,
  // and resetting 1002 turns tracking off rather than returning to clicks.
  const auto set_tracking = [&](MouseTracking tracking) {
    if (on) {
      modes_.mouse_tracking = tracking;
    } else if (modes_.mouse_tracking == tracking) {
      modes_.mouse_tracking = MouseTracking::off;
    }
  };
  // The encodings share a field in the same way, but resetting the current one falls back to x10.
  const auto set_encoding = [&](MouseEncoding encoding) {
    if (on) {
      modes_.mouse_encoding = encoding;
    } else if (modes_.mouse_encoding == encoding) {
      modes_.mouse_encoding = MouseEncoding::x10;
    }
  };
  switch (mode) {
    case 1:
      modes_.application_cursor_keys = on;
      break;
    case 5:
      modes_.reverse_video = on;
      break;
    case 6:
      modes_.origin = on;
      // Either change homes the cursor, to the top of the scroll region when origin mode is on and
      // to the top of the screen when it is off, even if the mode already had that value.
      move_cursor_to(on ? scroll_top_ : 0, 0);
      break;
    case 7:
      modes_.autowrap = on;
      // A wrap still waiting from before must not happen once autowrap is off; restore_cursor
      // keeps to the same rule.
      if (!on) {
        pending_wrap_ = false;
      }
      break;
    case 9:
      set_tracking(MouseTracking::presses);
      break;
    case 12:
      cursor_style_.blinking = on;
      break;
    case 25:
      modes_.cursor_visible = on;
      break;
    case 47:
      switch_screen(on);
      break;
    case 1047:
      // xterm clears the alternate screen on the way out, so the next program finds it blank.
      if (!on && modes_.alternate_screen) {
        alternate_.fill_all(erased_cell());
      }
      switch_screen(on);
      break;
    case 1048:
      on ? save_cursor() : restore_cursor();
      break;
    case 1049:
      // save_cursor and restore_cursor choose their slot by the screen showing, so the save comes
      // before the switch and the restore after it: both then use the main screen's slot. The
      // guards make a repeated set or reset do nothing, so a second set neither clears the
      // alternate screen nor overwrites the saved cursor.
      if (on && !modes_.alternate_screen) {
        save_cursor();
        switch_screen(true);
        alternate_.fill_all(erased_cell());
      } else if (!on && modes_.alternate_screen) {
        switch_screen(false);
        restore_cursor();
      }
      break;
    case 1000:
      set_tracking(MouseTracking::clicks);
      break;
    case 1002:
      set_tracking(MouseTracking::drags);
      break;
    case 1003:
      set_tracking(MouseTracking::every_motion);
      break;
    case 1004:
      modes_.focus_events = on;
      break;
    case 1005:
      set_encoding(MouseEncoding::utf8);
      break;
    case 1006:
      set_encoding(MouseEncoding::sgr);
      break;
    case 1007:
      modes_.alternate_scroll = on;
      break;
    case 1015:
      set_encoding(MouseEncoding::urxvt);
      break;
    case 2004:
      modes_.bracketed_paste = on;
      break;
    default:
      break;
  }
}

// DECRPM: 1 set, 2 reset, 0 a mode this terminal does not know.
void TerminalScreen::report_ansi_mode(std::uint16_t mode) {
  // Knows the same two modes as set_ansi_mode. With insert mode on, a query for 4 is answered CSI
  // 4;1$y; an unknown mode is echoed with state 0.
  int state = 0;
  if (mode == 4) {
    state = modes_.insert ? 1 : 2;
  } else if (mode == 20) {
    state = modes_.new_line ? 1 : 2;
  }
  reply("\x1B[" + decimal(mode) + ";" + decimal(state) + "$y");
}

// Mirrors the cases of set_private_mode, and a mode added there needs one here or it is reported
// as unknown. 1048 is left at 0, as it saves or restores and keeps no state. Of the modes sharing
// a field, at most one reports 1: with 1002 in force, 1000 reports 2.
void TerminalScreen::report_private_mode(std::uint16_t mode) {
  const auto of = [](bool on) { return on ? 1 : 2; };
  int state = 0;
  switch (mode) {
    case 1: state = of(modes_.application_cursor_keys); break;
    case 5: state = of(modes_.reverse_video); break;
    case 6: state = of(modes_.origin); break;
    case 7: state = of(modes_.autowrap); break;
    case 9: state = of(modes_.mouse_tracking == MouseTracking::presses); break;
    case 12: state = of(cursor_style_.blinking); break;
    case 25: state = of(modes_.cursor_visible); break;
    case 47:
    case 1047:
    case 1049: state = of(modes_.alternate_screen); break;
    case 1000: state = of(modes_.mouse_tracking == MouseTracking::clicks); break;
    case 1002: state = of(modes_.mouse_tracking == MouseTracking::drags); break;
    case 1003: state = of(modes_.mouse_tracking == MouseTracking::every_motion); break;
    case 1004: state = of(modes_.focus_events); break;
    case 1005: state = of(modes_.mouse_encoding == MouseEncoding::utf8); break;
    case 1006: state = of(modes_.mouse_encoding == MouseEncoding::sgr); break;
    case 1007: state = of(modes_.alternate_scroll); break;
    case 1015: state = of(modes_.mouse_encoding == MouseEncoding::urxvt); break;
    case 2004: state = of(modes_.bracketed_paste); break;
    default: break;
  }
  reply("\x1B[?" + decimal(mode) + ";" + decimal(state) + "$y");
}

// DA1: a VT220 with ANSI colour.
void TerminalScreen::device_attributes(const ControlParameters& parameters) {
  if (parameters.first_value(0) == 0) {
    reply("\x1B[?62;22c");
  }
}

void TerminalScreen::device_status(const ControlParameters& parameters) {
  switch (parameters.first_value(0)) {
    case 5:
      reply("\x1B[0n");
      break;
    case 6: {
      const std::size_t row = cursor_row_ - (modes_.origin ? scroll_top_ : 0);
      reply("\x1B[" + decimal(row + 1) + ";" + decimal(cursor_column_ + 1) + "R");
      break;
    }
    default:
      break;
  }
}

// Only the text-area size in characters is reported; the view owns pixels and the window.
void TerminalScreen::window_operation(const ControlParameters& parameters) {
  if (parameters.first_value(0) == 18) {
    // Rows come before columns: a screen of 80 columns by 24 rows answers CSI 8;24;80t.
    reply("\x1B[8;" + decimal(rows_) + ";" + decimal(columns_) + "t");
  }
}

// Changes which buffer is current and drops a waiting wrap; the cells, the cursor position and the
// pen are untouched, so clearing and saving are left to the callers.
void TerminalScreen::switch_screen(bool alternate) {
  if (modes_.alternate_screen == alternate) {
    return;
  }
  modes_.alternate_screen = alternate;
  pending_wrap_ = false;
}

// Each screen has one slot, and a new save overwrites it. The row is stored as a screen row, not
// relative to the scroll region.
void TerminalScreen::save_cursor() {
  SavedCursor& saved = saved_cursors_[modes_.alternate_screen ? 1 : 0];
  saved.row = cursor_row_;
  saved.column = cursor_column_;
  saved.pending_wrap = pending_wrap_;
  saved.pen_glyph = pen_glyph_;
  saved.pen_colours = pen_colours_;
  saved.charsets[0] = charsets_[0];
  saved.charsets[1] = charsets_[1];
  saved.shifted_in = shifted_in_;
  saved.origin = modes_.origin;
}

// With nothing saved, this restores the defaults: home, the default pen, ASCII.
void TerminalScreen::restore_cursor() {
  const SavedCursor& saved = saved_cursors_[modes_.alternate_screen ? 1 : 0];
  move_cursor_to(saved.row, saved.column);
  // Tested after the move, because the wrap makes sense only where it was pending: if the saved
  // column was 79 and the cursor now lands on 59, it is dropped.
  pending_wrap_ = saved.pending_wrap && modes_.autowrap && saved.column == cursor_column_;
  pen_glyph_ = saved.pen_glyph;
  pen_colours_ = saved.pen_colours;
  charsets_[0] = saved.charsets[0];
  charsets_[1] = saved.charsets[1];
  shifted_in_ = saved.shifted_in;
  modes_.origin = saved.origin;
  update_plain_ascii();
}

// DECSTR: modes and the pen back to their defaults; the screen, the cursor position, the
// tab stops and the keypad are kept.
void TerminalScreen::soft_reset() {
  // Modes not named here, such as mouse tracking, bracketed paste and the alternate screen, keep
  // their values.
  modes_.cursor_visible = true;
  modes_.insert = false;
  modes_.origin = false;
  modes_.autowrap = true;
  modes_.application_cursor_keys = false;
  scroll_top_ = 0;
  // The scroll region includes its bottom row, so the full screen ends at rows_ - 1.
  scroll_bottom_ = rows_ - 1;
  pen_glyph_ = PackedCell::width_one;
  pen_colours_ = 0;
  charsets_[0] = charsets_[1] = Charset::ascii;
  shifted_in_ = 0;
  // Both slots are emptied, so a restore on either screen gives the defaults until something is
  // saved again.
  saved_cursors_[0] = saved_cursors_[1] = SavedCursor{};
  pending_wrap_ = false;
  update_plain_ascii();
}

// RIS: everything back to how it started but the size, the scrollback and the title.
void TerminalScreen::full_reset() {
  switch_screen(false);
  soft_reset();
  // soft_reset has already dealt with the scroll region, pen, charsets and saved cursors; this
  // replaces the modes it keeps as well.
  modes_ = TerminalModes{};
  cursor_style_ = CursorStyle{};
  main_.fill_all(PackedCell{});
  alternate_.fill_all(PackedCell{});
  tab_stops_.assign(columns_, false);
  // A stop every eight columns, with none at column 0: an 80-column screen gets 8, 16 and so on up
  // to 72.
  for (std::size_t column = 8; column < columns_; column += 8) {
    tab_stops_[column] = true;
  }
  move_cursor_to(0, 0);
  last_printed_ = 0;
}

}  // namespace remote::vt
