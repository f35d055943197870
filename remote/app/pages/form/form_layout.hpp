#pragma once
// The form's geometry for one frame: plain rectangles for every section and control, computed
// once and then painted, pushed as hit regions and reported to assistive tools.
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/ui/scene/geometry.hpp"
#include "platform/ui/text_render/text_renderer.hpp"
#include "remote/app/form_state.hpp"

namespace remote::app::pages::form {

using varn_ui::scene::Point;
using varn_ui::scene::Rect;

inline constexpr double kTitleSize = 22.0;
inline constexpr double kLabelSize = 12.0;
inline constexpr varn_ui::scene::FontWeight kLabelWeight = varn_ui::scene::FontWeight::Semibold;
inline constexpr double kControlHeight = 40.0;
inline constexpr double kProblemSize = 12.5;

struct SectionLabel {
  std::string_view text;
  Point origin;
};

struct FormLayout {
  double x0 = 0.0;  // the column
  double x1 = 0.0;
  Point title;
  std::vector<SectionLabel> labels;
  Rect kinds;                       // the kind segments' track
  std::optional<Rect> rdp_warning;  // legacy RDP profiles only
  std::vector<Rect> device_rows;    // Varn only, one per discovered device
  std::array<std::optional<Rect>, kFieldCount> inputs;  // by field number; none when not shown
  std::optional<Rect> auth_methods;                     // the method segments' track (not Varn)
  std::optional<Rect> device_note;                      // Varn only
  Point problems;
  Rect save;
  Rect cancel;
  std::optional<Rect> delete_button;  // editing only

  double width() const { return x1 - x0; }
};

// `area` is the page's content area; `label_height` the height of a section label's line.
FormLayout layout_form(const FormState& form, std::size_t device_count, bool editing, Rect area,
                       double label_height);

// What layout_form needs to know about the font.
double section_label_height(const varn_ui::text_render::TextRenderer& text);

}  // namespace remote::app::pages::form
