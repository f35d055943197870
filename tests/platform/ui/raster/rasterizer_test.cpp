/*
 * Renders small scenes and compares single pixels with colours worked out by hand. A scene records
 * drawing in logical coordinates, render replays it into a Frame at a given scale over a ground
 * colour, and pixel_at reads device pixels back. The rasterizer keeps converted and resampled
 * pictures between renders, so in the picture tests the order of render calls matters and the
 * expected counts add up over the whole test. Frames either own their pixels or draw into memory
 * supplied by the caller, and both must give the same result.
 */
#include "platform/ui/raster/rasterizer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <span>

#include "tests/support/temp_dir.hpp"

namespace varn_ui::raster {

using varn_ui::scene::FontWeight;
namespace {

using scene::Color;
using scene::Rect;
using Pixel = Frame::Pixel;

// Allocates a new buffer on every call, so two pictures with the same id are still told apart by
// their pixel address. Tests that need the same picture twice must keep and reuse one result.
scene::ImageData solid_image(std::uint64_t id, std::uint32_t w, std::uint32_t h,
                             std::array<std::uint8_t, 4> rgba) {
  auto pixels = std::make_shared<std::vector<std::uint8_t>>();
  for (std::uint32_t i = 0; i < w * h; ++i) {
    pixels->insert(pixels->end(), rgba.begin(), rgba.end());
  }
  return scene::ImageData{id, w, h, std::move(pixels)};
}

// GoogleTest builds a new fixture for each test, so the cache starts empty and the counters at
// zero. text stands before rasterizer because members are built in that order and the rasterizer
// is constructed from it.
class RasterizerTest : public ::testing::Test {
 protected:
  Frame frame(int w, int h) {
    auto created = Frame::create(w, h);
    EXPECT_TRUE(created) << created.error();
    return std::move(*created);
  }
  const text_render::TextRenderer text;
  Rasterizer rasterizer{text};
  const Color black{0, 0, 0, 1};
};

TEST(PremultipliedConversion, ScalesColourByAlphaAndKeepsAlpha) {
  const std::uint8_t rgba[] = {255, 128, 0, 128, 10, 20, 30, 255, 200, 200, 200, 0};
  std::uint32_t out[3] = {};
  // The row stride is 12 bytes, three pixels of four. The results are read as whole words with
  // alpha in the top byte: the opaque pixel 10, 20, 30 becomes ff 0a 14 1e, and the one with alpha
  // 0 loses its colour altogether.
  convert_rgba_to_premultiplied(rgba, 3, 1, reinterpret_cast<std::uint8_t*>(out), 12);
  EXPECT_EQ(out[0], 0x80804000u);  // a=128: 255->128, 128->64, 0->0
  EXPECT_EQ(out[1], 0xff0a141eu);
  EXPECT_EQ(out[2], 0x00000000u);
}

TEST_F(RasterizerTest, FillsLandOnDevicePixelsScaledByTheFactor) {
  scene::Scene scene;
  scene.fill_rect(Rect{10, 10, 20, 20}, Color::from_rgb(0xff0000));
  scene.fill_circle({40, 15}, 5, Color::from_rgb(0x00ff00));
  scene.fill_path({{50, 10}, {60, 10}, {60, 20}, {50, 20}}, Color::from_rgb(0x0000ff));
  for (const double scale : {1.0, 2.0}) {
    // The frame grows with the scale, so the same logical points can be tested at both scales;
    // at() turns them into device pixels.
    Frame f = frame(static_cast<int>(80 * scale), static_cast<int>(30 * scale));
    rasterizer.render(scene, f, scale, black);
    auto at = [&](double x, double y) {
      return f.pixel_at(static_cast<int>(x * scale), static_cast<int>(y * scale));
    };
    EXPECT_EQ(at(15, 15), (Pixel{255, 0, 0, 255})) << scale;
    EXPECT_EQ(at(9, 15), (Pixel{0, 0, 0, 255})) << scale;
    // Rect holds two corners, not a corner and a size, so the square ends at x 20. The point 20.5
    // becomes device pixel 20 at scale 1 and 41 at scale 2, both past the edge, which lies at 20
    // and 40.
    EXPECT_EQ(at(20.5, 15), (Pixel{0, 0, 0, 255})) << scale;  // half-open right edge
    EXPECT_EQ(at(40, 15), (Pixel{0, 255, 0, 255})) << scale;
    EXPECT_EQ(at(55, 15), (Pixel{0, 0, 255, 255})) << scale;
  }
}

TEST_F(RasterizerTest, ClipsLimitDrawingAndUnbalancedPopsAreHarmless) {
  scene::Scene scene;
  scene.push_clip(Rect{0, 0, 10, 10});
  scene.fill_rect(Rect{0, 0, 30, 30}, Color::from_rgb(0xffffff));
  scene.pop_clip();
  scene.pop_clip();  // one too many: must not undo the frame's own scale
  // Moves the drawing 20 to the right without resizing it. The green square covers 20..25 both
  // ways, device pixels 40..50 at scale 2; had the extra pop removed the frame's scale, it would
  // end at 25 and pixel 44 would stay black.
  scene.push_transform({20, 0, 1, 1});
  scene.fill_rect(Rect{0, 20, 5, 25}, Color::from_rgb(0x00ff00));
  scene.pop_transform();
  Frame f = frame(60, 60);
  rasterizer.render(scene, f, 2.0, black);
  EXPECT_EQ(f.pixel_at(10, 10), (Pixel{255, 255, 255, 255}));
  EXPECT_EQ(f.pixel_at(30, 30), (Pixel{0, 0, 0, 255}));
  EXPECT_EQ(f.pixel_at(44, 44), (Pixel{0, 255, 0, 255}));  // (22, 22) logical after the shift
}

// Pops that do not nest: each removes only its own kind of state, whatever was pushed after it.
TEST_F(RasterizerTest, InterleavedClipsAndTransformsEachPopTheirOwnState) {
  const Color white = Color::from_rgb(0xffffff);
  const Color green = Color::from_rgb(0x00ff00);
  const Color blue = Color::from_rgb(0x0000ff);
  scene::Scene scene;
  scene.push_clip(Rect{0, 0, 20, 20});
  scene.push_transform({40, 0, 1, 1});
  scene.fill_rect(Rect{0, 0, 10, 10}, white);  // shifted to x 40: outside the clip, invisible
  scene.pop_clip();                            // the transform stays
  scene.fill_rect(Rect{0, 30, 10, 40}, green);  // at (40..50, 30..40), unclipped
  scene.push_clip(Rect{0, 50, 5, 60});          // in shifted coordinates: x 40..45
  scene.pop_transform();                        // the clip stays where it was put
  scene.fill_rect(Rect{30, 50, 60, 60}, blue);  // only x 40..45 shows
  scene.pop_clip();
  scene.fill_rect(Rect{0, 70, 10, 80}, white);  // neither shifted nor clipped any more
  for (const double scale : {1.0, 2.0}) {
    Frame scaled = frame(static_cast<int>(70 * scale), static_cast<int>(90 * scale));
    rasterizer.render(scene, scaled, scale, black);
    auto at = [&](double x, double y) {
      return scaled.pixel_at(static_cast<int>(x * scale), static_cast<int>(y * scale));
    };
    // White here would mean the clip had moved with the transform pushed after it; white at (5, 5)
    // would mean the transform was not applied.
    EXPECT_EQ(at(45, 5), (Pixel{0, 0, 0, 255})) << scale;
    EXPECT_EQ(at(5, 5), (Pixel{0, 0, 0, 255})) << scale;
    EXPECT_EQ(at(45, 35), (Pixel{0, 255, 0, 255})) << scale;
    // Green here would mean that popping the clip had also taken away the transform.
    EXPECT_EQ(at(5, 35), (Pixel{0, 0, 0, 255})) << scale;
    EXPECT_EQ(at(42, 55), (Pixel{0, 0, 255, 255})) << scale;
    // The blue rectangle spans x 30..60, so the black points at 35 and 50 show that the clip at
    // 40..45 outlived the transform it was pushed under.
    EXPECT_EQ(at(35, 55), (Pixel{0, 0, 0, 255})) << scale;
    EXPECT_EQ(at(50, 55), (Pixel{0, 0, 0, 255})) << scale;
    EXPECT_EQ(at(5, 75), (Pixel{255, 255, 255, 255})) << scale;
    EXPECT_EQ(at(45, 75), (Pixel{0, 0, 0, 255})) << scale;
  }
}

// A picture is a view into pixels someone else owns; the cache tells pictures apart by id and
// by pixel address, so a reused id never shows the old picture.
TEST_F(RasterizerTest, ReusedImageIdWithNewPixelsShowsTheNewPicture) {
  const Color ground{0, 0, 0, 1};
  Frame f = frame(8, 8);
  // Each call draws into the same frame with the same rasterizer, so what carries over from one
  // picture to the next is the cache.
  auto draw = [&](const scene::ImageData& image) {
    scene::Scene scene;
    scene.draw_image(image, Rect{0, 0, 8, 8});
    rasterizer.render(scene, f, 1.0, ground);
    return f.pixel_at(4, 4);
  };
  EXPECT_EQ(draw(solid_image(5, 8, 8, {255, 0, 0, 255})), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(draw(solid_image(5, 8, 8, {0, 255, 0, 255})), (Pixel{0, 255, 0, 255}));
  EXPECT_EQ(rasterizer.image_conversions(), 2u);

  // The same id over the same pixels is the same picture: converted once.
  const auto shared = solid_image(6, 8, 8, {0, 0, 255, 255});
  draw(shared);
  draw(shared);
  // Two conversions came from the pictures with id 5; the two draws of the shared picture add one
  // more.
  EXPECT_EQ(rasterizer.image_conversions(), 3u);
}

TEST_F(RasterizerTest, ImageViewsDrawFromTheirOwnerWithoutCopyingIt) {
  // An owner of another type (as a framebuffer snapshot is): the view is a window into it.
  struct Owner {
    // Four header bytes and 2 x 2 pixels of four bytes make 20. The header stays zero, so a view
    // that wrongly began at the start of the array would take a transparent pixel from it.
    std::array<std::uint8_t, 2 * 2 * 4 + 4> bytes{};
  };
  auto owner = std::make_shared<Owner>();
  std::ranges::fill(owner->bytes, 0);
  for (std::size_t i = 4; i < owner->bytes.size(); i += 4) {  // a 4-byte header, then red pixels
    owner->bytes[i] = 255;
    owner->bytes[i + 3] = 255;
  }
  const std::uint8_t* pixels = owner->bytes.data() + 4;
  scene::ImageData view(3, 2, 2, owner, std::span<const std::uint8_t>(pixels, 16));
  // A weak pointer can tell whether the owner still exists without keeping it alive.
  std::weak_ptr<Owner> watch = owner;
  owner.reset();  // the scene's copy of the picture keeps it alive
  scene::Scene scene;
  scene.draw_image(std::move(view), Rect{0, 0, 4, 4});
  Frame f = frame(4, 4);
  rasterizer.render(scene, f, 1.0, black);
  EXPECT_EQ(f.pixel_at(1, 1), (Pixel{255, 0, 0, 255}));
  // Clearing the scene drops its reference, but the cache from the first render may still hold the
  // owner. The render of the now empty scene is what makes the cache let go, so it has to come
  // before the check.
  scene.clear();
  rasterizer.render(scene, f, 1.0, black);  // no longer drawn: the cache lets it go
  EXPECT_TRUE(watch.expired());
}

TEST_F(RasterizerTest, OutlinesStayInsideTheirRectangle) {
  scene::Scene scene;
  // A stroke of width 2 along the left edge at x 10 must fill pixels 10 and 11. Centred on the
  // edge it would fill 9 and 10 instead, and both the check at 9 and the one at 11 would fail.
  scene.stroke_rounded_rect(Rect{10, 10, 30, 30}, 0.0, 2.0, Color::from_rgb(0xffffff));
  Frame f = frame(40, 40);
  rasterizer.render(scene, f, 1.0, black);
  EXPECT_EQ(f.pixel_at(10, 20), (Pixel{255, 255, 255, 255}));
  EXPECT_EQ(f.pixel_at(11, 20), (Pixel{255, 255, 255, 255}));
  EXPECT_EQ(f.pixel_at(9, 20), (Pixel{0, 0, 0, 255}));
  EXPECT_EQ(f.pixel_at(12, 20), (Pixel{0, 0, 0, 255}));
}

TEST_F(RasterizerTest, ImagesAreConvertedOncePerIdAndReleasedWhenNoLongerDrawn) {
  const auto red = solid_image(7, 4, 4, {255, 0, 0, 255});
  scene::Scene scene;
  scene.draw_image(red, Rect{0, 0, 8, 8});
  Frame f = frame(16, 16);
  rasterizer.render(scene, f, 1.0, black);
  rasterizer.render(scene, f, 1.0, black);
  EXPECT_EQ(rasterizer.image_conversions(), 1u);
  EXPECT_EQ(f.pixel_at(4, 4), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(f.pixel_at(9, 9), (Pixel{0, 0, 0, 255}));

  scene::Scene next;
  // Half-transparent blue over black gives 255 * 128 / 255 = 128; the check below allows a
  // difference of one for rounding in the blend.
  next.draw_image(solid_image(8, 4, 4, {0, 0, 255, 128}), Rect{0, 0, 8, 8});
  rasterizer.render(next, f, 1.0, black);
  EXPECT_EQ(rasterizer.image_conversions(), 2u);
  EXPECT_EQ(rasterizer.cached_images(), 1u);  // the red picture was not drawn: released
  const Pixel blended = f.pixel_at(4, 4);
  EXPECT_EQ(blended.r, 0);
  EXPECT_NEAR(blended.b, 128, 1);

  rasterizer.render(scene, f, 1.0, black);  // the red picture again: converted afresh
  EXPECT_EQ(rasterizer.image_conversions(), 3u);
}

TEST_F(RasterizerTest, ScaledPicturesAreResampledOncePerDeviceSize) {
  // At scale 1 this 40 x 20 picture is drawn into 20 x 10 device pixels, at scale 2 into exactly
  // 40 x 20, and at scale 3 into 60 x 30.
  const auto green = solid_image(12, 40, 20, {0, 255, 0, 255});
  scene::Scene half;
  half.draw_image(green, Rect{0, 0, 20, 10});
  Frame f = frame(64, 64);
  rasterizer.render(half, f, 1.0, black);  // first sight: drawn directly
  EXPECT_EQ(rasterizer.image_resamples(), 0u);
  EXPECT_EQ(f.pixel_at(10, 5), (Pixel{0, 255, 0, 255}));
  // Two more draws at the same size add one resample between them, so the smaller copy is kept and
  // used again.
  rasterizer.render(half, f, 1.0, black);
  rasterizer.render(half, f, 1.0, black);
  EXPECT_EQ(rasterizer.image_resamples(), 1u);
  EXPECT_EQ(f.pixel_at(10, 5), (Pixel{0, 255, 0, 255}));
  EXPECT_EQ(f.pixel_at(19, 9), (Pixel{0, 255, 0, 255}));
  EXPECT_EQ(f.pixel_at(21, 5), (Pixel{0, 0, 0, 255}));
  rasterizer.render(half, f, 2.0, black);  // exactly its own size now: no resampling
  EXPECT_EQ(rasterizer.image_resamples(), 1u);
  EXPECT_EQ(f.pixel_at(39, 19), (Pixel{0, 255, 0, 255}));
  // Unlike the very first draw, this single one resamples at once, because the picture is already
  // known.
  rasterizer.render(half, f, 3.0, black);  // a new device size: resampled again
  EXPECT_EQ(rasterizer.image_resamples(), 2u);
  EXPECT_EQ(f.pixel_at(59, 29), (Pixel{0, 255, 0, 255}));
  EXPECT_EQ(f.pixel_at(61, 29), (Pixel{0, 0, 0, 255}));
  // Resampling works from the converted picture in the cache, so new sizes do not cause new
  // conversions.
  EXPECT_EQ(rasterizer.image_conversions(), 1u);
}

TEST_F(RasterizerTest, MalformedImagesAreSkipped) {
  // The buffer holds 4 x 4 x 4 = 64 bytes, while a height of 5 would need 80; drawing it would
  // read past the end. The other two pictures have no pixels at all and a width of zero.
  auto short_pixels = solid_image(9, 4, 4, {255, 255, 255, 255});
  short_pixels.height = 5;  // claims more rows than it carries
  scene::Scene scene;
  scene.draw_image(short_pixels, Rect{0, 0, 8, 8});
  scene.draw_image(scene::ImageData{10, 4, 4, nullptr}, Rect{0, 0, 8, 8});
  scene.draw_image(scene::ImageData{11, 0, 4, std::make_shared<std::vector<std::uint8_t>>()},
                   Rect{0, 0, 8, 8});
  Frame f = frame(8, 8);
  rasterizer.render(scene, f, 1.0, black);
  EXPECT_EQ(f.pixel_at(2, 2), (Pixel{0, 0, 0, 255}));
  // The pictures are turned away before conversion, so the count stays at zero.
  EXPECT_EQ(rasterizer.image_conversions(), 0u);
}

TEST_F(RasterizerTest, TextDrawsInItsColourWithinItsMeasuredBox) {
  scene::Scene scene;
  // Adds the text to the scene and returns its measured size; the position is the top left corner
  // of that box, not the baseline.
  const scene::Size box = text.draw_text_weighted(scene, "MMMM", {10, 10}, 24, FontWeight::Bold, Color::from_rgb(0xffffff));
  Frame f = frame(200, 60);
  rasterizer.render(scene, f, 1.0, black);
  int lit_inside = 0;
  int lit_outside = 0;
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 200; ++x) {
      // The extra pixel on the right and bottom allows for a box that ends partway through a
      // pixel. The threshold of 128 leaves out faint antialiased edges.
      const bool inside = x >= 10 && x < 10 + box.width + 1 && y >= 10 && y < 10 + box.height + 1;
      if (f.pixel_at(x, y).r > 128) {
        (inside ? lit_inside : lit_outside)++;
      }
    }
  }
  EXPECT_GT(lit_inside, 100);
  EXPECT_EQ(lit_outside, 0);
}

TEST_F(RasterizerTest, FramesRejectImpossibleSizesAndWritePngs) {
  EXPECT_FALSE(Frame::create(0, 10));
  EXPECT_FALSE(Frame::create(10, -1));
  // Cairo image surfaces end at 32767 pixels a side, well below this width.
  EXPECT_FALSE(Frame::create(100000, 10));
  test_support::TempDir dir;
  Frame f = frame(4, 4);
  EXPECT_TRUE(f.write_png((dir.path() / "frame.png").string()));
  // The directory "missing" is never created, so the write must fail with an error and not make
  // the directory itself.
  const auto failed = f.write_png((dir.path() / "missing" / "frame.png").string());
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().find("cannot write"), std::string::npos);
}

TEST_F(RasterizerTest, AFrameOverOutsideMemoryDrawsWhatAnOwnedFrameDrawsAndRefusesAnotherRowLayout) {
  constexpr int w = 16;
  constexpr int h = 8;
  // The rows, then a guard word that drawing must leave alone.
  std::vector<std::uint32_t> memory(w * h + 1, 0xdeadbeef);
  auto* bytes = reinterpret_cast<unsigned char*>(memory.data());
  // A row of 16 pixels takes 64 bytes; the 68 asked for here would add one pixel of padding, and a
  // frame over outside memory accepts no padding.
  auto refused = Frame::over(bytes, w, h, w * 4 + 4);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("68 bytes per row"), std::string::npos) << refused.error();
  EXPECT_FALSE(Frame::over(nullptr, w, h, w * 4));
  EXPECT_FALSE(Frame::over(bytes, 0, h, 0));

