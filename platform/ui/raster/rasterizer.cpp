#include "platform/ui/raster/rasterizer.hpp"

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <type_traits>

namespace varn_ui::raster {
namespace {

void set_color(cairo_t* cairo, const scene::Color& c) {
  cairo_set_source_rgba(cairo, c.r, c.g, c.b, c.a);
}

void rounded_rect_path(cairo_t* cairo, const scene::Rect& rect, double radius) {
  const double r = scene::clamp_radius(rect, radius);
  if (r <= 0.0) {
    cairo_rectangle(cairo, rect.x0, rect.y0, rect.width(), rect.height());
    return;
  }
  constexpr double quarter = std::numbers::pi / 2.0;
  cairo_new_sub_path(cairo);
  cairo_arc(cairo, rect.x1 - r, rect.y0 + r, r, -quarter, 0.0);
  cairo_arc(cairo, rect.x1 - r, rect.y1 - r, r, 0.0, quarter);
  cairo_arc(cairo, rect.x0 + r, rect.y1 - r, r, quarter, 2.0 * quarter);
  cairo_arc(cairo, rect.x0 + r, rect.y0 + r, r, 2.0 * quarter, 3.0 * quarter);
  cairo_close_path(cairo);
}

void polyline_path(cairo_t* cairo, const std::vector<scene::Point>& points, bool closed) {
  cairo_new_path(cairo);
  for (const scene::Point& p : points) {
    cairo_line_to(cairo, p.x, p.y);
  }
  if (closed) {
    cairo_close_path(cairo);
  }
}

std::uint8_t premultiply(std::uint8_t channel, std::uint8_t alpha) {
  return static_cast<std::uint8_t>((channel * alpha + 127) / 255);
}

}  // namespace

void SurfaceDeleter::operator()(_cairo_surface* surface) const {
  cairo_surface_destroy(surface);
}

std::expected<Frame, std::string> Frame::create(int pixel_width, int pixel_height) {
  if (pixel_width <= 0 || pixel_height <= 0 || pixel_width > 16384 || pixel_height > 16384) {
    return std::unexpected("frame size " + std::to_string(pixel_width) + "x" + std::to_string(pixel_height) +
                           " is out of range");
  }
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixel_width, pixel_height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    return std::unexpected(std::string("cannot create frame: ") +
                           cairo_status_to_string(cairo_surface_status(surface.get())));
  }
  return Frame(std::move(surface));
}

int Frame::width() const {
  return cairo_image_surface_get_width(surface_.get());
}
int Frame::height() const {
  return cairo_image_surface_get_height(surface_.get());
}

Frame::Pixel Frame::pixel_at(int x, int y) const {
  cairo_surface_flush(surface_.get());
  const unsigned char* data = cairo_image_surface_get_data(surface_.get());
  const int stride = cairo_image_surface_get_stride(surface_.get());
  std::uint32_t word = 0;
  std::memcpy(&word, data + static_cast<std::ptrdiff_t>(y) * stride + x * 4, sizeof word);
  const auto a = static_cast<std::uint8_t>(word >> 24);
  auto unpremultiply = [a](std::uint32_t c) {
    return static_cast<std::uint8_t>(a == 0 ? 0 : (c * 255 + a / 2) / a);
  };
  return Pixel{unpremultiply((word >> 16) & 0xff), unpremultiply((word >> 8) & 0xff),
               unpremultiply(word & 0xff), a};
}

std::expected<void, std::string> Frame::write_png(const std::string& path) const {
  const cairo_status_t status = cairo_surface_write_to_png(surface_.get(), path.c_str());
  if (status != CAIRO_STATUS_SUCCESS) {
    return std::unexpected("cannot write " + path + ": " + cairo_status_to_string(status));
  }
  return {};
}

void convert_rgba_to_premultiplied(const std::uint8_t* rgba, std::uint32_t width, std::uint32_t height,
                                   std::uint8_t* argb, int stride) {
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* in = rgba + static_cast<std::size_t>(y) * width * 4;
    auto* out = reinterpret_cast<std::uint32_t*>(argb + static_cast<std::ptrdiff_t>(y) * stride);
    for (std::uint32_t x = 0; x < width; ++x, in += 4) {
      const std::uint8_t a = in[3];
      out[x] = (std::uint32_t{a} << 24) | (std::uint32_t{premultiply(in[0], a)} << 16) |
               (std::uint32_t{premultiply(in[1], a)} << 8) | premultiply(in[2], a);
    }
  }
}

