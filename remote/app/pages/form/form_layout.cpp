/*
 * Computes the form's rectangles in one pass from top to bottom. A Column holds the running y:
 * each section records its label and returns where its element starts, and the code then sets y
 * below that element before the next section. The kind decides which optional rectangles are
 * filled, and painting relies on those matching fields_of. Nothing is kept between calls, so the
 * same input gives the same layout.
 */
#include "remote/app/pages/form/form_layout.hpp"

#include <algorithm>

namespace remote::app::pages::form {
namespace {

constexpr double kMaxColumn = 560.0;
constexpr double kSectionGap = 16.0;
constexpr double kPortGap = 12.0;
constexpr double kPortWidth = 130.0;  // the port's share of the host row, gap included
constexpr double kWarningHeight = 54.0;
constexpr double kDeviceRowHeight = 36.0;
constexpr double kDeviceRowPitch = 44.0;
constexpr double kButtonsBelowProblems = 28.0;

// Places sections top to bottom: a label, then its element 4 below the label's line.
class Column {
 public:
  // Keeps a reference to the layout, which must outlive the column; section() reads its x0, so x0
  // has to be set first.
  Column(FormLayout& layout, double label_height) : layout_(layout), label_height_(label_height) {}

  double y = 0.0;

  // The label at the current position; returns where the element under it starts.
  double section(std::string_view label) {
    // Labels are stored as views, not copies. The callers here pass string literals, which outlive
    // any layout.
    layout_.labels.push_back({label, {layout_.x0, y}});
    return y + label_height_ + 4.0;
  }

 private:
  FormLayout& layout_;
  double label_height_;
};

}  // namespace

// One sample label stands for all of them, since each section label is drawn with this size and
// weight.
double section_label_height(const varn_ui::text_render::TextRenderer& text) {
  return text.measure_weighted("Protocol", kLabelSize, kLabelWeight).height;
}

FormLayout layout_form(const FormState& form, std::size_t device_count, bool editing, Rect area,
                       double label_height) {
  using doc::ConnectionKind;
  FormLayout layout;
  // At least 24 is left free on each side until the column reaches its maximum. An area 800 wide
  // gives min(752, 560) = 560, so the column is centred from 120 to 680.
  const double width = std::min(area.width() - 48.0, kMaxColumn);
  layout.x0 = area.x0 + (area.width() - width) / 2.0;
  layout.x1 = layout.x0 + width;
  layout.title = {area.x0 + 24.0, area.y0 + 18.0};
  const auto full_row = [&](double top) { return Rect{layout.x0, top, layout.x1, top + kControlHeight}; };

  Column column(layout, label_height);
  column.y = area.y0 + 72.0;
  const double kinds_top = column.section("Protocol");
  layout.kinds = full_row(kinds_top);
  // 56 is the control height of 40 plus the section gap of 16.
  column.y = kinds_top + 56.0;

  if (form.kind == ConnectionKind::Rdp) {
    layout.rdp_warning = Rect{layout.x0, column.y, layout.x1, column.y + kWarningHeight};
    column.y = layout.rdp_warning->y1 + 12.0;
  }

  if (form.kind == ConnectionKind::Varn) {
    const double rows_top = column.section("Discovered Varn devices");
    for (std::size_t i = 0; i < device_count; ++i) {
      // The pitch leaves 8 between rows. Three devices end at rows_top + 88 + 36 = 124, and the
      // next section starts at 140.
      const double top = rows_top + kDeviceRowPitch * static_cast<double>(i);
      layout.device_rows.push_back(Rect{layout.x0, top, layout.x1, top + kDeviceRowHeight});
    }
    // With no devices there is no last row to measure from, so a small fixed gap follows the
    // label.
    column.y = layout.device_rows.empty() ? rows_top + 8.0 : layout.device_rows.back().y1 + kSectionGap;
  }

  const double name_top = column.section("Name");
  layout.inputs[kNameField] = full_row(name_top);
  column.y = name_top + kControlHeight + kSectionGap;

  const double host_top = column.section(form.kind == ConnectionKind::Varn ? "Device node" : "Host");
  if (form.kind == ConnectionKind::Varn) {
    layout.inputs[kHostField] = full_row(host_top);
  } else {
    // In a column 560 wide the host ends at 430 and the port runs from 442 to 560, leaving it 118.
    const double host_right = layout.x0 + width - kPortWidth;
    layout.inputs[kHostField] = Rect{layout.x0, host_top, host_right, host_top + kControlHeight};
    layout.inputs[kPortField] = Rect{host_right + kPortGap, host_top, layout.x1, host_top + kControlHeight};
  }
  column.y = host_top + kControlHeight + kSectionGap;

  double last_row_bottom = 0.0;
  if (form.kind == ConnectionKind::Varn) {
    const double note_top = column.section("Authentication");
    layout.device_note = full_row(note_top);
    last_row_bottom = layout.device_note->y1;
  } else {
    if (form.kind == ConnectionKind::Vnc) {
      const double group_top = column.section("Group");
      layout.inputs[kGroupField] = full_row(group_top);
    } else {
      const double user_top = column.section("User");
      // Two equal halves with 12 between them: at width 560 the user field covers 0 to 274 and the
      // group 286 to 560.
      const double half = (width - 12.0) / 2.0;
      layout.inputs[kUserField] = Rect{layout.x0, user_top, layout.x0 + half, user_top + kControlHeight};
      layout.inputs[kGroupField] =
          Rect{layout.x0 + (width + 12.0) / 2.0, user_top, layout.x1, user_top + kControlHeight};
    }
    // Both branches above place the group field, so the optional holds a value here.
    column.y = layout.inputs[kGroupField]->y1 + kSectionGap;
    const double auth_top = column.section("Authentication");
    layout.auth_methods = full_row(auth_top);
    last_row_bottom = layout.auth_methods->y1;
  }

  layout.problems = {layout.x0, last_row_bottom + kSectionGap};
  // The buttons sit a fixed distance below the start of the problem line, whatever text it ends up
  // showing.
  const double buttons_top = layout.problems.y + kButtonsBelowProblems;
  const auto button = [&](double x0, double x1) { return Rect{x0, buttons_top, x1, buttons_top + kControlHeight}; };
  layout.save = button(layout.x1 - 120.0, layout.x1);
  // Cancel is 98 wide and ends 12 left of Save.
  layout.cancel = button(layout.x1 - 230.0, layout.x1 - 132.0);
  if (editing) {
    layout.delete_button = button(layout.x0, layout.x0 + 120.0);
  }
  return layout;
}

}  // namespace remote::app::pages::form
