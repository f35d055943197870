#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "remote/device/device_input_mapping.hpp"

namespace remote::device {
namespace {

using varn_ui::fabric::Activate;
using varn_ui::fabric::ButtonInput;
using varn_ui::fabric::KeyInput;
using varn_ui::fabric::PointerMove;

struct PointerCase {
  std::string_view name;
  std::optional<PictureSize> size;
  std::optional<PictureRect> rect;
  double px, py;
  std::optional<PointerMove> expected;
};

TEST(PointerMapping, MapsOnlyInsideTheDrawnPictureAndKeepsFractions) {
  const PictureSize full_hd{1920, 1080};
  const PictureRect drawn{100, 50, 1060, 590};  // 960 × 540: half size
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
      {"drawn with no width", full_hd, PictureRect{100, 50, 100, 590}, 100, 300, std::nullopt},
      {"drawn inside out", full_hd, PictureRect{1060, 50, 100, 590}, 300, 300, std::nullopt},
      {"an empty picture", PictureSize{0, 0}, drawn, 300, 300, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(map_pointer(c.px, c.py, c.size, c.rect), c.expected) << c.name;
  }
}

TEST(PointerMapping, ScalesUpWhenThePictureIsDrawnLarger) {
  // A 640 × 360 picture drawn at 1280 × 720 from the origin: every window pixel is half a
  // picture pixel, so odd window positions land between picture pixels.
  const auto mapped = map_pointer(1001, 501, PictureSize{640, 360}, PictureRect{0, 0, 1280, 720});
  ASSERT_TRUE(mapped);
  EXPECT_DOUBLE_EQ(mapped->x, 500.5);
  EXPECT_DOUBLE_EQ(mapped->y, 250.5);
  // The last window pixel maps past the last picture pixel and is clamped to it.
  EXPECT_EQ(map_pointer(1279.5, 719.5, PictureSize{640, 360}, PictureRect{0, 0, 1280, 720}),
            (varn_ui::fabric::PointerMove{639, 359}));
}

TEST(ButtonInputs, LeftPressActivatesFirstAndOtherButtonsSendNothing) {
  using Inputs = std::vector<DeviceInput>;
  EXPECT_EQ(button_inputs(MouseButton::left, true), (Inputs{Activate{}, ButtonInput{true, 0x110}}));
  EXPECT_EQ(button_inputs(MouseButton::left, false), (Inputs{ButtonInput{false, 0x110}}));
  EXPECT_EQ(button_inputs(MouseButton::right, true), (Inputs{ButtonInput{true, 0x111}}));
  EXPECT_EQ(button_inputs(MouseButton::right, false), (Inputs{ButtonInput{false, 0x111}}));
  EXPECT_EQ(button_inputs(MouseButton::middle, true), (Inputs{ButtonInput{true, 0x112}}));
  EXPECT_EQ(button_inputs(MouseButton::middle, false), (Inputs{ButtonInput{false, 0x112}}));
  EXPECT_EQ(button_inputs(MouseButton::other, true), Inputs{});
  EXPECT_EQ(button_inputs(MouseButton::other, false), Inputs{});
}

PhysicalKey letter(char c) {
  return static_cast<PhysicalKey>(static_cast<int>(PhysicalKey::a) + (c - 'A'));
}

TEST(KeyCodes, EveryKeyOfTheDeviceTableHasItsLinuxCode) {
  std::vector<std::pair<PhysicalKey, std::uint32_t>> expected{
      {PhysicalKey::escape, 1},         {PhysicalKey::backspace, 14},    {PhysicalKey::tab, 15},
      {PhysicalKey::enter, 28},         {PhysicalKey::left_control, 29}, {PhysicalKey::left_shift, 42},
      {PhysicalKey::right_shift, 54},   {PhysicalKey::left_alt, 56},     {PhysicalKey::space, 57},
      {PhysicalKey::right_control, 97}, {PhysicalKey::right_alt, 100},   {PhysicalKey::arrow_up, 103},
      {PhysicalKey::arrow_left, 105},   {PhysicalKey::arrow_right, 106}, {PhysicalKey::arrow_down, 108},
      {PhysicalKey::digit_0, 11},
  };
  const PhysicalKey digits[] = {PhysicalKey::digit_1, PhysicalKey::digit_2, PhysicalKey::digit_3,
                                PhysicalKey::digit_4, PhysicalKey::digit_5, PhysicalKey::digit_6,
                                PhysicalKey::digit_7, PhysicalKey::digit_8, PhysicalKey::digit_9};
  for (std::uint32_t i = 0; i < 9; ++i)
    expected.emplace_back(digits[i], 2 + i);
  // The letter rows of a Linux keyboard: codes run along each row.
  const std::pair<std::string_view, std::uint32_t> rows[] = {
      {"QWERTYUIOP", 16}, {"ASDFGHJKL", 30}, {"ZXCVBNM", 44}};
  for (const auto& [row, first_code] : rows) {
    for (std::uint32_t i = 0; i < row.size(); ++i)
      expected.emplace_back(letter(row[i]), first_code + i);
  }
  ASSERT_EQ(expected.size(), 51u);
  for (const auto& [key, code] : expected) {
    EXPECT_EQ(linux_key_code(key), code) << "HID usage " << static_cast<int>(key);
  }
}

TEST(KeyCodes, KeysOutsideTheTableAreDropped) {
  const PhysicalKey dropped[] = {PhysicalKey::minus,
                                 PhysicalKey::caps_lock,
                                 PhysicalKey::f1,
                                 PhysicalKey::f12,
                                 PhysicalKey::insert,
                                 PhysicalKey::delete_forward,
                                 PhysicalKey::home,
                                 PhysicalKey::end,
                                 PhysicalKey::page_up,
                                 PhysicalKey::page_down,
                                 PhysicalKey::left_super,
                                 PhysicalKey::right_super,
                                 PhysicalKey::keypad_1,
                                 static_cast<PhysicalKey>(0),
                                 static_cast<PhysicalKey>(300)};
  for (const auto key : dropped) {
    EXPECT_EQ(linux_key_code(key), std::nullopt) << "HID usage " << static_cast<int>(key);
    const auto routing = route_key(key, true, false);
    EXPECT_EQ(routing.action, KeyRouting::Action::drop);
    EXPECT_FALSE(routing.input);
  }
}

TEST(KeyRouting, ShiftAFollowsThePhysicalEventsInOrder) {
  const std::pair<PhysicalKey, bool> physical[] = {{PhysicalKey::left_shift, true},
                                                   {PhysicalKey::a, true},
                                                   {PhysicalKey::a, false},
                                                   {PhysicalKey::left_shift, false}};
  std::vector<KeyInput> sent;
  for (const auto& [key, pressed] : physical) {
    const auto routing = route_key(key, pressed, false);
    ASSERT_EQ(routing.action, KeyRouting::Action::send);
    sent.push_back(*routing.input);
  }
  EXPECT_EQ(sent, (std::vector<KeyInput>{{true, 42, 0}, {true, 30, 0}, {false, 30, 0}, {false, 42, 0}}));
}

TEST(KeyRouting, EscapeLeavesFullscreenInsteadOfReachingTheDevice) {
  EXPECT_EQ(route_key(PhysicalKey::escape, true, true).action, KeyRouting::Action::leave_fullscreen);
  EXPECT_FALSE(route_key(PhysicalKey::escape, true, true).input);
  EXPECT_EQ(route_key(PhysicalKey::escape, false, true).action, KeyRouting::Action::drop);
  const auto windowed = route_key(PhysicalKey::escape, true, false);
  EXPECT_EQ(windowed.action, KeyRouting::Action::send);
  EXPECT_EQ(windowed.input, (KeyInput{true, 1, 0}));
  EXPECT_EQ(route_key(PhysicalKey::a, true, true).input, (KeyInput{true, 30, 0})) << "other keys still go";
}

}  // namespace
}  // namespace remote::device