_cairo_surface* Rasterizer::image_surface(const scene::ImageData& image) {
  if (auto found = images_.find(image.id); found != images_.end()) {
    found->second.last_frame = frame_number_;
    return found->second.surface.get();
  }
  const std::size_t needed = static_cast<std::size_t>(image.width) * image.height * 4;
  if (!image.rgba || image.width == 0 || image.height == 0 || image.rgba->size() < needed ||
      image.width > 16384 || image.height > 16384) {
    return nullptr;  // a malformed picture is skipped rather than read past its end
  }
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(image.width),
                                                static_cast<int>(image.height)));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    return nullptr;
  }
  cairo_surface_flush(surface.get());
  convert_rgba_to_premultiplied(image.rgba->data(), image.width, image.height,
                                cairo_image_surface_get_data(surface.get()),
                                cairo_image_surface_get_stride(surface.get()));
  cairo_surface_mark_dirty(surface.get());
  ++image_conversions_;
  auto* raw = surface.get();
  images_.insert_or_assign(image.id,
                           CachedImage{std::move(surface), nullptr, 0, 0, frame_number_, frame_number_});
  return raw;
}

_cairo_surface* Rasterizer::scaled_surface(std::uint64_t id, int width, int height) {
  CachedImage& cached = images_.at(id);
  if (cached.scaled && cached.scaled_width == width && cached.scaled_height == height) {
    return cached.scaled.get();
  }
  if (width > 16384 || height > 16384) {
    return nullptr;
  }
  SurfacePtr scaled(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  if (cairo_surface_status(scaled.get()) != CAIRO_STATUS_SUCCESS) {
    return nullptr;
  }
  cairo_t* resampler = cairo_create(scaled.get());
  cairo_scale(resampler, static_cast<double>(width) / cairo_image_surface_get_width(cached.surface.get()),
              static_cast<double>(height) / cairo_image_surface_get_height(cached.surface.get()));
  cairo_set_source_surface(resampler, cached.surface.get(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(resampler), CAIRO_FILTER_GOOD);
  cairo_pattern_set_extend(cairo_get_source(resampler), CAIRO_EXTEND_PAD);
  cairo_set_operator(resampler, CAIRO_OPERATOR_SOURCE);
  cairo_paint(resampler);
  cairo_destroy(resampler);
  cached.scaled = std::move(scaled);
  cached.scaled_width = width;
  cached.scaled_height = height;
  ++image_resamples_;
  return cached.scaled.get();
}

void Rasterizer::draw(_cairo* cairo, const scene::Command& command, int& clip_depth, int& transform_depth) {
  std::visit(
      [&](const auto& c) {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, scene::FillRoundRect>) {
          rounded_rect_path(cairo, c.rect, c.radius);
          set_color(cairo, c.color);
          cairo_fill(cairo);
        } else if constexpr (std::is_same_v<T, scene::StrokeRoundRect>) {
          // Centre the line on a rectangle inset by half its width, so a 1-pixel outline
          // stays inside the shape it outlines.
          const double h = c.width / 2.0;
          const scene::Rect inner = c.rect.inset(h, h);
          rounded_rect_path(cairo, inner, std::max(c.radius - h, 0.0));
          set_color(cairo, c.color);
          cairo_set_line_width(cairo, c.width);
          cairo_stroke(cairo);
        } else if constexpr (std::is_same_v<T, scene::FillCircle>) {
          cairo_new_path(cairo);
          cairo_arc(cairo, c.center.x, c.center.y, c.radius, 0.0, 2.0 * std::numbers::pi);
          set_color(cairo, c.color);
          cairo_fill(cairo);
        } else if constexpr (std::is_same_v<T, scene::StrokeCircle>) {
          cairo_new_path(cairo);
          cairo_arc(cairo, c.center.x, c.center.y, c.radius, 0.0, 2.0 * std::numbers::pi);
          set_color(cairo, c.color);
          cairo_set_line_width(cairo, c.width);
          cairo_stroke(cairo);
        } else if constexpr (std::is_same_v<T, scene::FillPath>) {
          polyline_path(cairo, c.points, true);
          set_color(cairo, c.color);
          cairo_fill(cairo);
        } else if constexpr (std::is_same_v<T, scene::StrokePath>) {
          polyline_path(cairo, c.points, c.closed);
          set_color(cairo, c.color);
          cairo_set_line_width(cairo, c.width);
          cairo_stroke(cairo);
        } else if constexpr (std::is_same_v<T, scene::TextRun>) {
          text_.render(cairo, c);
        } else if constexpr (std::is_same_v<T, scene::PushClip>) {
          cairo_save(cairo);
          rounded_rect_path(cairo, c.rect, c.radius);
          cairo_clip(cairo);
          ++clip_depth;
        } else if constexpr (std::is_same_v<T, scene::PopClip>) {
          if (clip_depth > 0) {  // an unbalanced pop must not undo the frame's own state
            cairo_restore(cairo);
            --clip_depth;
          }
        } else if constexpr (std::is_same_v<T, scene::PushTransform>) {
          cairo_save(cairo);
          cairo_translate(cairo, c.dx, c.dy);
          cairo_scale(cairo, c.scale_x, c.scale_y);
          ++transform_depth;
        } else if constexpr (std::is_same_v<T, scene::PopTransform>) {
          if (transform_depth > 0) {
            cairo_restore(cairo);
            --transform_depth;
          }
        } else if constexpr (std::is_same_v<T, scene::DrawImage>) {
          _cairo_surface* source = image_surface(c.image);
          if (source == nullptr || c.dest.is_empty()) {
            return;
          }
          double device_width = c.dest.width();
          double device_height = c.dest.height();
          cairo_user_to_device_distance(cairo, &device_width, &device_height);
          const int target_width = static_cast<int>(std::lround(std::abs(device_width)));
          const int target_height = static_cast<int>(std::lround(std::abs(device_height)));
          std::uint32_t source_width = c.image.width;
          std::uint32_t source_height = c.image.height;
          cairo_filter_t filter =
              c.filter == scene::ImageFilter::Nearest ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD;
          // A picture seen for the first time (a live remote frame, often) is drawn with a
          // cheap bilinear filter; one that stays is resampled once with the good filter.
          const bool seen_before = images_.at(c.image.id).converted_frame != frame_number_;
          if (c.filter == scene::ImageFilter::Smooth && !seen_before) {
            filter = CAIRO_FILTER_BILINEAR;
          }
          const bool resample = c.filter == scene::ImageFilter::Smooth && seen_before && target_width > 0 &&
                                target_height > 0 &&
                                (static_cast<std::uint32_t>(target_width) != c.image.width ||
                                 static_cast<std::uint32_t>(target_height) != c.image.height);
          if (resample) {
            if (_cairo_surface* scaled = scaled_surface(c.image.id, target_width, target_height)) {
              source = scaled;
              source_width = static_cast<std::uint32_t>(target_width);
              source_height = static_cast<std::uint32_t>(target_height);
              filter = CAIRO_FILTER_BILINEAR;  // now about one source pixel per device pixel
            }
          }
          cairo_save(cairo);
          cairo_rectangle(cairo, c.dest.x0, c.dest.y0, c.dest.width(), c.dest.height());
          cairo_clip(cairo);
          cairo_translate(cairo, c.dest.x0, c.dest.y0);
          cairo_scale(cairo, c.dest.width() / source_width, c.dest.height() / source_height);
          cairo_set_source_surface(cairo, source, 0, 0);
          cairo_pattern_set_filter(cairo_get_source(cairo), filter);
          cairo_pattern_set_extend(cairo_get_source(cairo), CAIRO_EXTEND_PAD);
          cairo_paint(cairo);
          cairo_restore(cairo);
        }
      },
      command);
}

void Rasterizer::render(const scene::Scene& scene, _cairo_surface* target, double scale,
                        scene::Color ground) {
  ++frame_number_;
  cairo_t* cairo = cairo_create(target);
  cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
  set_color(cairo, ground);
  cairo_paint(cairo);
  cairo_set_operator(cairo, CAIRO_OPERATOR_OVER);
  cairo_scale(cairo, scale, scale);
  int clip_depth = 0;
  int transform_depth = 0;
  for (const scene::Command& command : scene.commands()) {
    draw(cairo, command, clip_depth, transform_depth);
  }
  cairo_destroy(cairo);
  cairo_surface_flush(target);
  // Pictures no longer drawn are released; the ones of this frame stay for the next.
  std::erase_if(images_, [this](const auto& entry) { return entry.second.last_frame != frame_number_; });
}

}  // namespace varn_ui::raster
