// The form's picture and hit regions, both from one FormLayout.
#include <algorithm>
#include <string>
#include <variant>

#include "platform/ui/surface/surface.hpp"
#include "platform/ui/widget/button.hpp"
#include "platform/ui/widget/toggle_group.hpp"
#include "remote/app/pages/form/form_choices.hpp"
#include "remote/app/pages/form/form_layout.hpp"
#include "remote/app/pages/form/form_page.hpp"
#include "remote/app/pages/form/form_problems.hpp"
#include "remote/app/pages/form/form_texts.hpp"
#include "remote/app/pages/painted_controls.hpp"
#include "remote/app/pages/view.hpp"
#include "remote/doc/profile_form.hpp"

namespace remote::app::pages::form {

using varn_ui::scene::FontWeight;
namespace {

using varn_ui::a11y::Role;
using varn_ui::scene::Color;
using varn_ui::widget::button::Button;
using varn_ui::widget::toggle_group::ToggleGroup;

// One frame's drawing: the layout, where to draw, and where the hit regions go.
struct Frame {
  // References only, so a Frame must not outlive the paint call that builds it.
  const View& app;
  const PaintContext& context;
  const FormLayout& layout;

  varn_ui::scene::Scene& scene() const { return context.scene; }
  const varn_ui::text_render::TextRenderer& text() const { return context.text; }
  const varn_ui::tokens::colors::Colors& colors() const { return context.colors; }
  bool hovered(Rect rect) const { return rect.contains(app.frame.pointer); }
  // Registers the hit region for something drawn at `rect`. Callers pass the rectangle they drew
  // with, which keeps the picture, the press and the accessibility bounds in step.
  void control(UiTarget target, Rect rect, Role role, std::string_view label) const {
    register_control(app.frame, rect, std::move(target), role, std::string(label));
  }
};

void draw_title_and_labels(const Frame& frame, bool editing) {
  frame.text().draw_text_weighted(frame.scene(), title_of(editing), frame.layout.title, kTitleSize, FontWeight::Bold,
                                  frame.colors().text);
  for (const SectionLabel& label : frame.layout.labels) {
    frame.text().draw_text_weighted(frame.scene(), label.text, label.origin, kLabelSize, kLabelWeight,
                                    frame.colors().muted);
  }
}

// Converts choices to segments and marks the one equal to `current`. Without a match `selected`
// keeps its default, as happens for the kind row of a legacy RDP profile.
template <typename Choice>
ToggleGroup segments_for(std::span<const Choice> choices, Choice current, auto label_of) {
  ToggleGroup group;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    group.segments.emplace_back(label_of(choices[i]));
    if (choices[i] == current) {
      group.selected = i;
    }
  }
  return group;
}

// A segmented row whose segments each activate their own choice.
template <typename Choice, typename Target>
void draw_segments(const Frame& frame, std::span<const Choice> choices, Choice current, Rect track, auto label_of,
                   auto accessible_label_of) {
  ToggleGroup group = segments_for(choices, current, label_of);
  // Hover has to be set before draw, which paints from the group's own state.
  group.hovered = group.segment_at(track, frame.app.frame.pointer);
  group.draw(frame.scene(), frame.text(), frame.colors(), track);
  // Taken from the same group and track as the drawing, so each region covers its segment.
  // rects[i] belongs to choices[i] because the segments were added in that order.
  const auto rects = group.segment_rects(track);
  for (std::size_t i = 0; i < rects.size(); ++i) {
    frame.control(Target{choices[i]}, rects[i], Role::ToggleButton, accessible_label_of(choices[i]));
  }
}

// Both texts are placed by fixed offsets in a box of fixed height, so a longer message or a larger
// size needs kWarningHeight changed too. The wrap width leaves 12 on each side.
void draw_rdp_warning(const Frame& frame, Rect box) {
  const Color warning = frame.colors().warning;
  const double radius = varn_ui::scene::clamp_radius(box, 8.0);
  frame.scene().fill_rounded_rect(box, radius, warning.with_opacity(0.12));
  frame.scene().stroke_rounded_rect(box, radius, 1.0, warning.with_opacity(0.75));
  frame.text().draw_text_weighted(frame.scene(), "Legacy RDP profile", {box.x0 + 12.0, box.y0 + 9.0}, 12.0, FontWeight::Semibold,
                                  warning);
  frame.text().draw_text_wrapped(frame.scene(),
                                 "RDP has no client backend here. Select SSH, VNC, or Varn to migrate this profile.",
                                 {box.x0 + 12.0, box.y0 + 29.0}, 11.5, FontWeight::Regular, frame.colors().muted,
                                 frame.layout.width() - 24.0);
}

// A chosen row gets the raised edge and outline and ignores the pointer; hover only changes the
// fill of the others.
void draw_device_row(const Frame& frame, const DiscoveredDevice& device, Rect row, bool chosen) {
  const auto& colors = frame.colors();
  if (chosen) {
    varn_ui::surface::edge_on(frame.scene(), row, 8.0, colors.panel, colors);
    varn_ui::surface::edge_outline(frame.scene(), row, 8.0, varn_ui::surface::edge_outline_color(colors));
  } else {
    varn_ui::surface::card(frame.scene(), row, 8.0, frame.hovered(row) ? colors.panel : colors.background);
  }
  const double centre = row.center().y;
  frame.scene().fill_circle({frame.layout.x0 + 16.0, centre}, 4.0, device.online ? colors.success : colors.muted);
  frame.text().draw_text_weighted(frame.scene(), device.name, {frame.layout.x0 + 30.0, centre - 8.0}, 13.0, FontWeight::Semibold,
                                  colors.text);
  // Drawn from a fixed position 160 left of the column's edge, which is why the id is shortened;
  // the full id stays in the accessibility value.
  frame.text().draw_text(frame.scene(), shortened_endpoint(device.endpoint_id),
                         {frame.layout.x1 - 160.0, centre - 7.0}, 12.0, colors.muted);
}

void draw_devices(const Frame& frame) {
  const auto& devices = frame.app.state.devices;
  // Only the Varn layout has device rows, so for the other kinds this loop does nothing and paint
  // can call it unconditionally.
  for (std::size_t i = 0; i < frame.layout.device_rows.size() && i < devices.size(); ++i) {
    const Rect row = frame.layout.device_rows[i];
    draw_device_row(frame, devices[i], row, devices[i].endpoint_id == frame.app.state.form.host);
    frame.control(target::PickDevice{i}, row, Role::ListItem, devices[i].name);
  }
}

void draw_inputs(const Frame& frame) {
  const auto& colors = frame.colors();
  for (const std::size_t field : fields_of(frame.app.state.form.kind)) {
    // Dereferenced unchecked: layout_form must place a rectangle for each field that fields_of
    // lists for the kind. Adding a field to one without the other breaks this.
    const Rect card = *frame.layout.inputs[field];
    varn_ui::widget::text_input::TextInput& input = frame.app.frame.text_inputs[field];
    varn_ui::surface::card(frame.scene(), card, 8.0, colors.background);
    if (frame.app.state.focused_field == field) {
      frame.scene().stroke_rounded_rect(card, varn_ui::scene::clamp_radius(card, 8.0), 2.0, colors.focus);
    }
    // The input is laid out before it is drawn because its place depends on this frame's scroll.
    // It lives in the frame state, not here, and is changed in place through the reference.
    input.layout(card.inset(12.0, 0.0), frame.text());
    input.draw(frame.scene(), frame.text(), colors);
    frame.control(target::Focus{field}, card, Role::TextField, field_name(frame.app.state.form, field));
  }
}

void draw_device_note(const Frame& frame, Rect note) {
  frame.scene().fill_rounded_rect(note, varn_ui::scene::clamp_radius(note, 8.0),
                                  frame.colors().accent.with_opacity(0.1));
  frame.text().draw_text_wrapped(frame.scene(),
                                 "Authenticated by Varn device identity over the P2P fabric — no password needed.",
                                 {note.x0 + 12.0, note.center().y - 7.0}, 12.5, FontWeight::Regular, frame.colors().muted,
                                 frame.layout.width() - 24.0);
}

// Three outcomes: shown problems in the danger colour, the muted save hint when none are shown but
// the values do not validate yet, or nothing at all. Shown problems and validation are asked
// separately, so a form may be unsavable while showing no problem.
void draw_problem_line(const Frame& frame) {
  const auto problems = shown_problems(frame.app.state.form);
  const bool any = !problems.empty();
  // The hint says what saving still needs: a form that can be saved shows none.
  if (!any && doc::validate_form(frame.app.state.form.values()).empty()) {
    return;
  }
  frame.text().draw_text_wrapped(frame.scene(), any ? joined(problems, " · ") : std::string(kSaveHint),
                                 frame.layout.problems, kProblemSize, FontWeight::Regular,
                                 any ? frame.colors().danger : frame.colors().muted, frame.layout.width());
}

// Takes the button by value so that hover can be filled in here. The painted label and the
// accessible one are passed separately and may differ.
void draw_button(const Frame& frame, Button button, Rect rect, UiTarget target, std::string_view accessible_label) {
  button.hovered = frame.hovered(rect);
  button.draw(frame.scene(), frame.text(), frame.colors(), rect);
  frame.control(std::move(target), rect, Role::Button, accessible_label);
}

void draw_buttons(const Frame& frame) {
  draw_button(frame, Button{.label = "Save", .style = varn_ui::widget::button::Style::Primary}, frame.layout.save,
              target::Save{}, kSaveLabel);
  draw_button(frame, Button{.label = "Cancel", .style = varn_ui::widget::button::Style::Secondary}, frame.layout.cancel,
              target::CancelForm{}, kCancelLabel);
  // The layout provides the rectangle only while editing; the connection id is needed as well,
  // since the Delete target carries it.
  if (frame.layout.delete_button && frame.app.state.form.connection) {
    draw_button(frame,
                Button{.label = "Delete", .style = varn_ui::widget::button::Style::DestructiveQuiet, .text_size = 13.0},
                *frame.layout.delete_button, target::Delete{*frame.app.state.form.connection}, kDeleteLabel);
  }
}

}  // namespace

