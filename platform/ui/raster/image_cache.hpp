#pragma once
// Pictures converted for cairo (straight RGBA to premultiplied ARGB), kept while frames keep
// drawing them. An entry is found by the picture's id and its pixel address together, and holds
// the picture's owner while cached, so that address cannot be reused behind its back: a reused
// id with new pixels is converted afresh and can never show the stale picture.
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "platform/ui/raster/surface_ptr.hpp"
#include "platform/ui/scene/scene.hpp"

namespace varn_ui::raster {

class ImageCache {
 public:
  // The picture converted, or nullptr for a malformed one (too few pixels, empty, too large).
  _cairo_surface* converted(const scene::ImageData& image, std::uint64_t frame);
  // Whether the picture was converted in an earlier frame than `frame`.
  bool seen_before(const scene::ImageData& image, std::uint64_t frame) const;
  // The converted picture smoothly resampled to a device size, kept for the next frames;
  // nullptr when that is impossible. Call after converted().
  _cairo_surface* resampled(const scene::ImageData& image, int width, int height);
  // Drops every picture not drawn in `frame`.
  void release_unused(std::uint64_t frame);

  std::uint64_t conversions() const { return conversions_; }
  std::uint64_t resamples() const { return resamples_; }
  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::shared_ptr<const void> owner;
    const std::uint8_t* pixels = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    SurfacePtr surface;
    SurfacePtr scaled;
    std::uint64_t last_frame = 0;
    std::uint64_t converted_frame = 0;

    bool holds(const scene::ImageData& image) const {
      return pixels == image.rgba.data() && width == image.width && height == image.height;
    }
  };
  const Entry* find(const scene::ImageData& image) const;

  std::unordered_map<std::uint64_t, Entry> entries_;
  std::uint64_t conversions_ = 0;
  std::uint64_t resamples_ = 0;
};

// Straight RGBA bytes to cairo ARGB32 words (premultiplied).
void convert_rgba_to_premultiplied(const std::uint8_t* rgba, std::uint32_t width, std::uint32_t height,
                                   std::uint8_t* argb, int stride);

}  // namespace varn_ui::raster
