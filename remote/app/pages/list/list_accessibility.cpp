// The list page's accessibility subtree, with the bounds of the last painted frame.
#include <string>

#include "remote/app/control_ids.hpp"
#include "remote/app/list_model.hpp"
#include "remote/app/pages/list/list_layout.hpp"
#include "remote/app/pages/list/list_page.hpp"
#include "remote/app/pages/painted_controls.hpp"
#include "remote/app/pages/view.hpp"

namespace remote::app::pages::list {
namespace {

using varn_ui::a11y::AccessNode;
using varn_ui::a11y::Role;

std::string_view presence_words(doc::Presence presence) {
  switch (presence) {
    case doc::Presence::Online:
      return "online";
    case doc::Presence::Offline:
      return "offline";
    case doc::Presence::Unknown:
      // Unknown leaves the switch to share the final return with a value outside the enumerators.
      break;
  }
  return "status unknown";
}

// Builds one list item with its buttons as children, in the order Favorite, Edit, Connect. That is
// the Tab order row_controls in list_page.cpp uses, so a change to one needs the same change in
// the other.
AccessNode row_node(const shell::Frame& frame, const doc::ConnectionProfile& profile,
                    const std::optional<varn_base::Uuid>& selected, const std::optional<RowFocus>& focus) {
  // Takes the node by value and hands it back, so it can wrap a child while it is being added.
  // With no row focus the optional is empty and compares unequal, so nothing gets marked.
  const auto focused = [&](AccessNode node, RowControl control) {
    if (focus == RowFocus{profile.id, control}) {
      node.states.focused = true;
    }
    return node;
  };
  const auto readiness = doc::readiness(profile);
  const std::string_view readiness_words =
      readiness == doc::Readiness::Ready ? "ready to connect" : doc::readiness_text(readiness, profile.kind);
  AccessNode item = control_node(frame, target::Select{profile.id}, Role::ListItem, profile.name);
  // One sentence carries the whole row: name, kind, presence, readiness and last use. A row that
  // can't connect has no Connect child, so the readiness words here are where its reason is given.
  item.with_description(profile.name + ", " + std::string(doc::kind_long_label(profile.kind)) + ", " +
                        std::string(presence_words(profile.presence)) + ", " + std::string(readiness_words) +
                        ", last used " + profile.last_used);
  if (selected == profile.id) {
    item.states.selected = true;
  }
  AccessNode star =
      control_node(frame, target::ToggleFavorite{profile.id}, Role::ToggleButton, favourite_label(profile));
  star.states.checked = profile.favorite;
  item.with_child(focused(std::move(star), RowControl::Favorite));
  item.with_child(focused(control_node(frame, target::Edit{profile.id}, Role::Button, "Edit connection"), RowControl::Edit));
  // Must agree with row_controls, which offers Connect under the same condition; otherwise
  // keyboard focus could rest on a button this tree lacks.
  if (readiness == doc::Readiness::Ready) {
    item.with_child(focused(control_node(frame, target::Connect{profile.id}, Role::Button, "Connect"), RowControl::Connect));
  }
  return item;
}

}  // namespace

AccessNode accessibility(Seen app) {
  const ListState& state = app.frame.list;
  AccessNode page = AccessNode::keyed(Role::Group, "remote.list.page", "Connections");
  page.with_child(AccessNode::keyed(Role::Heading, "remote.list.heading", "Remote Machines"));
  page.with_child(control_node(app.frame, target::NewConnection{}, Role::Button, "New connection"));
  AccessNode search = control_node(app.frame, target::Focus{kSearchField}, Role::TextField, kSearchLabel);
  search.with_description("Shortcut: slash or Control F").with_value(app.state.search_text);
  if (app.state.focused_field == kSearchField) {
    search.states.focused = true;
  }
  page.with_child(std::move(search));

  AccessNode list = AccessNode::keyed(Role::List, "remote.list", "Saved connections");
  // Holds indices into the connections, filtered by the search text. Rows scrolled out of the
  // viewport get nodes here too, although lay_out_list skips them.
  const auto& order = state.order_cache.order(app.state.connections, app.state.search_text);
  for (const std::size_t i : order) {
    const doc::ConnectionProfile& profile = app.state.connections[i];
    list.with_child(row_node(app.frame, profile, app.state.selected_connection, app.state.row_focus));
  }
  page.with_child(std::move(list));
  // The empty list node stays in the tree, and this text beside it tells the two cases apart:
  // nothing saved at all, or a search that matches none of the saved connections.
  if (order.empty()) {
    page.with_child(AccessNode::keyed(
        Role::StaticText, "remote.list.empty",
        app.state.connections.empty() ? "No machines yet. Add a connection to reach it over SSH, VNC, or the Varn relay."
                                : kNoMatch));
  }
  return page;
}

}  // namespace remote::app::pages::list
