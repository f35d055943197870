#pragma once
// Turns a scene into pixels with cairo, one function per command. Images are converted once
// (straight RGBA to cairo's premultiplied ARGB) and kept while later frames still draw them.
#include <cstdint>
#include <expected>
#include <string>

#include "platform/ui/raster/image_cache.hpp"
#include "platform/ui/raster/surface_ptr.hpp"
#include "platform/ui/scene/scene.hpp"
#include "platform/ui/text_render/text_renderer.hpp"

namespace varn_ui::raster {

// An offscreen frame: cairo ARGB32 (premultiplied, native-endian 32-bit words).
class Frame {
 public:
  static std::expected<Frame, std::string> create(int pixel_width, int pixel_height);
  // A frame drawn into memory that someone else owns (a window's frame texture), laid out as
  // cairo lays out ARGB32; the memory must outlive the frame.
  static std::expected<Frame, std::string> over(unsigned char* pixels, int pixel_width, int pixel_height,
                                                int stride);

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
  std::uint64_t image_conversions() const { return images_.conversions(); }
  std::size_t cached_images() const { return images_.size(); }
  // How many times a picture was resampled to a new device size.
  std::uint64_t image_resamples() const { return images_.resamples(); }

 private:
  class Painter;

  const text_render::TextRenderer& text_;
  ImageCache images_;
  std::uint64_t frame_number_ = 0;
};

}  // namespace varn_ui::raster
