/*
 * Computes the list page's geometry for one frame from the connections, their visible order, the
 * page area and a text measurer. lay_out_list starts with the header, whose leftover space becomes
 * the viewport, then fills that viewport with either an empty state or the rows that intersect it.
 * Rows come out in the same coordinates as the area, with the scroll offset already taken off.
 * Text is measured before its neighbours are placed, so the order of the calculations matters.
 */
#include "remote/app/pages/list/list_layout.hpp"

#include <algorithm>
#include <cmath>

#include "remote/app/list_model.hpp"
#include "remote/app/pages/fitted_text.hpp"

namespace remote::app::pages::list {

using varn_ui::scene::FontWeight;
namespace {

// An area narrower than this gets the short title and button label; one of exactly 520 keeps the
// long ones.
constexpr double kNarrowHeader = 520.0;

HeaderLayout lay_out_header(std::span<const doc::ConnectionProfile> connections, Rect area,
                            const varn_ui::text_render::TextRenderer& text) {
  HeaderLayout h;
  const double left = area.x0 + 24.0;
  const double right = area.x1 - 24.0;
  const double top = area.y0 + 16.0;
  const bool narrow = area.width() < kNarrowHeader;
  h.title = narrow ? "Remote" : "Remote Machines";
  h.title_at = {left, top};
  const double title_height = text.measure_weighted(h.title, size::title, FontWeight::Bold).height;
  h.subtitle = counts_text(connections);
  h.subtitle_at = {left, top + title_height + 4.0};
  const double subtitle_height = text.measure(h.subtitle, size::subtitle).height;
  h.new_label = narrow ? "+ New" : "+ New connection";
  const double label_width = text.measure_weighted(h.new_label, size::button_label, FontWeight::Semibold).width;
  // The label plus 28 of padding, but no less than the minimum: in a wide header a label of 100
  // gives 150, one of 130 gives 158.
  const double width = std::max(label_width + 28.0, narrow ? 88.0 : 150.0);
  constexpr double kButtonHeight = 32.0;
  // Centres the button on the title line. A title lower than 32 puts the button's top above the
  // title's: at height 26 it starts 3 higher.
  const double button_top = top + (title_height - kButtonHeight) / 2.0;
  h.new_button = Rect{right - width, button_top, right, button_top + kButtonHeight};
  // Leaves 20 below the subtitle: with a title height of 30 and a subtitle height of 18 the
  // subtitle ends 68 below the area's top and the search field starts at 88. The 64 keeps the
  // field at least 72 down when the texts are small.
  const double search_top = area.y0 + 8.0 + std::max(title_height + 16.0 + 4.0 + subtitle_height + 12.0, 64.0);
  h.search = Rect{left, search_top, right, search_top + 36.0};
  h.viewport = Rect{left, h.search.y1 + 16.0, right, area.y1};
  return h;
}

// Works from the right edge inwards: the button widths fix where the texts must end, and the name,
// address and group are then cut to that limit.
RowLayout lay_out_row(const doc::ConnectionProfile& profile, std::size_t connection, Rect card, bool stacked,
                      const RowMetrics& m, const varn_ui::text_render::TextRenderer& text) {
  RowLayout row;
  row.connection = connection;
  row.readiness = doc::readiness(profile);
  row.card = card;
  const double left = card.x0;
  const double top = card.y0;
  row.name_at = {left + 44.0, top + 13.0};
  const auto label_size = text.measure_weighted(doc::kind_short_label(profile.kind), size::pill, FontWeight::Semibold);
  row.pill = Rect::from_size(left + 44.0, top + m.name_line, label_size.width + 16.0, label_size.height + 4.0);
  const double last_used_width = text.measure(profile.last_used, size::last_used).width;
  // Measured on a fixed sample so that the line height doesn't depend on the row's own text.
  const double last_used_height = text.measure("Ag", size::last_used).height;
  // Where the texts must end: before the last-used time of a one-line row (it sits left of the
  // buttons), before the card's edge on a stacked one (its buttons are on the second line).
  const double actions_right = card.x1 - (stacked ? 12.0 : 16.0);
  const double edit_left = actions_right - m.action_width - 12.0 - m.edit_width;
  // For a one-line card ending at 800 with an action width of 90, an edit width of 60 and a
  // last-used width of 80, edit_left is 622 and text_end is 514. The name may then reach 487, and
  // the star's right edge lands at 514 at the furthest.
  const double text_end = stacked ? card.x1 - 16.0 : edit_left - 16.0 - last_used_width - 12.0;
  // The star follows the name: 16 to its centre, 11 to its edge.
  row.name = fitted_text(text, profile.name, size::name, FontWeight::Semibold, text_end - 27.0 - row.name_at.x);
  // Measures the name as cut, not the profile's full name, so the star sits right beside the
  // painted text.
  const double name_width = text.measure_weighted(row.name, size::name, FontWeight::Semibold).width;
  row.star_centre = {left + 44.0 + name_width + 16.0, top + 21.0};
  row.star = Rect{row.star_centre.x - 11.0, row.star_centre.y - 11.0, row.star_centre.x + 11.0,
                  row.star_centre.y + 11.0};
  const double address_x = row.pill.x1 + 12.0;
  row.address = fitted_text(text, display_address(profile), size::address, FontWeight::Regular, text_end - address_x);
  const double address_height = text.measure("Ag", size::address).height;
  const double address_width = row.address.empty() ? 0.0 : text.measure(row.address, size::address).width;
  row.address_at = {address_x, row.pill.center().y - address_height / 2.0};
  if (stacked) {
    const double line_top = top + m.content_height;
    row.action = Rect{actions_right - m.action_width, line_top, actions_right, line_top + m.button_height};
    row.edit = Rect{row.action.x0 - 12.0 - m.edit_width, line_top, row.action.x0 - 12.0, line_top + m.button_height};
    const double text_top = line_top + (m.button_height - last_used_height) / 2.0;
    // The time is dropped when it would come closer than 12 to the Edit button; last_used_at then
    // stays empty, so readers must check it.
    if (left + 44.0 + last_used_width <= row.edit.x0 - 12.0) {
      row.last_used_at = Point{left + 44.0, text_top};
    }
  } else {
    const double line_top = card.center().y - m.button_height / 2.0;
    row.action = Rect{actions_right - m.action_width, line_top, actions_right, line_top + m.button_height};
    row.edit = Rect{row.action.x0 - 12.0 - m.edit_width, line_top, row.action.x0 - 12.0, line_top + m.button_height};
    // Mirrors the room reserved in text_end: in the example above the time starts at 526, 12 past
    // the end of the texts.
    row.last_used_at = Point{row.edit.x0 - 16.0 - last_used_width, card.center().y - last_used_height / 2.0};
    // The group follows the address, cut to end clear of the last-used time; where not even a
    // few letters of it fit, it gives way.
    const double group_x = row.address_at.x + address_width + 14.0;
    constexpr double kShortestGroup = 48.0;
    // With text_end at 514, a group starting at 470 has 44 left and is dropped, while one starting
    // at 460 has 54 and is cut to fit. Stacked rows don't get a group, and group_at is set only
    // here.
    if (!profile.group.empty() && text_end - group_x >= kShortestGroup) {
      row.group = fitted_text(text, "· " + profile.group, size::group, FontWeight::Regular, text_end - group_x);
      const auto group_size = text.measure(row.group, size::group);
      row.group_at = Point{group_x, row.pill.center().y - group_size.height / 2.0};
    }
  }
  return row;
}

EmptyLayout lay_out_empty(bool nothing_saved, Rect viewport, const varn_ui::text_render::TextRenderer& text) {
  EmptyLayout e;
  e.nothing_saved = nothing_saved;
  const double centre_x = viewport.center().x;
  // A search without matches needs just its message position; the remaining fields keep their
  // defaults.
  if (!nothing_saved) {
    e.message_at = {centre_x, viewport.y0 + 48.0};
    return e;
  }
  // Places the circle 30% down the viewport, 120 for a height of 400. Below a height of 80 the
  // minimum of 24 takes over.
  const double circle_top = viewport.y0 + std::max(0.3 * viewport.height(), 24.0);
  e.circle_centre = {centre_x, circle_top + 36.0};
  e.message_at = {centre_x, circle_top + 96.0};
  const double title_height = text.measure_weighted(kNothingSaved, size::empty_title, FontWeight::Bold).height;
  // The floor of 120 keeps the wrap width positive when the viewport is narrower than its margins.
  e.description_wrap = std::max(viewport.width() - 48.0, 120.0);
  e.description_at = {centre_x, e.message_at.y + title_height + 6.0};
  // Measured with the wrap width, so the button below moves down with the number of lines.
  const double description_height =
      text.measure_wrapped(kEmptyDescription, size::empty_description, FontWeight::Regular, e.description_wrap).height;
  const double label_width = text.measure_weighted("+ New connection", size::button_label, FontWeight::Semibold).width;
  const double width = std::max(label_width + 32.0, 168.0);
  const double button_top = e.description_at.y + description_height + 16.0;
  e.new_button = Rect{centre_x - width / 2.0, button_top, centre_x + width / 2.0, button_top + 40.0};
  return e;
}

}  // namespace

std::string counts_text(std::span<const doc::ConnectionProfile> connections) {
  const auto online = std::ranges::count(connections, doc::Presence::Online, &doc::ConnectionProfile::presence);
  const auto ready = std::ranges::count_if(
      connections, [](const doc::ConnectionProfile& p) { return doc::readiness(p) == doc::Readiness::Ready; });
  std::string counts = std::to_string(connections.size()) + " saved · " + std::to_string(online) + " online";
  // Shown only when some connection isn't ready: 5 saved with 3 ready adds "3 connectable here".
  // With all ready, or none saved, the part is left out.
  if (static_cast<std::size_t>(ready) < connections.size()) {
    counts += " · " + std::to_string(ready) + " connectable here";
  }
  return counts;
}

// The entries of inputs.order must be valid indices into inputs.connections; they are used
// unchecked. The corrected offset and its limit are returned in the layout, since the inputs are
// not modified.
ListLayout lay_out_list(const ListInputs& inputs, const RowMetrics& metrics,
                        const varn_ui::text_render::TextRenderer& text) {
  ListLayout layout;
  layout.header = lay_out_header(inputs.connections, inputs.area, text);
  layout.order.assign(inputs.order.begin(), inputs.order.end());
  const Rect viewport = layout.header.viewport;
  // Returns before any row arithmetic, so pitch, scroll and scroll_max stay 0 for an empty page.
  if (layout.order.empty()) {
    layout.empty = lay_out_empty(inputs.connections.empty(), viewport, text);
    return layout;
  }
  layout.stacked = rows_are_stacked(inputs.area.width());
  layout.pitch = metrics.pitch(layout.stacked);
  const double row_height = metrics.row_height(layout.stacked);
  // The last row has no gap after it, so one is taken off: 10 rows at pitch 80 with a gap of 10 in
  // a viewport of 500 scroll by at most 290. Content that fits gives 0.
  layout.scroll_max = std::max(0.0, layout.pitch * static_cast<double>(layout.order.size()) - RowMetrics::kRowGap -
                                        viewport.height());
  layout.scroll = std::clamp(inputs.scroll, 0.0, layout.scroll_max);
  // Only the rows that intersect the viewport are laid out.
  const auto first = static_cast<std::size_t>(std::max(0.0, std::floor((layout.scroll - row_height) / layout.pitch)));
  for (std::size_t i = first; i < layout.order.size(); ++i) {
    const double top = viewport.y0 - layout.scroll + static_cast<double>(i) * layout.pitch;
    if (top >= viewport.y1) {
      break;
    }
    if (top + row_height <= viewport.y0) {
      continue;
    }
    const std::size_t connection = layout.order[i];
    const Rect card{viewport.x0, top, viewport.x1, top + row_height};
    layout.rows.push_back(lay_out_row(inputs.connections[connection], connection, card, layout.stacked, metrics, text));
  }
  return layout;
}

}  // namespace remote::app::pages::list
