#pragma once
// Turns a scene into pixels with cairo. Images are converted once per id (straight RGBA to
// cairo's premultiplied ARGB) and kept while later frames still draw them.
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/scene/scene.hpp"
#include "platform/ui/text_render/text_renderer.hpp"

struct _cairo;
struct _cairo_surface;

namespace varn_ui::raster {

struct SurfaceDeleter {
  void operator()(_cairo_surface* surface) const;
};
using SurfacePtr = std::unique_ptr<_cairo_surface, SurfaceDeleter>;

// An offscreen frame: cairo ARGB32 (premultiplied, native-endian 32-bit words).
class Frame {
 public:
  static std::expected<Frame, std::string> create(int pixel_width, int pixel_height);

  int width() const;
  int height() const;
  _cairo_surface* surface() const { return surface_.get(); }
  // Straight 8-bit channels of one device pixel, for tests and checks.
  struct Pixel {
    std::uint8_t r, g, b, a;
    friend bool operator==(const Pixel&, const Pixel&) = default;
  };
  Pixel pixel_at(int x, int y) const;
  std::expected<void, std::string> write_png(const std::string& path) const;

 private:
  explicit Frame(SurfacePtr surface) : surface_(std::move(surface)) {}
  SurfacePtr surface_;
};

class Rasterizer {
 public:
  explicit Rasterizer(const text_render::TextRenderer& text) : text_(text) {}

  // Clears the target to `ground` and draws the scene scaled by `scale` (logical pixels to
  // device pixels).
  void render(const scene::Scene& scene, _cairo_surface* target, double scale,
              scene::Color ground = {0, 0, 0, 1});
  void render(const scene::Scene& scene, Frame& frame, double scale, scene::Color ground = {0, 0, 0, 1}) {
    render(scene, frame.surface(), scale, ground);
  }

  // How many image conversions happened so far (a cached image is converted once).
  std::uint64_t image_conversions() const { return image_conversions_; }
  std::size_t cached_images() const { return images_.size(); }
  // How many times a picture was resampled to a new device size.
  std::uint64_t image_resamples() const { return image_resamples_; }

 private:
  _cairo_surface* image_surface(const scene::ImageData& image);
  void draw(_cairo* cairo, const scene::Command& command, int& clip_depth, int& transform_depth);

  const text_render::TextRenderer& text_;
  struct CachedImage {
    SurfacePtr surface;
    // The picture smoothly resampled to the device size it was last drawn at, so an unchanged
    // picture at an unchanged size costs one plain copy per frame.
    SurfacePtr scaled;
    int scaled_width = 0;
    int scaled_height = 0;
    std::uint64_t last_frame = 0;
    std::uint64_t converted_frame = 0;
  };
  _cairo_surface* scaled_surface(std::uint64_t id, int width, int height);
  std::unordered_map<std::uint64_t, CachedImage> images_;
  std::uint64_t frame_number_ = 0;
  std::uint64_t image_conversions_ = 0;
  std::uint64_t image_resamples_ = 0;
};

// Straight RGBA bytes to cairo ARGB32 words (premultiplied), exposed for tests.
void convert_rgba_to_premultiplied(const std::uint8_t* rgba, std::uint32_t width, std::uint32_t height,
                                   std::uint8_t* argb, int stride);

}  // namespace varn_ui::raster
