#pragma once
// What the list page keeps between frames: the scroll position, the row measurements of the
// current scale, and the rectangles of the last painted frame that the accessibility tree and
// keyboard scrolling read.
#include <optional>
#include <vector>

#include "platform/base/uuid.hpp"
#include "platform/ui/scene/geometry.hpp"
#include "remote/app/list_model.hpp"
#include "remote/app/pages/list/row_metrics.hpp"

namespace remote::app::pages::list {

// One row as painted in the last frame.
struct PaintedRow {
  varn_base::Uuid id;
  // Each as pushed as a hit region: cut to the viewport, none when nothing of it shows.
  std::optional<varn_ui::scene::Rect> card;
  std::optional<varn_ui::scene::Rect> star;
  std::optional<varn_ui::scene::Rect> edit;
  std::optional<varn_ui::scene::Rect> connect;  // also none when the row is not ready
};

struct ListState {
  double scroll = 0.0;
  double scroll_max = 0.0;
  double list_top = 0.0;  // the viewport's top, relative to the content top
  std::optional<RowMetrics> metrics;
  bool rows_stacked = false;

  // From the last painted frame.
  varn_ui::scene::Rect viewport;
  std::vector<PaintedRow> rows;

  // The visible order, kept between frames while the list and the search stay the same. The
  // accessibility tree reads it through a const app, hence mutable: it changes no state anyone
  // sees, only how fast the same answer comes back.
  mutable VisibleOrderCache order_cache;

  const PaintedRow* painted(const varn_base::Uuid& id) const {
    for (const PaintedRow& row : rows) {
      if (row.id == id) {
        return &row;
      }
    }
    return nullptr;
  }
};

}  // namespace remote::app::pages::list
