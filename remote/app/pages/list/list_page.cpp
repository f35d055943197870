/*
 * Handles scrolling, keyboard movement and selection in the list of saved connections. Changes of
 * selection, focus and search go through app.activate, while the scroll offset is written straight
 * to the frame's ListState. Rows are addressed by their position in the visible order, which
 * order_cache supplies for the current connections and search text, and that order turns a
 * position into a connection index. Bringing a row into view relies on the metrics, viewport and
 * scroll limit held in the same ListState.
 */
#include "remote/app/pages/list/list_page.hpp"

#include <algorithm>

#include "remote/app/list_model.hpp"
#include "remote/app/pages/list/list_layout.hpp"
#include "remote/app/pages/view.hpp"
#include "remote/doc/readiness.hpp"

namespace remote::app::pages::list {
namespace {

// Returns the position in the visible order, not the connection index: with order 4, 0, 3 the id
// of connection 3 gives 2. Empty when the filter hides the connection or the id is unknown.
std::optional<std::size_t> visible_index(Seen app, const std::vector<std::size_t>& order,
                                         const varn_base::Uuid& id) {
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (app.state.connections[order[i]].id == id) {
      return i;
    }
  }
  return std::nullopt;
}

// The smallest move of the offset that shows row `index` whole, as of the last painted frame.
void scroll_into_view(const View& app, std::size_t index) {
  ListState& state = app.frame.list;
  // Without metrics there is no row height to work with, so the offset stays as it is.
  if (!state.metrics) {
    return;
  }
  const double pitch = state.metrics->pitch(state.rows_stacked);
  const double top = static_cast<double>(index) * pitch;
  const double bottom = top + state.metrics->row_height(state.rows_stacked);
  double scroll = state.scroll;
  if (scroll > top) {
    scroll = top;
  }
  // With pitch 80, row height 70, a viewport of 300 and offset 0, row 5 spans 400 to 470 and moves
  // the offset to 170. Running after the check of the top edge, this one wins when the viewport is
  // lower than a row.
  if (bottom > scroll + state.viewport.height()) {
    scroll = bottom - state.viewport.height();
  }
  state.scroll = std::clamp(scroll, 0.0, state.scroll_max);
}

// The row's buttons in Tab order; Connect only when the row can connect.
std::vector<RowControl> row_controls(const doc::ConnectionProfile& profile) {
  // Holds at least two entries, so callers may use front() and back() unchecked.
  std::vector<RowControl> controls{RowControl::Favorite, RowControl::Edit};
  if (doc::readiness(profile) == doc::Readiness::Ready) {
    controls.push_back(RowControl::Connect);
  }
  return controls;
}

// The index is a position in the visible order and must be in range; it isn't checked here.
void focus_control(const View& app, std::size_t index, RowControl control) {
  const auto& order = app.frame.list.order_cache.order(app.state.connections, app.state.search_text);
  app.activate(target::FocusRowControl{app.state.connections[order[index]].id, control});
  scroll_into_view(app, index);
}

// Enters the rows from the search field: the selected row (else the first), at its first button
// going forward and at its last going back.
void enter_rows(const View& app, const std::vector<std::size_t>& order, bool backwards) {
  if (order.empty()) {
    return;
  }
  // A selection hidden by the filter counts as none, and entry falls back to the first visible
  // row.
  const std::size_t index =
      app.state.selected_connection ? visible_index(app, order, *app.state.selected_connection).value_or(0) : 0;
  const auto controls = row_controls(app.state.connections[order[index]]);
  focus_control(app, index, backwards ? controls.back() : controls.front());
}

}  // namespace

bool scroll_by(const View& app, double delta) {
  const double next = std::clamp(app.frame.list.scroll + delta, 0.0, app.frame.list.scroll_max);
  // At either end the clamp returns the old offset, so no redraw is requested.
  if (next == app.frame.list.scroll) {
    return false;
  }
  app.frame.list.scroll = next;
  app.request_redraw();
  return true;
}

