/*
 * Draws a scene's commands in order onto a cairo surface, so later ones cover earlier ones. A
 * frame wraps such a surface, either with its own pixels or over borrowed memory. Each render
 * advances the frame number, clears the target, lets a painter handle the commands, and then
 * releases pictures this render did not use. The painter shares one cairo context with its state
 * stack, so clips and transforms affect the commands that follow until they are popped.
 */
#include "platform/ui/raster/rasterizer.hpp"

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <utility>

#include "platform/ui/raster/state_stack.hpp"

namespace varn_ui::raster {
namespace {

void set_color(cairo_t* cairo, const scene::Color& c) { cairo_set_source_rgba(cairo, c.r, c.g, c.b, c.a); }

// With no current point cairo_line_to acts as a move, so the first point starts the path and an
// empty list draws nothing.
void polyline_path(cairo_t* cairo, const std::vector<scene::Point>& points, bool closed) {
  cairo_new_path(cairo);
  for (const scene::Point& p : points) {
    cairo_line_to(cairo, p.x, p.y);
  }
  if (closed) {
    cairo_close_path(cairo);
  }
}

// Clearing the path first matters: cairo_arc would otherwise draw a line from the current point to
// the start of the circle.
void circle_path(cairo_t* cairo, scene::Point center, double radius) {
  cairo_new_path(cairo);
  cairo_arc(cairo, center.x, center.y, radius, 0.0, 2.0 * std::numbers::pi);
}

}  // namespace

// The coordinates are not checked, so the caller must keep them inside the frame. Premultiplied
// storage rounds, so dark or translucent colours may come back slightly changed: channel 200 at
// alpha 128 is stored as 100 and read as (25500 + 64) / 128 = 199.
Frame::Pixel Frame::pixel_at(int x, int y) const {
  cairo_surface_flush(surface_.get());
  const unsigned char* data = cairo_image_surface_get_data(surface_.get());
  const int stride = cairo_image_surface_get_stride(surface_.get());
  std::uint32_t word = 0;
  // Copies the word instead of casting the byte pointer, which avoids alignment and aliasing
  // trouble.
  std::memcpy(&word, data + static_cast<std::ptrdiff_t>(y) * stride + x * 4, sizeof word);
  const auto a = static_cast<std::uint8_t>(word >> 24);
  auto unpremultiply = [a](std::uint32_t c) {
    return static_cast<std::uint8_t>(a == 0 ? 0 : (c * 255 + a / 2) / a);
  };
  return Pixel{unpremultiply((word >> 16) & 0xff), unpremultiply((word >> 8) & 0xff),
               unpremultiply(word & 0xff), a};
}

namespace {

std::expected<void, std::string> check_frame_size(int pixel_width, int pixel_height) {
  if (pixel_width <= 0 || pixel_height <= 0 || pixel_width > 16384 || pixel_height > 16384) {
    return std::unexpected("frame size " + std::to_string(pixel_width) + "x" + std::to_string(pixel_height) +
                           " is out of range");
  }
  return {};
}

// Cairo reports failure through a surface in an error state, not a null pointer, so the status has
// to be asked. Ownership is taken first so that a failed surface is destroyed too.
std::expected<SurfacePtr, std::string> checked_surface(cairo_surface_t* created) {
  SurfacePtr surface(created);
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    return std::unexpected(std::string("cannot create frame: ") +
                           cairo_status_to_string(cairo_surface_status(surface.get())));
  }
  return surface;
}

}  // namespace

std::expected<Frame, std::string> Frame::create(int pixel_width, int pixel_height) {
  if (auto size = check_frame_size(pixel_width, pixel_height); !size) {
    return std::unexpected(size.error());
  }
  auto surface = checked_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixel_width, pixel_height));
  if (!surface) {
    return std::unexpected(surface.error());
  }
  return Frame(std::move(*surface));
}

