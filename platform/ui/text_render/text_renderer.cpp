/*
 * Turns text runs into measured boxes and into glyphs on a cairo context. The measure and draw
 * variants fill a TextRun and go through measure_run, which answers from a cache or lays the run
 * out with Pango; the draw variants then hand the measured run to the scene, and no glyph is
 * painted until render is called. Measuring, caret lookup and painting share layout_for, so they
 * agree on font, size and wrapping. They use separate Pango contexts, because render adapts its
 * context to the cairo target while cached sizes must stay independent of it.
 */
#include "platform/ui/text_render/text_renderer.hpp"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <string>
#include <utility>

namespace varn_ui::text_render {
namespace {

constexpr std::size_t measure_cache_limit = 8192;

PangoWeight pango_weight(FontWeight weight) {
  switch (weight) {
    case FontWeight::Semibold:
      return PANGO_WEIGHT_SEMIBOLD;
    case FontWeight::Bold:
      return PANGO_WEIGHT_BOLD;
    case FontWeight::Regular:
      break;
  }
  return PANGO_WEIGHT_NORMAL;
}

// The name must match exactly, including case. The array that Pango fills belongs to the caller
// and is released here, but the families in it belong to the font map and must not be freed.
bool font_map_has_family(PangoFontMap* map, std::string_view wanted) {
  PangoFontFamily** families = nullptr;
  int count = 0;
  pango_font_map_list_families(map, &families, &count);
  bool found = false;
  for (int i = 0; i < count && !found; ++i) {
    found = wanted == pango_font_family_get_name(families[i]);
  }
  g_free(families);
  return found;
}

// Metrics must not change with the device scale, or a layout would shift between 1x and 2x.
void use_unhinted_metrics(PangoContext* context) {
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  // Pango otherwise rounds glyph positions to whole units, which would bring back the
  // scale-dependent widths that unhinted metrics avoid.
  pango_context_set_round_glyph_positions(context, FALSE);
}

// Holds whatever can change a run's extents; origin and colour are left out, so the same label
// drawn elsewhere or in another colour reuses its size. The text comes last so that a '|' inside
// it cannot be mistaken for a field separator. A size of 13 begins the key as "13.000000|", so
// sizes that differ only past the sixth decimal share an entry. A new TextRun field that affects
// layout must be added here too.
std::string cache_key(const TextRun& run) {
  std::string key = std::to_string(run.size) + '|' + std::to_string(static_cast<int>(run.weight)) + '|' +
                    std::to_string(static_cast<int>(run.face)) + '|' + std::to_string(run.wrap_width) + '|' +
                    (run.italic ? "i|" : "|");
  key += run.text;
  return key;
}

TextRun run_of(std::string_view text, Point origin, double size, FontWeight weight, FontFace face, Color color,
               double wrap_width) {
  TextRun run;
  run.text = std::string(text);
  run.origin = origin;
  run.size = size;
  run.weight = weight;
  run.face = face;
  run.color = color;
  run.wrap_width = wrap_width;
  return run;
}

}  // namespace

void TextRenderer::LayoutDeleter::operator()(_PangoLayout* layout) const {
  g_object_unref(layout);
}
void TextRenderer::GObjectDeleter::operator()(void* object) const {
  g_object_unref(object);
}

TextRenderer::TextRenderer()
    : font_map_(pango_cairo_font_map_new()),
      measure_context_(pango_font_map_create_context(font_map_.get())),
      render_context_(pango_font_map_create_context(font_map_.get())) {
  use_unhinted_metrics(measure_context_.get());
  use_unhinted_metrics(render_context_.get());
  // The family is chosen once per renderer, so cache keys need only the face and not the family
  // name.
  ui_family_ = font_map_has_family(font_map_.get(), "Inter") ? "Inter" : "DejaVu Sans";
  mono_family_ = "DejaVu Sans Mono";
}

TextRenderer::~TextRenderer() = default;

// The caller owns the returned layout. The font is described afresh for each run, and Pango copies
// both the description and the text, so neither has to outlive this call.
TextRenderer::Layout TextRenderer::layout_for(_PangoContext* context, const TextRun& run) const {
  Layout layout(pango_layout_new(context));
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, (run.face == FontFace::Mono ? mono_family_ : ui_family_).c_str());
  pango_font_description_set_weight(font, pango_weight(run.weight));
  if (run.italic) {
    pango_font_description_set_style(font, PANGO_STYLE_ITALIC);
  }
  // Pango counts in units of 1/1024, so size 13 becomes 13312. An absolute size bypasses the
  // point-to-pixel conversion by screen resolution, and the floor of 1.0 keeps zero and negative
  // sizes from reaching Pango.
  pango_font_description_set_absolute_size(font, std::max(run.size, 1.0) * PANGO_SCALE);
  pango_layout_set_font_description(layout.get(), font);
  pango_font_description_free(font);
  // A positive width wraps between words and breaks inside a word only when it does not fit on a
  // line by itself. Zero or less means one line: single paragraph mode keeps a newline in the text
  // from starting another.
  if (run.wrap_width > 0.0) {
    pango_layout_set_width(layout.get(), static_cast<int>(run.wrap_width * PANGO_SCALE));
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
  } else {
    pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
  }
  pango_layout_set_text(layout.get(), run.text.data(), static_cast<int>(run.text.size()));
  return layout;
}

