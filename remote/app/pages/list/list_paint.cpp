// Paints the list page from its layout and pushes the hit regions from the same rectangles.
#include <cmath>
#include <numbers>

#include "platform/ui/surface/surface.hpp"
#include "platform/ui/widget/button.hpp"
#include "remote/app/pages/list/list_layout.hpp"
#include "remote/app/pages/list/list_page.hpp"
#include "remote/app/pages/painted_controls.hpp"
#include "remote/app/pages/view.hpp"

namespace remote::app::pages::list {

using varn_ui::a11y::Role;
using varn_ui::scene::FontWeight;
namespace {

using varn_ui::scene::Color;
using varn_ui::tokens::colors::Colors;
namespace button = varn_ui::widget::button;

// The part of `rect` inside `clip`; rows cut by the viewport must not catch clicks outside it.
std::optional<Rect> clipped(Rect rect, Rect clip) {
  // The overlap takes the larger of the two starts and the smaller of the two ends: a card from y
  // 90 to 162 under a viewport starting at 100 becomes 100 to 162.
  const Rect inside{std::max(rect.x0, clip.x0), std::max(rect.y0, clip.y0), std::min(rect.x1, clip.x1),
                    std::min(rect.y1, clip.y1)};
  if (inside.is_empty()) {
    return std::nullopt;
  }
  return inside;
}

// Each listed kind returns inside the switch; the muted return after it covers a value outside the
// four cases.
Color kind_colour(doc::ConnectionKind kind, const Colors& colors) {
  switch (kind) {
    case doc::ConnectionKind::Ssh:
      return colors.success;
    case doc::ConnectionKind::Vnc:
      return colors.info;
    case doc::ConnectionKind::Rdp:
      return colors.warning;
    case doc::ConnectionKind::Varn:
      return colors.device;
  }
  return colors.muted;
}

// Unknown breaks out of the switch on purpose, to share the muted fallback with any value not
// listed.
Color presence_colour(doc::Presence presence, const Colors& colors) {
  switch (presence) {
    case doc::Presence::Online:
      return colors.success;
    case doc::Presence::Offline:
      return colors.danger;
    case doc::Presence::Unknown:
      break;
  }
  return colors.muted;
}

// What stands in place of the Connect button on a row that is not ready. The label is a view, so
// it has to point at text that outlives the pill, as the literals in status_pill do.
struct StatusPill {
  std::string_view label;
  Color tone;
};

// Meant for rows that are not Ready: paint_row draws the Connect button for those and does not
// ask. InvalidProfile shares the final return. A new or longer label also belongs in
// RowMetrics::measure, which sizes the action column from these texts.
StatusPill status_pill(doc::Readiness readiness, const Colors& colors) {
  switch (readiness) {
    case doc::Readiness::NeedsCapability:
      return {"Needs access", colors.warning};
    case doc::Readiness::BackendUnavailable:
      return {"Not supported", colors.muted};
    case doc::Readiness::InvalidProfile:
    case doc::Readiness::Ready:
      break;
  }
  return {"Fix profile", colors.warning};
}

// Ten corners of a five-pointed star, alternating between an outer and an inner radius in steps of
// 36 degrees. The quarter turn taken off puts the first tip straight up: i = 0 gives (centre.x,
// centre.y - 7), and i = 5 the inner corner 2.94 below the centre.
std::vector<Point> star_points(Point centre) {
  std::vector<Point> points;
  points.reserve(10);
  for (int i = 0; i < 10; ++i) {
    const double radius = i % 2 == 0 ? 7.0 : 2.94;
    const double angle = i * std::numbers::pi / 5.0 - std::numbers::pi / 2.0;
    points.push_back({centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)});
  }
  return points;
}

// Measures with the same size and weight it draws with, otherwise the text would sit off centre. A
// label 60 wide in a rect from 0 to 100 starts at 50 - 30 = 20.
void draw_centred(const PaintContext& c, std::string_view label, Rect rect, double size, FontWeight weight, Color colour) {
  const auto measured = c.text.measure_weighted(label, size, weight);
  c.text.draw_text_weighted(c.scene, label,
                            {rect.center().x - measured.width / 2.0, rect.center().y - measured.height / 2.0}, size,
                            weight, colour);
}

// Only paints. The button takes no press until the caller also registers its rectangle, as
// paint_header, paint_row and paint_empty do.
void draw_button(const View& app, const PaintContext& c, std::string label, varn_ui::widget::button::Style style, Rect rect) {
  button::Button b{.label = std::move(label), .style = style, .text_size = size::button_label, .weight = FontWeight::Semibold};
  b.hovered = rect.contains(app.frame.pointer);
  b.draw(c.scene, c.text, c.colors, rect);
}

void paint_header(const View& app, const PaintContext& c, const HeaderLayout& h) {
  c.text.draw_text_weighted(c.scene, h.title, h.title_at, size::title, FontWeight::Bold, c.colors.text);
  c.text.draw_text(c.scene, h.subtitle, h.subtitle_at, size::subtitle, c.colors.muted);
  draw_button(app, c, h.new_label, button::Style::Primary, h.new_button);
  // The accessible name is fixed, while the painted h.new_label comes from the layout.
  // Accessibility nodes look a control up by target and name, so a node for this button has to use
  // this same text.
  register_control(app.frame, h.new_button, target::NewConnection{}, Role::Button, "New connection");

  auto& input = app.frame.text_inputs[kSearchField];
  varn_ui::surface::card(c.scene, h.search, 10.0, c.colors.panel);
  if (input.focused()) {
    varn_ui::surface::edge_outline(c.scene, h.search, 10.0, c.colors.focus);
  }
  // The text box is 12 narrower than the card on the left and right, while the whole card is
  // registered below, so a press on the padding also focuses the field.
  input.layout(h.search.inset(12.0, 0.0), c.text);
  input.draw(c.scene, c.text, c.colors);
  register_control(app.frame, h.search, target::Focus{kSearchField}, Role::TextField, kSearchLabel);
}

// Paints one row, then registers its controls from the same rectangles. row.connection is an index
// into app.state.connections, so the layout must come from the list as it is in this frame.
void paint_row(const View& app, const PaintContext& c, const RowLayout& row, Rect viewport) {
  const doc::ConnectionProfile& profile = app.state.connections[row.connection];
  const Colors& colors = c.colors;
  const bool selected = app.state.selected_connection == profile.id;
  // A card cut by the viewport still has its full rectangle here; without the viewport test it
  // would light up while the pointer is over the header.
  const bool hovered = viewport.contains(app.frame.pointer) && row.card.contains(app.frame.pointer);

  varn_ui::surface::card(c.scene, row.card, 12.0, colors.panel);
  if (selected) {
    // The corner radius may not exceed half the shorter side: a card 20 high gets 10 instead of
    // 12.
    varn_ui::surface::edge_on(c.scene, row.card, std::min(12.0, std::min(row.card.width(), row.card.height()) / 2.0),
                              colors.panel, colors);
  }
  if (selected || hovered) {
    varn_ui::surface::edge_outline(c.scene, row.card, 12.0, varn_ui::surface::edge_outline_color(colors));
  }

  const Point dot{row.card.x0 + 22.0, row.card.center().y};
  // The halo goes first so that the solid dot lands on top of it.
  if (profile.presence == doc::Presence::Online) {
    c.scene.fill_circle(dot, 9.0, colors.success.with_opacity(0.25));
  }
  c.scene.fill_circle(dot, 5.0, presence_colour(profile.presence, colors));

  c.text.draw_text_weighted(c.scene, row.name, row.name_at, size::name, FontWeight::Semibold, colors.text);
  if (profile.favorite) {
    c.scene.fill_path(star_points(row.star_centre), colors.warning);
  } else {
    c.scene.stroke_path(star_points(row.star_centre), true, 1.2, colors.muted);
  }

  const Color kind = kind_colour(profile.kind, colors);
  varn_ui::surface::pill(c.scene, row.pill, kind, 0.18);
  c.text.draw_text_weighted(c.scene, doc::kind_short_label(profile.kind), {row.pill.x0 + 8.0, row.pill.y0 + 2.0},
                            size::pill, FontWeight::Semibold, kind);
  c.text.draw_text(c.scene, row.address, row.address_at, size::address, colors.muted);
  if (row.group_at) {
    c.text.draw_text(c.scene, row.group, *row.group_at, size::group, colors.muted);
  }

  // The button and the status pill share the rectangle row.action, so the row keeps its shape
  // whatever its readiness.
  if (row.readiness == doc::Readiness::Ready) {
    draw_button(app, c, "Connect", button::Style::Primary, row.action);
  } else {
    const StatusPill pill = status_pill(row.readiness, colors);
    varn_ui::surface::pill(c.scene, row.action, pill.tone, 0.12, 0.75, 8.0);
    draw_centred(c, pill.label, row.action, size::status_pill, FontWeight::Semibold, pill.tone);
  }
  draw_button(app, c, "Edit", button::Style::Secondary, row.edit);
  if (row.last_used_at) {
    c.text.draw_text(c.scene, profile.last_used, *row.last_used_at, size::last_used, colors.muted);
  }
  // Keyboard focus is kept by connection id, not by row position, so it stays with its connection
  // when the order changes. Controls other than Favorite and Edit fall to the action rectangle,
  // and the ring is drawn 2 outside the control.
  if (app.state.row_focus && app.state.row_focus->connection == profile.id) {
    const RowControl control = app.state.row_focus->control;
    const Rect focused = control == RowControl::Favorite ? row.star : control == RowControl::Edit ? row.edit : row.action;
    varn_ui::surface::edge_outline(c.scene, focused.inset(-2.0, -2.0), 10.0, colors.focus);
  }

  PaintedRow painted;
  painted.id = profile.id;
  // Registers the visible part of a control and returns that same rectangle, so PaintedRow and the
  // hit regions agree. A control wholly outside the viewport is not registered and yields none.
  const auto push = [&](const UiTarget& target, Rect rect, Role role, std::string label) {
    const auto inside = clipped(rect, viewport);
    if (inside) {
      register_control(app.frame, *inside, target, role, std::move(label));
    }
    return inside;
  };
  // The card is registered before the controls of the row, so they follow it in hit_regions. Keep
  // this order when adding a control.
  painted.card = push(target::Select{profile.id}, row.card, Role::ListItem, profile.name);
  painted.star = push(target::ToggleFavorite{profile.id}, row.star, Role::ToggleButton, favourite_label(profile));
  painted.edit = push(target::Edit{profile.id}, row.edit, Role::Button, "Edit connection");
  // The status pill of a row that is not ready gets no region of its own, and painted.connect
  // stays empty.
  if (row.readiness == doc::Readiness::Ready) {
    painted.connect = push(target::Connect{profile.id}, row.action, Role::Button, "Connect");
  }
  // Recorded even when all its rectangles were cut away, so ListState::painted can still find the
  // row by id.
  app.frame.list.rows.push_back(painted);
}

// Covers two cases: a search without a match gets one line of text, an empty list gets the plus
// sign, the texts and a button. The x of message_at and description_at is a centre line, hence the
// half widths subtracted below.
void paint_empty(const View& app, const PaintContext& c, const EmptyLayout& e) {
  const Colors& colors = c.colors;
  if (!e.nothing_saved) {
    const double width = c.text.measure(kNoMatch, size::no_match).width;
    c.text.draw_text(c.scene, kNoMatch, {e.message_at.x - width / 2.0, e.message_at.y}, size::no_match, colors.muted);
    return;
  }
  c.scene.fill_circle(e.circle_centre, 36.0, colors.accent.with_opacity(0.12));
  c.scene.stroke_circle(e.circle_centre, 36.0, 2.0, colors.accent.with_opacity(0.8));
  // Two strokes of 24, crossing at the circle's centre, form the plus sign.
  const Point o = e.circle_centre;
  c.scene.stroke_path({{o.x - 12.0, o.y}, {o.x + 12.0, o.y}}, false, 2.6, colors.accent);
  c.scene.stroke_path({{o.x, o.y - 12.0}, {o.x, o.y + 12.0}}, false, 2.6, colors.accent);
  const double title_width = c.text.measure_weighted(kNothingSaved, size::empty_title, FontWeight::Bold).width;
  c.text.draw_text_weighted(c.scene, kNothingSaved, {e.message_at.x - title_width / 2.0, e.message_at.y},
                            size::empty_title, FontWeight::Bold, colors.text);
  // Measured with the wrap width used for drawing, so the block is centred by its wrapped width
  // and not by the length of the unbroken text.
  const double text_width =
      c.text.measure_wrapped(kEmptyDescription, size::empty_description, FontWeight::Regular, e.description_wrap).width;
  c.text.draw_text_wrapped(c.scene, kEmptyDescription, {e.description_at.x - text_width / 2.0, e.description_at.y},
                           size::empty_description, FontWeight::Regular, colors.muted, e.description_wrap);
  draw_button(app, c, "+ New connection", button::Style::Primary, e.new_button);
  register_control(app.frame, e.new_button, target::NewConnection{}, Role::Button, "New connection");
}

}  // namespace

