#pragma once
// Row measurements of the connection list. They depend only on text sizes, so they are measured
// once per scale factor and cached.
#include "platform/ui/text_render/text_renderer.hpp"

namespace remote::app::pages::list {

struct RowMetrics {
  double scale = 1.0;
  double name_line = 0.0;
  double pill_line = 0.0;
  double button_height = 0.0;
  double action_width = 0.0;
  double edit_width = 0.0;
  double content_height = 0.0;
  double one_line_height = 0.0;
  double stacked_height = 0.0;

  static RowMetrics measure(const varn_ui::text_render::TextRenderer& text, double scale);
  double row_height(bool stacked) const { return stacked ? stacked_height : one_line_height; }
  double pitch(bool stacked) const { return row_height(stacked) + kRowGap; }

  static constexpr double kRowGap = 8.0;
};

// Rows take two lines when the content is narrower than 620 logical pixels; the content width is
// logical too, so the choice is the same at every scale.
inline bool rows_are_stacked(double content_width) { return 620.0 > content_width; }

}  // namespace remote::app::pages::list