std::expected<Frame, std::string> Frame::over(unsigned char* pixels, int pixel_width, int pixel_height,
                                              int stride) {
  if (auto size = check_frame_size(pixel_width, pixel_height); !size) {
    return std::unexpected(size.error());
  }
  // cairo reads rows at its own stride for the width; memory laid out otherwise would be drawn
  // skewed, so it is refused.
  if (pixels == nullptr || stride != cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, pixel_width)) {
    return std::unexpected("frame memory of " + std::to_string(stride) + " bytes per row does not fit a " +
                           std::to_string(pixel_width) + "-pixel frame");
  }
  auto surface = checked_surface(
      cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, pixel_width, pixel_height, stride));
  if (!surface) {
    return std::unexpected(surface.error());
  }
  return Frame(std::move(*surface));
}

int Frame::width() const { return cairo_image_surface_get_width(surface_.get()); }
int Frame::height() const { return cairo_image_surface_get_height(surface_.get()); }

std::expected<void, std::string> Frame::write_png(const std::string& path) const {
  const cairo_status_t status = cairo_surface_write_to_png(surface_.get(), path.c_str());
  if (status != CAIRO_STATUS_SUCCESS) {
    return std::unexpected("cannot write " + path + ": " + cairo_status_to_string(status));
  }
  return {};
}

// One render: the cairo context, its clip and transform stack, and one overload per command.
class Rasterizer::Painter {
 public:
  Painter(cairo_t* cairo, const text_render::TextRenderer& text, ImageCache& images, std::uint64_t frame)
      : cairo_(cairo), text_(text), images_(images), frame_(frame), state_(cairo) {}

  void operator()(const scene::FillRoundRect& c) {
    rounded_rect_path(cairo_, c.rect, c.radius);
    fill(c.color);
  }
  void operator()(const scene::StrokeRoundRect& c) {
    // Centre the line on a rectangle inset by half its width, so a 1-pixel outline stays
    // inside the shape it outlines.
    const double h = c.width / 2.0;
    // For a width of 2 and radius 8 on a rectangle from 0 to 100, the line runs along 1 to 99 with
    // radius 7 and covers 0 to 2 at the left edge. A radius smaller than half the width becomes 0.
    rounded_rect_path(cairo_, c.rect.inset(h, h), std::max(c.radius - h, 0.0));
    stroke(c.color, c.width);
  }
  void operator()(const scene::FillCircle& c) {
    circle_path(cairo_, c.center, c.radius);
    fill(c.color);
  }
  void operator()(const scene::StrokeCircle& c) {
    circle_path(cairo_, c.center, c.radius);
    stroke(c.color, c.width);
  }
  void operator()(const scene::FillPath& c) {
    polyline_path(cairo_, c.points, true);
    fill(c.color);
  }
  void operator()(const scene::StrokePath& c) {
    polyline_path(cairo_, c.points, c.closed);
    stroke(c.color, c.width);
  }
  void operator()(const scene::TextRun& c) { text_.render(cairo_, c); }
  void operator()(const scene::PushClip& c) { state_.push_clip(c); }
  // Pops name their kind, so a clip can be removed while a newer transform stays in force.
  void operator()(const scene::PopClip&) { state_.pop(StateKind::Clip); }
  void operator()(const scene::PushTransform& c) { state_.push_transform(c); }
  void operator()(const scene::PopTransform&) { state_.pop(StateKind::Transform); }
  void operator()(const scene::DrawImage& c);

 private:
  // cairo_fill and cairo_stroke empty the path when done. rounded_rect_path depends on this, since
  // it adds to the current path without clearing it.
  void fill(const scene::Color& color) {
    set_color(cairo_, color);
    cairo_fill(cairo_);
  }
  void stroke(const scene::Color& color, double width) {
    set_color(cairo_, color);
    cairo_set_line_width(cairo_, width);
    cairo_stroke(cairo_);
  }

  cairo_t* cairo_;
  const text_render::TextRenderer& text_;
  ImageCache& images_;
  std::uint64_t frame_;
  StateStack state_;
};