// Works in three steps: measure the unscrolled form, settle the scroll position, then lay out at
// that position and draw. Drawing also registers the hit regions, so they come from the scrolled
// layout. The scroll limits stored in the form view here are the ones scroll_by uses until the
// next paint.
void paint(const View& app, const PaintContext& context) {
  const auto* form_page = std::get_if<page::Form>(&app.state.page);
  if (form_page == nullptr) {
    return;
  }
  const FormState& form = app.state.form;
  const double label_height = section_label_height(context.text);
  FormViewState& view = app.frame.form_view;
  // Laid out once unscrolled to know how tall the form is, then again where the scroll puts it.
  const Rect area = context.area;
  const FormLayout whole = layout_form(form, app.state.devices.size(), form_page->editing, area, label_height);
  const double bottom = std::max(whole.save.y1, whole.delete_button ? whole.delete_button->y1 : whole.save.y1) + 24.0;
  // Zero when the form fits. With an area from 100 to 700 and a bottom of 760, the form can scroll
  // by 60.
  view.scroll_max = std::max(bottom - area.y1, 0.0);
  // The last test matters because the focused field may be one the current kind does not show; it
  // then has no rectangle to reveal.
  if (view.reveal_focus && app.state.focused_field && whole.inputs[*app.state.focused_field]) {
    // The smallest move that shows the focused field with its label above it.
    const Rect input = *whole.inputs[*app.state.focused_field];
    // Both bounds come from the unscrolled layout, so they are scroll offsets: `end` is the least
    // that shows the input's bottom and `top` the most that keeps its label visible. With an area
    // from 0 to 600, a label height of 16 and an input from 640 to 680, they are 92 and 612, so a
    // scroll of 0 becomes 92. `top` is applied last and wins when the window is too short for
    // both.
    const double top = input.y0 - label_height - 12.0 - area.y0;
    const double end = input.y1 + 12.0 - area.y1;
    view.scroll = std::min(std::max(view.scroll, end), top);
  }
  // Cleared even when nothing was revealed, so that a request acts on one paint only and does not
  // pull back later wheel scrolling.
  view.reveal_focus = false;
  // Also needed without a reveal: a taller window or a kind with fewer sections lowers scroll_max
  // below the stored position.
  view.scroll = std::clamp(view.scroll, 0.0, view.scroll_max);
  Rect scrolled = area;
  // Both edges move by the same amount, so the area keeps its size and the second layout is the
  // first one shifted up.
  scrolled.y0 -= view.scroll;
  scrolled.y1 -= view.scroll;
  const FormLayout layout =
      view.scroll == 0.0 ? whole : layout_form(form, app.state.devices.size(), form_page->editing, scrolled, label_height);
  const Frame frame{app, context, layout};
  // Clips to the real area, not the shifted one, so scrolled content cannot paint outside the
  // page. The pop at the end must stay paired with this push.
  context.scene.push_clip(area);
  draw_title_and_labels(frame, form_page->editing);
  draw_segments<doc::ConnectionKind, target::SetKind>(frame, std::span(kOfferedKinds), form.kind, layout.kinds,
                                                      doc::kind_short_label, doc::kind_long_label);
  if (layout.rdp_warning) {
    draw_rdp_warning(frame, *layout.rdp_warning);
  }
  draw_devices(frame);
  draw_inputs(frame);
  if (layout.device_note) {
    draw_device_note(frame, *layout.device_note);
  }
  if (layout.auth_methods) {
    // The method's text serves as both the painted and the accessible label, unlike the kind row,
    // which paints a short one and announces the long one.
    draw_segments<doc::AuthMethod, target::SetAuth>(frame, auth_segments(form.kind), form.auth,
                                                    *layout.auth_methods, doc::auth_text, doc::auth_text);
  }
  draw_problem_line(frame);
  draw_buttons(frame);
  context.scene.pop_clip();
}

// Relies on the scroll_max of the last paint. At scroll 50 with a maximum of 60, a delta of 40
// moves to 60 and returns true; the same delta again changes nothing, returns false and asks for
// no redraw.
bool scroll_by(const View& app, double delta) {
  FormViewState& view = app.frame.form_view;
  const double next = std::clamp(view.scroll + delta, 0.0, view.scroll_max);
  if (next == view.scroll) {
    return false;
  }
  view.scroll = next;
  app.request_redraw();
  return true;
}

}  // namespace remote::app::pages::form
