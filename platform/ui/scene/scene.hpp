#pragma once
// The display list one paint produces: plain structs in drawing order. Tests read it directly
// ("this text at this position and size"); the rasterizer turns it into pixels.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/ui/scene/geometry.hpp"
#include "platform/ui/tokens/color.hpp"

namespace varn_ui::scene {

using tokens::Color;

struct FillRoundRect {
  Rect rect;
  double radius = 0.0;
  Color color;
};

struct StrokeRoundRect {
  Rect rect;
  double radius = 0.0;
  double width = 1.0;
  Color color;
};

struct FillCircle {
  Point center;
  double radius = 0.0;
  Color color;
};

struct StrokeCircle {
  Point center;
  double radius = 0.0;
  double width = 1.0;
  Color color;
};

// A polygon or polyline through `points`; filled paths are always closed.
struct FillPath {
  std::vector<Point> points;
  Color color;
};

struct StrokePath {
  std::vector<Point> points;
  bool closed = false;
  double width = 1.0;
  Color color;
};

enum class FontFace : std::uint8_t { Ui, Mono };

enum class FontWeight : std::uint8_t { Regular, Semibold, Bold };

struct TextRun {
  std::string text;
  Point origin;  // top-left of the text's layout box
  double size = 14.0;
  FontWeight weight = FontWeight::Regular;
  FontFace face = FontFace::Ui;
  bool italic = false;
  Color color;
  double wrap_width = 0.0;  // 0: one line, no wrapping
  Size measured;            // the layout box, from the text renderer that placed the run
};

struct PushClip {
  Rect rect;
  double radius = 0.0;
};
struct PopClip {};

// Maps (x, y) to (x * scale_x + dx, y * scale_y + dy) for everything until the matching pop.
struct PushTransform {
  double dx = 0.0;
  double dy = 0.0;
  double scale_x = 1.0;
  double scale_y = 1.0;
};
struct PopTransform {};

// Straight RGBA, 8 bits per channel, rows top to bottom, stride width * 4. The pixels are a
// view into whatever `owner` keeps alive (a framebuffer snapshot, a decoded picture, a vector),
// so a picture reaches the rasterizer without a copy. A new picture must come with a new id;
// the rasterizer also tells pictures apart by their pixel address.
struct ImageData {
  std::uint64_t id = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::shared_ptr<const void> owner;
  std::span<const std::uint8_t> rgba;

  ImageData() = default;
  ImageData(std::uint64_t id, std::uint32_t width, std::uint32_t height, std::shared_ptr<const void> owner,
            std::span<const std::uint8_t> rgba)
      : id(id), width(width), height(height), owner(std::move(owner)), rgba(rgba) {}
  // Pixels held in a shared vector (tests, demo pictures).
  ImageData(std::uint64_t id, std::uint32_t width, std::uint32_t height,
            std::shared_ptr<const std::vector<std::uint8_t>> pixels)
      : id(id), width(width), height(height) {
    if (pixels) {
      rgba = std::span<const std::uint8_t>(*pixels);
      owner = std::move(pixels);
    }
  }

  // Whether the view covers width * height pixels; a shorter or empty view is never drawn.
  bool is_complete() const {
    return width > 0 && height > 0 && rgba.size() >= std::size_t{width} * height * 4;
  }
};

enum class ImageFilter : std::uint8_t { Smooth, Nearest };

struct DrawImage {
  ImageData image;
  Rect dest;
  ImageFilter filter = ImageFilter::Smooth;
};

using Command = std::variant<FillRoundRect, StrokeRoundRect, FillCircle, StrokeCircle, FillPath, StrokePath,
                             TextRun, PushClip, PopClip, PushTransform, PopTransform, DrawImage>;

class Scene {
 public:
  void fill_rounded_rect(Rect rect, double radius, Color color);
  void fill_rect(Rect rect, Color color) { fill_rounded_rect(rect, 0.0, color); }
  void stroke_rounded_rect(Rect rect, double radius, double width, Color color);
  void fill_circle(Point center, double radius, Color color);
  void stroke_circle(Point center, double radius, double width, Color color);
  void fill_path(std::vector<Point> points, Color color);
  void stroke_path(std::vector<Point> points, bool closed, double width, Color color);
  void add_text(TextRun run);
  void push_clip(Rect rect, double radius = 0.0);
  void pop_clip();
  void push_transform(PushTransform transform);
  void pop_transform();
  void draw_image(ImageData image, Rect dest, ImageFilter filter = ImageFilter::Smooth);

  const std::vector<Command>& commands() const { return commands_; }
  void clear() { commands_.clear(); }

  // Every text run in drawing order, for tests and the accessibility dump.
  std::vector<const TextRun*> text_runs() const;
  const TextRun* find_text(std::string_view text) const;

 private:
  std::vector<Command> commands_;
};

}  // namespace varn_ui::scene