Size TextRenderer::measure_run(const TextRun& run) const {
  std::string key = cache_key(run);
  if (auto found = measure_cache_.find(key); found != measure_cache_.end()) {
    return found->second;
  }
  Layout layout = layout_for(measure_context_.get(), run);
  PangoRectangle logical{};
  // The logical rectangle is used, not the ink one, so the box follows advances and line height
  // rather than the glyph shapes: "a" and "g" in one font are equally tall.
  pango_layout_get_extents(layout.get(), nullptr, &logical);
  const Size size{static_cast<double>(logical.width) / PANGO_SCALE,
                  static_cast<double>(logical.height) / PANGO_SCALE};
  // A full cache is dropped whole instead of evicting single entries. This bounds it at 8192
  // entries, and the sizes still in use are measured again on demand.
  if (measure_cache_.size() >= measure_cache_limit) {
    measure_cache_.clear();
  }
  measure_cache_.emplace(std::move(key), size);
  return size;
}

Size TextRenderer::measure(std::string_view text, double size) const {
  return measure_weighted(text, size, FontWeight::Regular);
}

Size TextRenderer::measure_weighted(std::string_view text, double size, FontWeight weight) const {
  return measure_wrapped(text, size, weight, 0.0);
}

Size TextRenderer::measure_wrapped(std::string_view text, double size, FontWeight weight, double wrap_width) const {
  return measure_run(run_of(text, {}, size, weight, FontFace::Ui, {}, wrap_width));
}

Size TextRenderer::draw_run(scene::Scene& scene, TextRun run) const {
  // Measuring must come before the move into the scene, and the size is copied out because the run
  // may not be read afterwards.
  run.measured = measure_run(run);
  const Size measured = run.measured;
  scene.add_text(std::move(run));
  return measured;
}

Size TextRenderer::draw_text(scene::Scene& scene, std::string_view text, Point origin, double size,
                             Color color) const {
  return draw_text_weighted(scene, text, origin, size, FontWeight::Regular, color);
}

Size TextRenderer::draw_text_weighted(scene::Scene& scene, std::string_view text, Point origin, double size,
                                      FontWeight weight, Color color) const {
  return draw_run(scene, run_of(text, origin, size, weight, FontFace::Ui, color, 0.0));
}

