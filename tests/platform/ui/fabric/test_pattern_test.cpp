/*
 * Checks the test pattern directly, with no codec in between: the size and opacity of a picture,
 * the square's path over one period, and the pixels painted at the position it reports.
 */
#include <gtest/gtest.h>

#include "platform/ui/fabric/test_pattern.hpp"
#include "tests/platform/ui/fabric/picture_compare.hpp"

namespace varn_ui::fabric {
namespace {

TEST(TestPattern, IsAnOpaqueRgbaPictureOfTheAskedSize) {
  const TestPattern pattern(160, 96);
  const auto pixels = pattern.render(0);
  EXPECT_EQ(pixels.size(), 160u * 96u * 4u);
  EXPECT_TRUE(picture_compare::every_alpha_is_opaque(pixels));
}

TEST(TestPattern, TheSquareMovesOneStepPerFrameAndWrapsAfterAPeriod) {
  const TestPattern pattern(640, 360);
  EXPECT_EQ(pattern.square_left(0), 0u);
  EXPECT_EQ(pattern.square_left(1), 4u);
  EXPECT_EQ(pattern.square_left(pattern.period()), 0u);
  // The last frame before the wrap has the square furthest right, so its right edge is the one to
  // check.
  EXPECT_LE(pattern.square_left(pattern.period() - 1) + pattern.square_side(), 640u) << "stays inside";
  EXPECT_NE(pattern.render(1), pattern.render(2));
  EXPECT_EQ(pattern.render(3), pattern.render(3 + pattern.period()));
}

TEST(TestPattern, TheSquareIsPaintedWhereItIsSaidToBe) {
  const TestPattern pattern(320, 180);
  const auto pixels = pattern.render(10);
  const std::size_t x = pattern.square_left(10) + 1;
  const std::size_t y = pattern.square_top() + 1;
  // Pixels lie row by row with four bytes each, so pixel (x, y) starts at byte (y * 320 + x) * 4.
  const std::uint8_t* square = pixels.data() + (y * 320 + x) * 4;
  EXPECT_EQ(square[0], 255);
  EXPECT_EQ(square[1], 128);
  EXPECT_EQ(square[2], 0);
  // x is one pixel inside the square, so x - 2 is the pixel just left of its edge.
  const std::uint8_t* before = pixels.data() + (y * 320 + x - 2) * 4;
  EXPECT_NE(before[1], 128) << "left of the square is a bar";
}

}  // namespace
}  // namespace varn_ui::fabric
