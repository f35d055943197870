/*
 * Derives the row sizes of the connection list from measured text, with a lower limit for most of
 * them, so that rows grow with the text but never shrink below a usable size.
 */
#include "remote/app/pages/list/row_metrics.hpp"

#include <algorithm>

namespace remote::app::pages::list {

using varn_ui::scene::FontWeight;

RowMetrics RowMetrics::measure(const varn_ui::text_render::TextRenderer& text, double scale) {
  RowMetrics m;
  m.scale = scale;
  m.name_line = text.measure("Ag", 16.0).height + 18.0;
  m.pill_line = text.measure("Ag", 11.0).height + 4.0;
  m.button_height = std::max(text.measure("Ag", 13.0).height + 12.0, 32.0);
  // Takes the widest label the action column can show, so its width does not depend on a row's
  // readiness.
  const double widest_action = std::max({text.measure_weighted("Connect", 13.0, FontWeight::Semibold).width,
                                         text.measure_weighted("Needs access", 11.5, FontWeight::Semibold).width,
                                         text.measure_weighted("Not supported", 11.5, FontWeight::Semibold).width,
                                         text.measure_weighted("Fix profile", 11.5, FontWeight::Semibold).width});
  m.action_width = std::max(widest_action + 18.0, 100.0);
  m.edit_width = std::max(text.measure("Edit", 13.0).width + 24.0, 76.0);
  m.content_height = m.name_line + m.pill_line + 16.0;
  m.one_line_height = std::max(m.content_height, 72.0);
  // With a button of 32 and content of 60 the sum is 104, so the minimum of 116 applies.
  m.stacked_height = std::max(m.button_height + m.content_height + 12.0, 116.0);
  return m;
}

}  // namespace remote::app::pages::list
