#pragma once
// Measures and places text with Pango. Sizes are logical pixels; metrics do not depend on the
// window scale (hinting of metrics is off), so layout is identical at every scale factor.
// UI thread only.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/ui/scene/scene.hpp"

// The C libraries' own struct names, so this header does not pull in cairo or Pango.
struct _cairo;
struct _PangoContext;
struct _PangoFontMap;
struct _PangoLayout;

namespace varn_ui::text_render {

using scene::Color;
using scene::FontFace;
using scene::FontWeight;
using scene::Point;
using scene::Size;
using scene::TextRun;


class TextRenderer {
 public:
  TextRenderer();
  ~TextRenderer();
  TextRenderer(const TextRenderer&) = delete;
  TextRenderer& operator=(const TextRenderer&) = delete;

  Size measure(std::string_view text, double size) const;
  Size measure_weighted(std::string_view text, double size, FontWeight weight) const;
  Size measure_wrapped(std::string_view text, double size, FontWeight weight, double wrap_width) const;
  Size measure_run(const TextRun& run) const;

  // Each places one run into the scene with its measured box and returns that box.
  Size draw_text(scene::Scene& scene, std::string_view text, Point origin, double size, Color color) const;
  Size draw_text_weighted(scene::Scene& scene, std::string_view text, Point origin, double size, FontWeight weight,
                          Color color) const;
  Size draw_text_wrapped(scene::Scene& scene, std::string_view text, Point origin, double size, FontWeight weight,
                         Color color, double wrap_width) const;
  Size draw_mono(scene::Scene& scene, std::string_view text, Point origin, double size, FontWeight weight,
                 Color color) const;
  Size draw_run(scene::Scene& scene, TextRun run) const;

  // Caret support for single-line text: the x offset of a byte index (a character boundary),
  // and the character boundary closest to an x offset.
  double x_of_index(std::string_view text, double size, std::size_t byte_index) const;
  std::size_t index_at_x(std::string_view text, double size, double x) const;

  // Draws a run onto a cairo context whose transform maps logical pixels to device pixels.
  void render(_cairo* cairo, const TextRun& run) const;

  const std::string& ui_family() const { return ui_family_; }

 private:
  struct LayoutDeleter {
    void operator()(_PangoLayout* layout) const;
  };
  using Layout = std::unique_ptr<_PangoLayout, LayoutDeleter>;

  Layout layout_for(_PangoContext* context, const TextRun& run) const;

  struct GObjectDeleter {
    void operator()(void* object) const;
  };
  std::unique_ptr<_PangoFontMap, GObjectDeleter> font_map_;
  std::unique_ptr<_PangoContext, GObjectDeleter> measure_context_;
  std::unique_ptr<_PangoContext, GObjectDeleter> render_context_;
  std::string ui_family_;
  std::string mono_family_;
  mutable std::unordered_map<std::string, Size> measure_cache_;
};

}  // namespace varn_ui::text_render
