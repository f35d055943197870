#include "remote/app/pages/list/list_page.hpp"

#include <algorithm>

#include "remote/app/list_model.hpp"
#include "remote/app/pages/list/list_layout.hpp"
#include "remote/app/pages/view.hpp"

namespace remote::app::pages::list {
namespace {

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

bool scroll_by(const View& app, double delta) {
  const double next = std::clamp(app.frame.list.scroll + delta, 0.0, app.frame.list.scroll_max);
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
  const std::size_t to = step > 0 ? std::min(from + 1, last) : (from == 0 ? 0 : from - 1);
  app.activate(target::Select{app.state.connections[order[to]].id});
  scroll_into_view(app, to);
}

bool select_visible(const View& app, const varn_base::Uuid& id) {
  const auto& order = app.frame.list.order_cache.order(app.state.connections, app.state.search_text);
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
  app.frame.list.scroll = 0.0;
}

}  // namespace remote::app::pages::list