// converted must run before seen_before and resampled, which look up the entry it makes. It also
// runs for an empty destination, so such a picture stays cached.
void Rasterizer::Painter::operator()(const scene::DrawImage& c) {
  cairo_surface_t* source = images_.converted(c.image, frame_);
  if (source == nullptr || c.dest.is_empty()) {
    return;
  }
  double device_width = c.dest.width();
  double device_height = c.dest.height();
  // Applies the render scale and the pushed transforms, giving the size in real pixels: a
  // destination 50 wide at scale 2 is 100. A mirroring scale makes the distance negative, hence
  // the absolute values.
  cairo_user_to_device_distance(cairo_, &device_width, &device_height);
  const int target_width = static_cast<int>(std::lround(std::abs(device_width)));
  const int target_height = static_cast<int>(std::lround(std::abs(device_height)));
  double source_width = c.image.width;
  double source_height = c.image.height;
  cairo_filter_t filter = c.filter == scene::ImageFilter::Nearest ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD;
  // A picture seen for the first time (a live remote frame, often) is drawn with a cheap
  // bilinear filter; one that stays is resampled once with the good filter.
  const bool seen_before = images_.seen_before(c.image, frame_);
  if (c.filter == scene::ImageFilter::Smooth && !seen_before) {
    filter = CAIRO_FILTER_BILINEAR;
  }
  // Compares int with unsigned by value, without converting a sign away.
  const bool resized = std::cmp_not_equal(target_width, c.image.width) ||
                       std::cmp_not_equal(target_height, c.image.height);
  if (c.filter == scene::ImageFilter::Smooth && seen_before && resized) {
    // When no copy can be made, for example for a target that rounds to 0 pixels, the converted
    // picture is drawn directly with the good filter.
    if (cairo_surface_t* scaled = images_.resampled(c.image, target_width, target_height)) {
      source = scaled;
      // The scale below must be computed from the surface really drawn. A destination 50 wide with
      // a copy 100 wide scales by 0.5, which the render scale of 2 brings back to one pixel per
      // pixel.
      source_width = target_width;
      source_height = target_height;
      filter = CAIRO_FILTER_BILINEAR;  // now about one source pixel per device pixel
    }
  }
  cairo_save(cairo_);
  // cairo_paint covers the whole clip, and the padding below extends the picture without end, so
  // the destination has to be clipped.
  cairo_rectangle(cairo_, c.dest.x0, c.dest.y0, c.dest.width(), c.dest.height());
  cairo_clip(cairo_);
  // Move first, then scale, so that the corner's offset is not scaled along with the picture.
  cairo_translate(cairo_, c.dest.x0, c.dest.y0);
  cairo_scale(cairo_, c.dest.width() / source_width, c.dest.height() / source_height);
  cairo_set_source_surface(cairo_, source, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cairo_), filter);
  // Keeps the filter from mixing transparency into the picture's edges.
  cairo_pattern_set_extend(cairo_get_source(cairo_), CAIRO_EXTEND_PAD);
  cairo_paint(cairo_);
  cairo_restore(cairo_);
}

void Rasterizer::render(const scene::Scene& scene, _cairo_surface* target, double scale, scene::Color ground) {
  // A render counts as a frame whatever its target. Drawing another scene with the same rasterizer
  // therefore drops the pictures which that scene does not use.
  ++frame_number_;
  cairo_t* cairo = cairo_create(target);
  // Replaces the old pixels, alpha included, so a translucent ground does not blend with the
  // previous frame. The commands need the normal operator again.
  cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
  set_color(cairo, ground);
  cairo_paint(cairo);
  cairo_set_operator(cairo, CAIRO_OPERATOR_OVER);
  cairo_scale(cairo, scale, scale);
  {
    Painter painter(cairo, text_, images_, frame_number_);
    for (const scene::Command& command : scene.commands()) {
      std::visit(painter, command);
    }
  }  // the painter's state stack is unwound before the context goes
  cairo_destroy(cairo);
  // Completes pending drawing, so that code reading the pixel memory directly sees this frame.
  cairo_surface_flush(target);
  // Pictures no longer drawn are released; the ones of this frame stay for the next.
  images_.release_unused(frame_number_);
}

}  // namespace varn_ui::raster
