/*
 * Converts pictures to cairo surfaces and keeps them between frames, each with at most one
 * resampled copy. A caller asks for the converted picture first, which creates the entry or marks
 * it as used in this frame; the question whether it was seen before and the resampling both rely
 * on that entry. Releasing at the end of a frame drops the entries whose mark is older.
 */
#include "platform/ui/raster/image_cache.hpp"

#include <cairo.h>

namespace varn_ui::raster {
namespace {

// Bounds both pictures and resampled copies, which also keeps the casts to int in range.
constexpr std::uint32_t kLargestSide = 16384;

// Adding 127 rounds to the nearest value: channel 200 at alpha 128 gives (25600 + 127) / 255 =
// 100.
std::uint8_t premultiply(std::uint8_t channel, std::uint8_t alpha) {
  return static_cast<std::uint8_t>((channel * alpha + 127) / 255);
}

}  // namespace

void SurfaceDeleter::operator()(_cairo_surface* surface) const { cairo_surface_destroy(surface); }

void convert_rgba_to_premultiplied(const std::uint8_t* rgba, std::uint32_t width, std::uint32_t height,
                                   std::uint8_t* argb, int stride) {
  for (std::uint32_t y = 0; y < height; ++y) {
    // Source rows are packed without padding, while the target advances by cairo's stride. The
    // offset is widened before multiplying so that large pictures do not overflow 32 bits.
    const std::uint8_t* in = rgba + static_cast<std::size_t>(y) * width * 4;
    auto* out = reinterpret_cast<std::uint32_t*>(argb + static_cast<std::ptrdiff_t>(y) * stride);
    for (std::uint32_t x = 0; x < width; ++x, in += 4) {
      const std::uint8_t a = in[3];
      if (a == 255) {  // remote pictures are opaque: no multiplications
        out[x] = 0xff000000u | (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8) | in[2];
        continue;
      }
      out[x] = (std::uint32_t{a} << 24) | (std::uint32_t{premultiply(in[0], a)} << 16) |
               (std::uint32_t{premultiply(in[1], a)} << 8) | premultiply(in[2], a);
    }
  }
}

const ImageCache::Entry* ImageCache::find(const scene::ImageData& image) const {
  const auto found = entries_.find(image.id);
  return found != entries_.end() && found->second.holds(image) ? &found->second : nullptr;
}

cairo_surface_t* ImageCache::converted(const scene::ImageData& image, std::uint64_t frame) {
  if (auto found = entries_.find(image.id); found != entries_.end() && found->second.holds(image)) {
    // Without this mark release_unused would drop a picture that is still being drawn.
    found->second.last_frame = frame;
    return found->second.surface.get();
  }
  if (!image.is_complete() || image.width > kLargestSide || image.height > kLargestSide) {
    return nullptr;  // a malformed picture is skipped rather than read past its end
  }
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(image.width),
                                                static_cast<int>(image.height)));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    return nullptr;
  }
  // Cairo needs a flush before its pixels are written directly and mark_dirty afterwards, or it
  // may go on using what it had before.
  cairo_surface_flush(surface.get());
  convert_rgba_to_premultiplied(image.rgba.data(), image.width, image.height,
                                cairo_image_surface_get_data(surface.get()),
                                cairo_image_surface_get_stride(surface.get()));
  cairo_surface_mark_dirty(surface.get());
  ++conversions_;
  // Taken before the move empties the pointer. The cache owns the surface, so the result is valid
  // until the entry is replaced or released.
  cairo_surface_t* raw = surface.get();
  // Replaces an entry with the same id but other pixels, along with its resampled copy, which
  // would show the old picture.
  entries_.insert_or_assign(image.id, Entry{image.owner, image.rgba.data(), image.width, image.height,
                                            std::move(surface), nullptr, frame, frame});
  return raw;
}

bool ImageCache::seen_before(const scene::ImageData& image, std::uint64_t frame) const {
  const Entry* entry = find(image);
  // A picture converted in frame 7 answers false throughout frame 7 and true from frame 8 on,
  // however often it is drawn.
  return entry != nullptr && entry->converted_frame != frame;
}

cairo_surface_t* ImageCache::resampled(const scene::ImageData& image, int width, int height) {
  const auto found = entries_.find(image.id);
  if (found == entries_.end() || !found->second.holds(image) || width <= 0 || height <= 0 ||
      width > static_cast<int>(kLargestSide) || height > static_cast<int>(kLargestSide)) {
    return nullptr;
  }
  Entry& entry = found->second;
  // One size is kept per picture; asking for another replaces it.
  if (entry.scaled && cairo_image_surface_get_width(entry.scaled.get()) == width &&
      cairo_image_surface_get_height(entry.scaled.get()) == height) {
    return entry.scaled.get();
  }
  SurfacePtr scaled(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  if (cairo_surface_status(scaled.get()) != CAIRO_STATUS_SUCCESS) {
    return nullptr;
  }
  cairo_t* resampler = cairo_create(scaled.get());
  cairo_scale(resampler, static_cast<double>(width) / entry.width, static_cast<double>(height) / entry.height);
  cairo_set_source_surface(resampler, entry.surface.get(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(resampler), CAIRO_FILTER_GOOD);
  // Repeats the border pixels outward; otherwise the filter would blend transparency into the
  // edges.
  cairo_pattern_set_extend(cairo_get_source(resampler), CAIRO_EXTEND_PAD);
  cairo_set_operator(resampler, CAIRO_OPERATOR_SOURCE);
  cairo_paint(resampler);
  cairo_destroy(resampler);
  entry.scaled = std::move(scaled);
  ++resamples_;
  return entry.scaled.get();
}

void ImageCache::release_unused(std::uint64_t frame) {
  std::erase_if(entries_, [frame](const auto& entry) { return entry.second.last_frame != frame; });
}

}  // namespace varn_ui::raster