  scene::Scene scene;
  scene.fill_rect(Rect{2, 2, 6, 4}, Color::from_rgb(0x00ff00));
  scene.fill_circle({12, 4}, 3, Color::from_rgb(0xff0000));
  Frame owned = frame(w, h);
  rasterizer.render(scene, owned, 1.0, Color::from_rgb(0x102030));
  {
    // The frame lives in its own scope so that any drawing still held back has reached the memory
    // before it is read below.
    auto over = Frame::over(bytes, w, h, w * 4);
    ASSERT_TRUE(over) << over.error();
    rasterizer.render(scene, *over, 1.0, Color::from_rgb(0x102030));
  }
  // Read back as cairo's ARGB32 words after the frame has gone.
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const Pixel p = owned.pixel_at(x, y);
      // Packs the owned frame's pixel as alpha, red, green, blue from the top byte down: opaque
      // green gives 0xff00ff00. A pixel that was never painted would still hold the 0xdeadbeef
      // fill and fail the comparison.
      const std::uint32_t word = std::uint32_t{p.a} << 24 | std::uint32_t{p.r} << 16 | std::uint32_t{p.g} << 8 | p.b;
      ASSERT_EQ(memory[static_cast<std::size_t>(y * w + x)], word) << x << "," << y;
    }
  }
  // Index 3 * 16 + 4 = 52 is pixel (4, 3), inside the green rectangle. This fixed value guards
  // against both frames being wrong in the same way.
  EXPECT_EQ(memory[3 * w + 4], 0xff00ff00u);
  EXPECT_EQ(memory[w * h], 0xdeadbeefu);
}

}  // namespace
}  // namespace varn_ui::raster
