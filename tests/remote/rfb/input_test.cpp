// Pointer mapping, the button mask and the keysym table, as the session view uses them.
#include <gtest/gtest.h>

#include "remote/rfb/keysyms.hpp"
#include "remote/rfb/pointer_mapping.hpp"

namespace remote::rfb {
namespace {

// Checks how pointer positions in a view rectangle become framebuffer points, how PointerTracker
// joins the last position with a button mask, and how key presses become keysyms. Most tests walk
// a table of independent rows, but the tracker test is one sequence in which each expectation
// depends on the calls before it. The two constants give a scale of 2: the point (300, 200) lies
// 200 right of and 150 below the corner, so it maps to (400, 300).
const Rect kRect{100, 50, 500, 350};       // 400 × 300 logical pixels
const FramebufferSize kDesktop{800, 600};  // drawn at half size

// The left and top edges belong to the rectangle, the right and bottom edges do not, so a result
// stays below the framebuffer size. Truncation comes after scaling: 100.4 gives 0.4 × 2 = 0.8 and
// so 0, 100.6 gives 1.2 and so 1, and 499.99 gives 799.98 and so 799.
TEST(PointerMapping, MapsInsideTheHalfOpenRectangleOnly) {
  struct Case {
    double px, py;
    std::optional<FramebufferPoint> point;
  };
  const Case cases[] = {
      {100, 50, FramebufferPoint{0, 0}},
      {300, 200, FramebufferPoint{400, 300}},
      {499.99, 349.99, FramebufferPoint{799, 599}},  // just inside: the last pixel
      {500, 200, std::nullopt},                      // on the right edge: outside
      {300, 350, std::nullopt},                      // on the bottom edge
      {99.9, 200, std::nullopt},
      {300, 49.9, std::nullopt},
      {100.4, 50.4, FramebufferPoint{0, 0}},  // truncated, not rounded
      {100.6, 50.6, FramebufferPoint{1, 1}},
  };
  for (const Case& c : cases) {
    // The rows share one expectation, so the trace is what tells which position failed.
    SCOPED_TRACE(testing::Message() << c.px << "," << c.py);
    EXPECT_EQ(map_pointer(kRect, c.px, c.py, kDesktop), c.point);
  }
}

TEST(PointerMapping, NothingWithoutAUsableRectangleOrSize) {
  EXPECT_FALSE(map_pointer(kRect, 200, 200, std::nullopt));
  EXPECT_FALSE(map_pointer(kRect, 200, 200, FramebufferSize{0, 600}));
  // Left equals right here, so the width is zero and there is no scale to compute. The next case
  // has its left edge beyond its right one, with 200 lying between the two.
  EXPECT_FALSE(map_pointer({100, 50, 100, 350}, 100, 200, kDesktop));
  EXPECT_FALSE(map_pointer({500, 50, 100, 350}, 200, 200, kDesktop));
}

TEST(PointerMapping, EachToolkitButtonHasItsMaskBit) {
  // Other has no bit, so adding it to a mask changes nothing; the tracker test relies on this.
  const std::pair<PointerButton, std::uint8_t> cases[] = {
      {PointerButton::Primary, 1}, {PointerButton::Middle, 2}, {PointerButton::Secondary, 4}, {PointerButton::Other, 0}};
  for (const auto& [button, bit] : cases) {
    EXPECT_EQ(button_bit(button), bit) << static_cast<int>(button);
  }
}

TEST(PointerTracker, ButtonsChangeOnlyWhereThePointerMaps) {
  PointerTracker tracker;
  EXPECT_EQ(tracker.move_to(300, 200, kRect, kDesktop), (PointerInput{0, 400, 300}));
  EXPECT_EQ(tracker.press_or_release(PointerButton::Primary, true, kRect, kDesktop), (PointerInput{1, 400, 300}));
  // The outside position must still be remembered. If the tracker kept (300, 200), the release on
  // the next line would map and produce an event.
  EXPECT_EQ(tracker.move_to(600, 200, kRect, kDesktop), std::nullopt) << "dragged outside: nothing sent";
  EXPECT_EQ(tracker.press_or_release(PointerButton::Primary, false, kRect, kDesktop), std::nullopt);
  EXPECT_EQ(tracker.button_mask(), 1) << "a release outside leaves the bit set";
  EXPECT_EQ(tracker.press_or_release(PointerButton::Secondary, true, kRect, kDesktop), std::nullopt);
  // One logical pixel from the corner is two framebuffer pixels. The mask is still 1, which shows
  // that the Secondary press made outside was dropped.
  EXPECT_EQ(tracker.move_to(101, 51, kRect, kDesktop), (PointerInput{1, 2, 2})) << "moves carry the mask";
  // No position is passed with a button: the event uses the point of the last move. The mask
  // becomes 1 + 4 = 5, and Middle then makes it 7.
  EXPECT_EQ(tracker.press_or_release(PointerButton::Secondary, true, kRect, kDesktop), (PointerInput{5, 2, 2}));
  EXPECT_EQ(tracker.press_or_release(PointerButton::Middle, true, kRect, kDesktop), (PointerInput{7, 2, 2}));
  // A button without a bit still yields an event, with the mask unchanged.
  EXPECT_EQ(tracker.press_or_release(PointerButton::Other, true, kRect, kDesktop), (PointerInput{7, 2, 2}));
  EXPECT_EQ(tracker.press_or_release(PointerButton::Primary, false, kRect, kDesktop), (PointerInput{6, 2, 2}));
  EXPECT_EQ(tracker.move_to(101, 51, kRect, kDesktop), std::nullopt) << "same position: no event";
  tracker.reset();
  EXPECT_EQ(tracker.button_mask(), 0);
  EXPECT_EQ(tracker.press_or_release(PointerButton::Primary, true, kRect, kDesktop), std::nullopt)
      << "no position known after a reset";
}

// A named key decides the keysym whatever its text, so enter gives 0xff0d and not the code of
// "\r". Text counts for NamedKey::other alone, where the first UTF-8 character gives its code
// point; empty or malformed text gives no keysym.
TEST(Keysyms, NamedKeysAndTypedText) {
  struct Case {
    NamedKey key;
    const char* text;
    std::optional<std::uint32_t> keysym;
  };
  const Case cases[] = {
      {NamedKey::enter, "\r", 0xff0d},
      {NamedKey::tab, "\t", 0xff09},
      {NamedKey::space, " ", 0x0020},
      {NamedKey::backspace, "", 0xff08},
      {NamedKey::delete_key, "", 0xffff},
      {NamedKey::escape, "", 0xff1b},
      {NamedKey::left, "", 0xff51},
      {NamedKey::up, "", 0xff52},
      {NamedKey::right, "", 0xff53},
      {NamedKey::down, "", 0xff54},
      {NamedKey::other, "a", 0x61},
      {NamedKey::other, "A", 0x41},
      {NamedKey::other, "\xC3\xA9", 0xe9},              // é
      {NamedKey::other, "\xE2\x82\xAC", 0x20ac},        // € keeps its code point
      {NamedKey::other, "\xF0\x9F\x98\x80x", 0x1f600},  // only the first character counts
      {NamedKey::other, "", std::nullopt},              // modifiers, function keys, Home...
      {NamedKey::other, "\xff", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(keysym_for_key_press(c.key, c.text), c.keysym);
  }
}

}  // namespace
}  // namespace remote::rfb
