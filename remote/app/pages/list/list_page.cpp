#include "remote/app/pages/list/list_page.hpp"

#include <algorithm>

#include "remote/app/list_model.hpp"
#include "remote/app/pages/list/list_layout.hpp"
#include "remote/app/remote_app.hpp"

namespace remote::app::pages::list {
namespace {

std::optional<std::size_t> visible_index(const RemoteApp& app, const std::vector<std::size_t>& order,
                                         const varn_base::Uuid& id) {
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (app.connections[order[i]].id == id) {
      return i;
    }
  }
  return std::nullopt;
}

// The smallest move of the offset that shows row `index` whole, as of the last painted frame.
void scroll_into_view(RemoteApp& app, std::size_t index) {
  ListState& state = app.list;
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
  if (bottom > scroll + state.viewport.height()) {
    scroll = bottom - state.viewport.height();
  }
  state.scroll = std::clamp(scroll, 0.0, state.scroll_max);
}

}  // namespace

bool scroll_by(RemoteApp& app, double delta) {
  const double next = std::clamp(app.list.scroll + delta, 0.0, app.list.scroll_max);
  if (next == app.list.scroll) {
    return false;
  }
  app.list.scroll = next;
  app.request_redraw();
  return true;
}

void move_selection(RemoteApp& app, int step) {
  const auto& order = app.list.order_cache.order(app.connections, app.search_text);
  if (order.empty()) {
    return;
  }
  const std::size_t last = order.size() - 1;
  const std::size_t from =
      app.selected_connection ? visible_index(app, order, *app.selected_connection).value_or(0) : 0;
  const std::size_t to = step > 0 ? std::min(from + 1, last) : (from == 0 ? 0 : from - 1);
  app.selected_connection = app.connections[order[to]].id;
  scroll_into_view(app, to);
  app.request_redraw();
}

bool select_visible(RemoteApp& app, const varn_base::Uuid& id) {
  const auto& order = app.list.order_cache.order(app.connections, app.search_text);
  const auto index = visible_index(app, order, id);
  if (!index) {
    return false;
  }
  app.selected_connection = id;
  scroll_into_view(app, *index);
  app.request_redraw();
  return true;
}

void set_search(RemoteApp& app, std::string_view text) {
  app.search_text = std::string(text);
  const auto& order = app.list.order_cache.order(app.connections, app.search_text);
  app.selected_connection = order.empty() ? std::nullopt : std::optional(app.connections[order.front()].id);
  app.list.scroll = 0.0;
  app.request_redraw();
}

}  // namespace remote::app::pages::list
