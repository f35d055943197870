#pragma once
// The modes the remote sets with DECSET/DECRST, SM/RM and the keypad escapes, as the view and
// the key encoding read them.
#include <cstdint>

namespace remote::vt {

enum class MouseTracking : std::uint8_t {
  off,
  presses,        // 9: button presses only (X10)
  clicks,         // 1000: presses and releases
  drags,          // 1002: also motion while a button is held
  every_motion,   // 1003: also motion with no button held
};

enum class MouseEncoding : std::uint8_t {
  x10,    // bytes offset by 32, coordinates up to 223
  utf8,   // 1005: the same values as UTF-8 characters
  sgr,    // 1006: CSI < b ; x ; y M/m
  urxvt,  // 1015: CSI b ; x ; y M
};

enum class CursorShape : std::uint8_t { block, underline, bar };

struct CursorStyle {
  CursorShape shape = CursorShape::block;
  bool blinking = true;

  friend constexpr bool operator==(CursorStyle, CursorStyle) = default;
};

struct TerminalModes {
  bool application_cursor_keys = false;  // DECCKM (?1)
  bool application_keypad = false;       // DECKPAM / DECKPNM
  bool reverse_video = false;            // DECSCNM (?5)
  bool origin = false;                   // DECOM (?6)
  bool autowrap = true;                  // DECAWM (?7)
  bool cursor_visible = true;            // DECTCEM (?25)
  bool alternate_screen = false;         // ?47, ?1047, ?1049
  bool focus_events = false;             // ?1004
  bool alternate_scroll = false;         // ?1007: the wheel sends arrow keys on the alternate screen
  bool bracketed_paste = false;          // ?2004
  bool insert = false;                   // IRM (4)
  bool new_line = false;                 // LNM (20): line feed also returns the carriage
  MouseTracking mouse_tracking = MouseTracking::off;
  MouseEncoding mouse_encoding = MouseEncoding::x10;

  friend constexpr bool operator==(const TerminalModes&, const TerminalModes&) = default;
};

}  // namespace remote::vt
