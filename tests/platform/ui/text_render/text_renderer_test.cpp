/*
 * Checks that measuring, drawing and caret lookup in the text renderer agree with each other. Most
 * expectations are relations between results, such as wider, taller or equal, because exact pixel
 * sizes depend on the font in use. Drawing tests write into a local scene and read the text run
 * back by its content.
 */
#include "platform/ui/text_render/text_renderer.hpp"

#include <gtest/gtest.h>

namespace varn_ui::text_render {

using varn_ui::scene::FontWeight;
namespace {

// GoogleTest builds a new fixture for each test, so every test has its own renderer. It is const,
// which limits the tests to const methods.
class TextRendererTest : public ::testing::Test {
 protected:
  const TextRenderer text;
};

TEST_F(TextRendererTest, UsesInterOrDejaVuForTheUi) {
  EXPECT_TRUE(text.ui_family() == "Inter" || text.ui_family() == "DejaVu Sans") << text.ui_family();
}

TEST_F(TextRendererTest, MeasuresGrowWithTextSizeAndWeight) {
  const Size short_text = text.measure("Remote", 14);
  const Size long_text = text.measure("Remote Machines", 14);
  const Size larger = text.measure("Remote", 22);
  const Size heavy = text.measure_weighted("Remote", 14, FontWeight::Bold);
  EXPECT_GT(short_text.width, 0.0);
  EXPECT_GT(long_text.width, short_text.width);
  EXPECT_GT(larger.width, short_text.width);
  EXPECT_GT(larger.height, short_text.height);
  EXPECT_GT(heavy.width, short_text.width);
  EXPECT_EQ(text.measure("", 14).width, 0.0);
  // Text height follows the size, roughly 1.2 lines per pixel of size.
  EXPECT_NEAR(short_text.height, 14 * 1.2, 14 * 0.3);
}

TEST_F(TextRendererTest, WrappingToAWidthAddsLines) {
  const std::string body =
      "RDP has no client backend here. Select SSH, VNC, or Varn to migrate this profile.";
  // A width of 0 means no wrapping, which the check that this line is wider than 200 confirms.
  const Size one_line = text.measure_wrapped(body, 11.5, FontWeight::Regular, 0);
  const Size wrapped = text.measure_wrapped(body, 11.5, FontWeight::Regular, 200);
  EXPECT_GT(one_line.width, 200.0);
  EXPECT_LE(wrapped.width, 200.0);
  // With equal line heights, a factor of 2.5 requires at least three lines.
  EXPECT_GE(wrapped.height, one_line.height * 2.5);
}

TEST_F(TextRendererTest, DrawPlacesRunsWithTheirMeasuredBox) {
  scene::Scene scene;
  const Color red = Color::from_rgb(0xff0000);
  const Size box = text.draw_text_weighted(scene, "Connect", {12, 34}, 13, FontWeight::Semibold, red);
  text.draw_mono(scene, "ls -la", {0, 0}, 14, FontWeight::Bold, red);
  const scene::TextRun* run = scene.find_text("Connect");
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->origin, (Point{12, 34}));
  EXPECT_EQ(run->size, 13);
  EXPECT_EQ(run->weight, varn_ui::scene::FontWeight::Semibold);
  EXPECT_EQ(run->color, red);
  // The size returned by drawing, the one stored in the run and a separate measurement must all be
  // equal, so layout can measure first and draw later.
  EXPECT_EQ(run->measured, box);
  EXPECT_EQ(run->measured, text.measure_weighted("Connect", 13, FontWeight::Semibold));
  const scene::TextRun* mono = scene.find_text("ls -la");
  ASSERT_NE(mono, nullptr);
  EXPECT_EQ(mono->face, FontFace::Mono);
}

TEST_F(TextRendererTest, MonospacedCellsShareOneAdvance) {
  scene::Scene scene;
  const Size narrow = text.draw_mono(scene, "iiii", {0, 0}, 14, FontWeight::Regular, {});
  const Size wide = text.draw_mono(scene, "WWWW", {0, 0}, 14, FontWeight::Regular, {});
  EXPECT_NEAR(narrow.width, wide.width, 0.01);
}

TEST_F(TextRendererTest, CaretPositionsAndHitTestingAgree) {
  const std::string sample = "héllo wörld";
  // Starts below zero so that index 0, whose position may be 0, passes the strict comparison.
  double previous = -1.0;
  for (std::size_t i = 0; i <= sample.size(); ++i) {
    // UTF-8 continuation bytes have the form 10xxxxxx. In "hé" the é takes bytes 1 and 2, so index
    // 2 is skipped and 3 is the next caret position.
    if (i < sample.size() && (static_cast<unsigned char>(sample[i]) & 0xC0) == 0x80) {
      continue;  // not a character boundary
    }
    const double x = text.x_of_index(sample, 14, i);
    EXPECT_GT(x, previous) << i;
    previous = x;
    // A point slightly right of a boundary must map back to that same boundary.
    EXPECT_EQ(text.index_at_x(sample, 14, x + 0.3), i) << i;
  }
  // Positions outside the text clamp to its start or end.
  EXPECT_EQ(text.index_at_x(sample, 14, -5), 0u);
  EXPECT_EQ(text.index_at_x(sample, 14, 10000), sample.size());
  EXPECT_EQ(text.index_at_x("", 14, 10), 0u);
}

}  // namespace
}  // namespace varn_ui::text_render