Size TextRenderer::draw_text_wrapped(scene::Scene& scene, std::string_view text, Point origin, double size,
                                     FontWeight weight, Color color, double wrap_width) const {
  return draw_run(scene, run_of(text, origin, size, weight, FontFace::Ui, color, wrap_width));
}

Size TextRenderer::draw_mono(scene::Scene& scene, std::string_view text, Point origin, double size,
                             FontWeight weight, Color color) const {
  return draw_run(scene, run_of(text, origin, size, weight, FontFace::Mono, color, 0.0));
}

double TextRenderer::x_of_index(std::string_view text, double size, std::size_t byte_index) const {
  if (byte_index == 0 || text.empty()) {
    return 0.0;
  }
  // The end of the text, or anything past it, is the full width, which can come from the measure
  // cache; only an index inside the text needs a layout.
  if (byte_index >= text.size()) {
    return measure(text, size).width;
  }
  Layout layout = layout_for(measure_context_.get(), run_of(text, {}, size, FontWeight::Regular, FontFace::Ui, {}, 0.0));
  PangoRectangle position{};
  pango_layout_index_to_pos(layout.get(), static_cast<int>(byte_index), &position);
  return static_cast<double>(position.x) / PANGO_SCALE;
}

std::size_t TextRenderer::index_at_x(std::string_view text, double size, double x) const {
  if (text.empty() || x <= 0.0) {
    return 0;
  }
  Layout layout = layout_for(measure_context_.get(), run_of(text, {}, size, FontWeight::Regular, FontFace::Ui, {}, 0.0));
  int index = 0;
  int trailing = 0;
  // The y of 0 selects the first line. Pango reports the start of the character hit, and a
  // trailing count that is 0 in its leading half and the number of characters to step over in its
  // trailing half.
  pango_layout_xy_to_index(layout.get(), static_cast<int>(x * PANGO_SCALE), 0, &index, &trailing);
  const char* base = pango_layout_get_text(layout.get());
  const char* at = base + index;
  // Steps whole UTF-8 characters, not bytes: a hit on the right half of a leading two-byte "é"
  // gives index 0 and trailing 1, and the result is 2. The walk uses the layout's own
  // zero-terminated copy, so it stops at the end of the text.
  for (int i = 0; i < trailing && *at != '\0'; ++i) {
    at = g_utf8_next_char(at);
  }
  return std::min(static_cast<std::size_t>(at - base), text.size());
}

void TextRenderer::render(_cairo* cairo, const TextRun& run) const {
  // The context must take on the cairo transform before the layout is created from it; a layout
  // made earlier would not pick up the change by itself.
  pango_cairo_update_context(cairo, render_context_.get());
  Layout layout = layout_for(render_context_.get(), run);
  cairo_set_source_rgba(cairo, run.color.r, run.color.g, run.color.b, run.color.a);
  // The origin is the top left corner of the layout, not the baseline.
  cairo_move_to(cairo, run.origin.x, run.origin.y);
  pango_cairo_show_layout(cairo, layout.get());
}

}  // namespace varn_ui::text_render

// Fontconfig, Pango, GLib, SDL and Xlib keep process-lifetime caches they never free; under
// LeakSanitizer those would hide real leaks. Every program that draws text links this file,
// so the suppressions for the window platform's system libraries live here, once.
extern "C" const char* __lsan_default_suppressions() {
  // The LeakSanitizer runtime finds this function by its unmangled name. Each line is one pattern,
  // and a leak is suppressed when a frame of its allocation stack matches, so the list also hides
  // leaks of memory that these libraries allocate on a caller's behalf.
  return "leak:libfontconfig.so\n"
         "leak:libpango-1.0.so\n"
         "leak:libpangoft2-1.0.so\n"
         "leak:libpangocairo-1.0.so\n"
         "leak:libglib-2.0.so\n"
         "leak:libgobject-2.0.so\n"
         "leak:libSDL2-2.0.so\n"
         "leak:libX11.so\n"
         "leak:libdbus-1.so\n";
}