void move_selection(const View& app, int step) {
  const auto& order = app.frame.list.order_cache.order(app.state.connections, app.state.search_text);
  if (order.empty()) {
    return;
  }
  const std::size_t last = order.size() - 1;
  const std::size_t from =
      app.state.selected_connection ? visible_index(app, order, *app.state.selected_connection).value_or(0) : 0;
  // Only the sign of step counts; the move is one row. The test for 0 keeps the unsigned
  // subtraction from wrapping, and the ends hold instead of wrapping around.
  const std::size_t to = step > 0 ? std::min(from + 1, last) : (from == 0 ? 0 : from - 1);
  if (app.state.row_focus) {
    // The focus keeps its kind of button on the next row, or the nearest one that row has.
    const auto controls = row_controls(app.state.connections[order[to]]);
    const RowControl wanted = app.state.row_focus->control;
    // Moving from Connect to a row that isn't ready lands on Edit, the last button that row has.
    focus_control(app, to, std::ranges::find(controls, wanted) != controls.end() ? wanted : controls.back());
    return;
  }
  app.activate(target::Select{app.state.connections[order[to]].id});
  scroll_into_view(app, to);
}

std::optional<varn_base::Uuid> selected_visible(Seen app) {
  if (!app.state.selected_connection) {
    return std::nullopt;
  }
  const auto& order = app.frame.list.order_cache.order(app.state.connections, app.state.search_text);
  if (!visible_index(app, order, *app.state.selected_connection)) {
    return std::nullopt;
  }
  return app.state.selected_connection;
}

void tab(const View& app, bool backwards) {
  const auto& order = app.frame.list.order_cache.order(app.state.connections, app.state.search_text);
  const auto& focus = app.state.row_focus;
  // Focus on a row the filter now hides has no position, so Tab treats it like no row focus and
  // goes by the search field instead.
  const auto index = focus ? visible_index(app, order, focus->connection) : std::nullopt;
  if (!focus || !index) {
    if (app.state.focused_field == kSearchField) {
      enter_rows(app, order, backwards);
    } else {
      app.activate(target::Focus{kSearchField});
    }
    app.request_redraw();
    return;
  }
  const auto controls = row_controls(app.state.connections[order[*index]]);
  // Equals controls.size() when the focused button is gone, as with Connect on a row that is no
  // longer ready. Forward then goes on to the next row, and backwards takes the row's last button,
  // Edit.
  const auto at = static_cast<std::size_t>(std::ranges::find(controls, focus->control) - controls.begin());
  if (!backwards && at + 1 < controls.size()) {
    focus_control(app, *index, controls[at + 1]);
  } else if (backwards && at > 0 && at <= controls.size()) {
    focus_control(app, *index, controls[at - 1]);
  } else if (!backwards && *index + 1 < order.size()) {
    // Past the row's last button, Tab enters the next row at its first button; going back enters
    // the previous row at its last, so the two directions mirror each other.
    focus_control(app, *index + 1, row_controls(app.state.connections[order[*index + 1]]).front());
  } else if (backwards && *index > 0) {
    focus_control(app, *index - 1, row_controls(app.state.connections[order[*index - 1]]).back());
  } else {
    app.activate(target::Focus{kSearchField});
  }
  app.request_redraw();
}

bool press_focused_control(const View& app) {
  const auto& focus = app.state.row_focus;
  if (!focus) {
    return false;
  }
  switch (focus->control) {
    case RowControl::Favorite:
      app.activate(target::ToggleFavorite{focus->connection});
      break;
    case RowControl::Edit:
      app.activate(target::Edit{focus->connection});
      break;
    case RowControl::Connect:
      app.activate(target::Connect{focus->connection});
      break;
  }
  return true;
}

bool select_visible(const View& app, const varn_base::Uuid& id) {
  const auto& order = app.frame.list.order_cache.order(app.state.connections, app.state.search_text);
  // Looked up before anything changes, so a hidden or unknown id leaves selection and offset
  // untouched.
  const auto index = visible_index(app, order, id);
  if (!index) {
    return false;
  }
  app.activate(target::Select{id});
  scroll_into_view(app, *index);
  return true;
}

void set_search(const View& app, std::string_view text) {
  app.activate(target::SetSearch{std::string(text)});
  // The old offset belonged to the previous results and could hide the first matches of the new
  // ones.
  app.frame.list.scroll = 0.0;
}

}  // namespace remote::app::pages::list