// Lays the list out, stores what other code reads between frames, then paints. The state is
// written before the empty case returns, so it describes this frame either way.
void paint(const View& app, const PaintContext& context) {
  ListState& state = app.frame.list;
  // Text is measured again only on the first paint or when the scale differs from the cached one.
  if (!state.metrics || state.metrics->scale != context.scale) {
    state.metrics = RowMetrics::measure(context.text, context.scale);
  }
  const ListLayout layout = lay_out_list({app.state.connections, state.order_cache.order(app.state.connections, app.state.search_text),
                                          context.area, context.scale, state.scroll},
                                         *state.metrics, context.text);
  const Rect viewport = layout.header.viewport;
  // The layout takes the old scroll and gives back the one it used; storing it keeps the next
  // frame in step with the rows painted now.
  state.scroll = layout.scroll;
  state.scroll_max = layout.scroll_max;
  state.rows_stacked = layout.stacked;
  state.list_top = viewport.y0 - context.window.y0;
  state.viewport = viewport;
  // paint_row appends to this list, so without the clear rows of earlier frames would pile up and
  // painted() would return their old rectangles.
  state.rows.clear();

  paint_header(app, context, layout.header);
  if (layout.empty) {
    paint_empty(app, context, *layout.empty);
    return;
  }
  // The clip cuts the drawing only; hit regions are cut separately in paint_row. The empty case
  // has returned by now, so each push meets its pop.
  context.scene.push_clip(viewport);
  for (const RowLayout& row : layout.rows) {
    paint_row(app, context, row, viewport);
  }
  context.scene.pop_clip();
}

}  // namespace remote::app::pages::list
