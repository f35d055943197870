/*
 * Checks how window input becomes device input: a pointer position becomes picture coordinates, a
 * mouse button a list of inputs, and a key code a decision to send, drop or leave fullscreen.
 * These are direct calls with no session or thread behind them, and the expected results are
 * written out as numbers.
 */
#include <gtest/gtest.h>

#include <set>
#include <string_view>
#include <vector>

#include "remote/device/device_input_mapping.hpp"

namespace remote::device {
namespace {

using varn_ui::fabric::Activate;
using varn_ui::fabric::ButtonInput;
using varn_ui::fabric::KeyInput;
using varn_ui::fabric::PointerMove;

// One call of map_pointer and its result. Size and rectangle are optional because either can be
// missing, and an empty expected value means that the position must not be sent.
struct PointerCase {
  std::string_view name;
  std::optional<PictureSize> size;
  std::optional<Rect> rect;
  double px, py;
  std::optional<PointerMove> expected;
};

// The scale here is 2, so 580.25 maps to (580.25 - 100) x 2 = 960.5. The left and top edges belong
// to the picture, the right and bottom ones do not. Just inside them, 1059.99 gives 1919.98, which
// is clamped to 1919, the last pixel. Rectangles without a positive width and empty pictures give
// no position at all.
TEST(PointerMapping, MapsOnlyInsideTheDrawnPictureAndKeepsFractions) {
  const PictureSize full_hd{1920, 1080};
  const Rect drawn{100, 50, 1060, 590};  // 960 × 540: half size
  const std::vector<PointerCase> cases{
      {"top-left corner", full_hd, drawn, 100, 50, PointerMove{0, 0}},
      {"fractions stay", full_hd, drawn, 580.25, 320.5, PointerMove{960.5, 541}},
      {"just inside the right and bottom edges", full_hd, drawn, 1059.99, 589.99, PointerMove{1919, 1079}},
      {"right edge is outside", full_hd, drawn, 1060, 300, std::nullopt},
      {"bottom edge is outside", full_hd, drawn, 300, 590, std::nullopt},
      {"left of the picture", full_hd, drawn, 99.9, 300, std::nullopt},
      {"above the picture", full_hd, drawn, 300, 49.9, std::nullopt},
      {"no picture size yet", std::nullopt, drawn, 300, 300, std::nullopt},
      {"picture not drawn", full_hd, std::nullopt, 300, 300, std::nullopt},
      {"drawn with no width", full_hd, Rect{100, 50, 100, 590}, 100, 300, std::nullopt},
      {"drawn inside out", full_hd, Rect{1060, 50, 100, 590}, 300, 300, std::nullopt},
      {"an empty picture", PictureSize{0, 0}, drawn, 300, 300, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(map_pointer(c.px, c.py, c.size, c.rect), c.expected) << c.name;
  }
}

TEST(PointerMapping, ScalesUpWhenThePictureIsDrawnLarger) {
  // A 640 × 360 picture drawn at 1280 × 720 from the origin: every window pixel is half a
  // picture pixel, so odd window positions land between picture pixels.
  const auto mapped = map_pointer(1001, 501, PictureSize{640, 360}, Rect{0, 0, 1280, 720});
  // Stops the test here if nothing was mapped, since the next lines dereference the result.
  ASSERT_TRUE(mapped);
  EXPECT_DOUBLE_EQ(mapped->x, 500.5);
  EXPECT_DOUBLE_EQ(mapped->y, 250.5);
  // The last window pixel maps past the last picture pixel and is clamped to it.
  EXPECT_EQ(map_pointer(1279.5, 719.5, PictureSize{640, 360}, Rect{0, 0, 1280, 720}),
            (varn_ui::fabric::PointerMove{639, 359}));
}

// Whole lists are compared, so order counts: Activate has to precede the button press. It goes
// with the primary press alone, not with its release or with another button.
TEST(ButtonInputs, LeftPressActivatesFirstAndOtherButtonsSendNothing) {
  using Inputs = std::vector<DeviceInput>;
  EXPECT_EQ(button_inputs(PointerButton::Primary, true), (Inputs{Activate{}, ButtonInput{true, 0x110}}));
  EXPECT_EQ(button_inputs(PointerButton::Primary, false), (Inputs{ButtonInput{false, 0x110}}));
  EXPECT_EQ(button_inputs(PointerButton::Secondary, true), (Inputs{ButtonInput{true, 0x111}}));
  EXPECT_EQ(button_inputs(PointerButton::Secondary, false), (Inputs{ButtonInput{false, 0x111}}));
  EXPECT_EQ(button_inputs(PointerButton::Middle, true), (Inputs{ButtonInput{true, 0x112}}));
  EXPECT_EQ(button_inputs(PointerButton::Middle, false), (Inputs{ButtonInput{false, 0x112}}));
  EXPECT_EQ(button_inputs(PointerButton::Other, true), Inputs{});
  EXPECT_EQ(button_inputs(PointerButton::Other, false), Inputs{});
}

// The keys devices accept, written out by their Linux codes so the test does not share the
// implementation's header constants.
std::set<std::uint32_t> accepted_codes() {
  // Fifteen keys that belong to neither the digits nor the letter rows.
  std::set<std::uint32_t> codes{1, 14, 15, 28, 29, 42, 54, 56, 57, 97, 100, 103, 105, 106, 108};
  for (std::uint32_t digit = 2; digit <= 11; ++digit)  // 1 … 9, then 0
    codes.insert(digit);
  // The letter rows of a Linux keyboard: codes run along each row.
  const std::pair<std::string_view, std::uint32_t> rows[] = {{"QWERTYUIOP", 16}, {"ASDFGHJKL", 30}, {"ZXCVBNM", 44}};
  for (const auto& [row, first_code] : rows) {
    // The code is the row's first code plus the position in the row: E is at index 2 of the first
    // row, so 16 + 2 = 18. Codes between the rows, such as 26 and 27, stay out.
    for (std::uint32_t i = 0; i < row.size(); ++i)
      codes.insert(first_code + i);
  }
  return codes;
}

TEST(KeyCodes, ExactlyTheKeysOfTheDeviceTableAreSentAsTheirOwnCode) {
  const auto accepted = accepted_codes();
  // 15 single keys, 10 digits and 26 letters. A set drops duplicates, so a mistyped code that
  // overlaps another would show up as a smaller size.
  ASSERT_EQ(accepted.size(), 51u);
  // Every code a keyboard can report: the table's keys go as themselves, all others are dropped.
  for (std::uint32_t code = 0; code < 0x300; ++code) {
    const bool expected = accepted.contains(code);
    EXPECT_EQ(is_device_key(code), expected) << "code " << code;
    // Releases must be routed like presses; a key whose release was dropped would stay held on the
    // device.
    for (const bool pressed : {true, false}) {
      const auto routing = route_key(code, pressed, false);
      if (expected) {
        EXPECT_EQ(routing.action, KeyRouting::Action::send) << "code " << code;
        EXPECT_EQ(routing.input, (KeyInput{pressed, code, 0})) << "code " << code;
      } else {
        EXPECT_EQ(routing.action, KeyRouting::Action::drop) << "code " << code;
        // A dropped key carries no input, so there is nothing a caller could send by mistake.
        EXPECT_FALSE(routing.input) << "code " << code;
      }
    }
  }
}

TEST(KeyCodes, PunctuationFunctionEditingSuperAndKeypadKeysAreDropped) {
  struct Dropped {
    const char* name;
    std::uint32_t code;
  };
  // Several of these sit right beside accepted codes: 102, 104, 107 and 109 surround the arrow
  // keys 103, 105, 106 and 108, so a check by range would let them through.
  const Dropped dropped[] = {{"minus", 12},     {"semicolon", 39}, {"caps lock", 58}, {"F1", 59},
                             {"F12", 88},       {"insert", 110},   {"delete", 111},   {"home", 102},
                             {"end", 107},      {"page up", 104},  {"page down", 109}, {"left super", 125},
                             {"right super", 126}, {"keypad 1", 79}, {"keypad enter", 96}};
  for (const auto& key : dropped) {
    EXPECT_EQ(route_key(key.code, true, false).action, KeyRouting::Action::drop) << key.name;
    // Fullscreen changes the routing of Escape, but must not open a way through for these keys.
    EXPECT_EQ(route_key(key.code, true, true).action, KeyRouting::Action::drop) << key.name << " in fullscreen";
  }
}

// Shift (42) travels as a key of its own around A (30). The last field of each input stays 0 even
// while Shift is down, so the device learns of the modifier from the order of events alone.
TEST(KeyRouting, ShiftAFollowsThePhysicalEventsInOrder) {
  const std::pair<std::uint32_t, bool> physical[] = {{42, true}, {30, true}, {30, false}, {42, false}};
  std::vector<KeyInput> sent;
  for (const auto& [code, pressed] : physical) {
    const auto routing = route_key(code, pressed, false);
    ASSERT_EQ(routing.action, KeyRouting::Action::send);
    // Safe to dereference only after the assertion above, as a dropped key has no input.
    sent.push_back(*routing.input);
  }
  EXPECT_EQ(sent, (std::vector<KeyInput>{{true, 42, 0}, {true, 30, 0}, {false, 30, 0}, {false, 42, 0}}));
}

TEST(KeyRouting, EscapeLeavesFullscreenInsteadOfReachingTheDevice) {
  constexpr std::uint32_t escape = 1;
  EXPECT_EQ(route_key(escape, true, true).action, KeyRouting::Action::leave_fullscreen);
  EXPECT_FALSE(route_key(escape, true, true).input);
  // The press never reached the device, so its release is dropped too and does not leave
  // fullscreen a second time.
  EXPECT_EQ(route_key(escape, false, true).action, KeyRouting::Action::drop);
  // Outside fullscreen, Escape is an ordinary device key.
  const auto windowed = route_key(escape, true, false);
  EXPECT_EQ(windowed.action, KeyRouting::Action::send);
  EXPECT_EQ(windowed.input, (KeyInput{true, 1, 0}));
  EXPECT_EQ(route_key(30, true, true).input, (KeyInput{true, 30, 0})) << "other keys still go";
}

}  // namespace
}  // namespace remote::device
