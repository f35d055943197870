#pragma once
// PhysicalKey: a key by its place on the keyboard, not by what it types, numbered by USB HID
// usage (the numbering SDL scancodes use too). Any usage may appear; the names below are the
// ones device input knows, plus a few it deliberately drops.
#include <cstdint>

namespace remote::device {

// clang-format off
enum class PhysicalKey : std::uint16_t {
  a = 4, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t, u, v, w, x, y, z,
  digit_1 = 30, digit_2, digit_3, digit_4, digit_5, digit_6, digit_7, digit_8, digit_9, digit_0,
  enter = 40, escape = 41, backspace = 42, tab = 43, space = 44, minus = 45,
  caps_lock = 57, f1 = 58, f12 = 69,
  insert = 73, home = 74, page_up = 75, delete_forward = 76, end = 77, page_down = 78,
  arrow_right = 79, arrow_left = 80, arrow_down = 81, arrow_up = 82,
  keypad_1 = 89,
  left_control = 224, left_shift = 225, left_alt = 226, left_super = 227,
  right_control = 228, right_shift = 229, right_alt = 230, right_super = 231,
};
// clang-format on

}  // namespace remote::device
