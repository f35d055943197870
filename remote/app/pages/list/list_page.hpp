#pragma once
// The home page: header with counts, the search field, the saved connections as rows, the empty
// states, wheel scrolling, keyboard selection and the page's accessibility subtree.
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
// Arrow keys: one visible row down (+1) or up (-1), then scrolls it into view.
void move_selection(const View& app, int step);
// A semantic selection: selects the row and scrolls it into view when it is visible; false
// when it is not.
bool select_visible(const View& app, const varn_base::Uuid& id);
// The search text set from outside: the first visible row is selected, the list starts at the top.
void set_search(const View& app, std::string_view text);

}  // namespace remote::app::pages::list
