#pragma once
// The home page: header with counts, the search field, the saved connections as rows, the empty
// states, wheel scrolling, keyboard selection and the page's accessibility subtree.
#include <optional>
#include <string_view>

#include "platform/base/uuid.hpp"
#include "platform/ui/a11y/access_node.hpp"
#include "remote/app/paint_context.hpp"

namespace remote::app::pages {
struct Seen;
struct View;
}

namespace remote::app::pages::list {

void paint(const View& app, const PaintContext& context);
varn_ui::a11y::AccessNode accessibility(Seen app);

// Moves the scroll offset by `delta` logical pixels, clamped; true when it changed.
bool scroll_by(const View& app, double delta);
// Arrow keys: one visible row down (+1) or up (-1), then scrolls it into view. A focused row
// button moves with it.
void move_selection(const View& app, int step);
// The selection, when the filter shows it.
std::optional<varn_base::Uuid> selected_visible(Seen app);
// Tab (Shift+Tab backwards): the search field, then the selected row's buttons and on through
// the rows' buttons, back to the search field after the last.
void tab(const View& app, bool backwards);
// Enter or Space on a focused row button presses it; false when no row button has focus.
bool press_focused_control(const View& app);
// A semantic selection: selects the row and scrolls it into view when it is visible; false
// when it is not.
bool select_visible(const View& app, const varn_base::Uuid& id);
// The search text set from outside: the first visible row is selected, the list starts at the top.
void set_search(const View& app, std::string_view text);

}  // namespace remote::app::pages::list
