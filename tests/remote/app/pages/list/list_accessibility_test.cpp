// The accessibility tree of the sample list: names, ids, states, descriptions, and bounds that
// are exactly the painted hit regions.
#include <gtest/gtest.h>

#include "platform/base/overloaded.hpp"
#include "platform/ui/a11y/access_json.hpp"
#include "remote/app/sample_set.hpp"
#include "remote/app/list_model.hpp"
#include "tests/remote/app/pages/shell/window.hpp"
#include "tests/support/scoped_environment.hpp"

namespace remote::app {
namespace {

using testing::NamedKey;
using testing::Point;
using testing::Rect;
using testing::Window;
using varn_ui::a11y::AccessNode;

// The semantic id a hit region's target is reached by, for the targets the list and rail paint.
std::optional<std::string> id_of(const UiTarget& target) {
  // Builds the id of one control in a row, such as remote.connection:UUID:edit. The verb keeps
  // apart the controls that share a connection.
  const auto row = [](const varn_base::Uuid& id, std::string_view verb) {
    return "remote.connection:" + id.to_string() + ":" + std::string(verb);
  };
  // A lambda for the exact target type wins over the generic one at the end, which returns no id.
  // A new kind of control painted on the list or rail therefore fails the test below until it gets
  // a case here. The return types are spelled out because visit needs the same one from each
  // lambda, and nullopt alone would give another. Focus maps to the search field whichever field
  // it names.
  return std::visit(varn_base::Overloaded{
                        [](const target::ShowList&) -> std::optional<std::string> { return "remote.nav.list"; },
                        [](const target::ToggleNavigation&) -> std::optional<std::string> {
                          return "remote.nav.toggle";
                        },
                        [](const target::NewConnection&) -> std::optional<std::string> {
                          return "remote.connection.new";
                        },
                        [](const target::Focus&) -> std::optional<std::string> { return "remote.field:search"; },
                        [&](const target::Select& t) -> std::optional<std::string> { return row(t.id, "select"); },
                        [&](const target::ToggleFavorite& t) -> std::optional<std::string> {
                          return row(t.id, "favorite");
                        },
                        [&](const target::Edit& t) -> std::optional<std::string> { return row(t.id, "edit"); },
                        [&](const target::Connect& t) -> std::optional<std::string> { return row(t.id, "connect"); },
                        [](const auto&) -> std::optional<std::string> { return std::nullopt; },
                    },
                    target);
}

// Flattens the tree, each parent before its children. The pointers refer to nodes inside the tree,
// so they hold only while that tree is neither rebuilt nor destroyed.
void collect(const AccessNode& node, std::vector<const AccessNode*>& out) {
  out.push_back(&node);
  for (const auto& child : node.children) {
    collect(child, out);
  }
}

TEST(ListAccessibility, EveryPaintedControlHasANodeWithItsBoundsAndBack) {
  struct Case {
    double width;
    double height;
    double scale;
  };
  // A wide window, a short one at scale 2 and a narrow one, so the bounds are compared under
  // different layouts and scales.
  const Case cases[] = {{1280.0, 800.0, 1.0}, {1280.0, 420.0, 2.0}, {600.0, 700.0, 1.0}};
  const test_support::ScopedEnv live("REMOTE_LIVE_SESSIONS", "1");  // Connect buttons on ready rows
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    Window w(sample_connections());
    w.scale = c.scale;
    w.resize(c.width, c.height);
    w.settle();
    std::vector<const AccessNode*> nodes;
    collect(w.tree, nodes);
    std::size_t matched = 0;
    // First direction: from what is painted to the tree. Id and bounds must match on the same
    // node, and the bounds exactly, with no tolerance.
    for (const HitRegion& region : w.app->frame().hit_regions) {
      const auto id = id_of(region.target);
      ASSERT_TRUE(id) << "a painted control without a semantic id";
      const bool found = std::ranges::any_of(nodes, [&](const AccessNode* node) {
        return node->key_string == *id && node->bounds == region.rect;
      });
      EXPECT_TRUE(found) << *id;
      matched += found ? 1 : 0;
    }
    // Guards against an empty pass: with no regions painted, the loop above would check nothing
    // and succeed.
    EXPECT_GT(matched, 10u);
    // And every node with bounds is a painted region of its own target.
    for (const AccessNode* node : nodes) {
      // Nodes without bounds have no painted region to compare, such as rows scrolled out of view,
      // which stay in the tree. The window node has bounds but is not a control.
      if (!node->bounds || node->key_string == "remote.window") {
        continue;
      }
      // A region whose target has no id yields nullopt here, which equals no key, so it can't
      // match by accident.
      const bool painted = std::ranges::any_of(w.app->frame().hit_regions, [&](const HitRegion& region) {
        return id_of(region.target) == node->key_string && region.rect == *node->bounds;
      });
      EXPECT_TRUE(painted) << node->key_string;
    }
  }
}

TEST(ListAccessibility, SampleListAsJson) {
  Window w(sample_connections());
  w.settle();
  const auto json = varn_ui::a11y::to_json(w.tree);
  const std::string text = json.dump();
  const auto* page = w.tree.find("remote.list.page");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->name, "Connections");
  // Stops the test before the fixed positions 0 to 3 are read from a shorter list.
  ASSERT_GE(page->children.size(), 4u);
  EXPECT_EQ(page->children[0].key_string, "remote.list.heading");
  EXPECT_EQ(page->children[0].name, "Remote Machines");
  EXPECT_EQ(page->children[1].name, "New connection");
  const AccessNode& search = page->children[2];
  EXPECT_EQ(search.key_string, "remote.field:search");
  EXPECT_EQ(search.name, "Search saved connections");
  EXPECT_EQ(search.description, "Shortcut: slash or Control F");
  EXPECT_EQ(search.value, "");
  const AccessNode& list = page->children[3];
  EXPECT_EQ(list.name, "Saved connections");
  ASSERT_EQ(list.children.size(), w.app->state().connections.size());
  // Maps positions on screen to indexes in the stored list: item i of the tree must describe
  // connections[order[i]], not connections[i].
  const auto order = visible_order(w.app->state().connections, "");
  for (std::size_t i = 0; i < order.size(); ++i) {
    const doc::ConnectionProfile& p = w.app->state().connections[order[i]];
    const AccessNode& item = list.children[i];
    SCOPED_TRACE(p.name);
    EXPECT_EQ(item.key_string, "remote.connection:" + p.id.to_string() + ":select");
    EXPECT_TRUE(item.invocable);
    EXPECT_EQ(item.name, p.name);
    const std::string presence = p.presence == doc::Presence::Online    ? "online"
                                 : p.presence == doc::Presence::Offline ? "offline"
                                                                        : "status unknown";
    const auto readiness = doc::readiness(p);
    // A ready connection has its own wording; the other states use the shared text, which may
    // depend on the kind.
    const std::string ready =
        readiness == doc::Readiness::Ready ? "ready to connect" : std::string(doc::readiness_text(readiness, p.kind));
    // The parts are joined in a fixed order: name, kind, presence, readiness, last use. An offline
    // machine that is ready reads "..., offline, ready to connect, last used 3d ago".
    EXPECT_EQ(item.description, p.name + ", " + std::string(doc::kind_long_label(p.kind)) + ", " + presence + ", " +
                                    ready + ", last used " + p.last_used);
    // An item with no selected state counts as not selected.
    EXPECT_EQ(item.states.selected.value_or(false), w.app->state().selected_connection == p.id);
    ASSERT_GE(item.children.size(), 2u);
    EXPECT_EQ(item.children[0].name, p.favorite ? "Remove from favourites" : "Add to favourites");
    EXPECT_EQ(item.children[0].states.checked, p.favorite);
    EXPECT_EQ(item.children[1].name, "Edit connection");
    // The third child, Connect, exists only on a ready row. The expected count comes from the same
    // readiness call, so the test holds whether or not live sessions are enabled.
    EXPECT_EQ(item.children.size(), readiness == doc::Readiness::Ready ? 3u : 2u);
    // Each row's id must also survive the conversion to JSON, not just stand in the tree.
    EXPECT_NE(text.find(item.key_string), std::string::npos);
  }
  EXPECT_EQ(w.tree.find("remote.list.empty"), nullptr);
}

}  // namespace
}  // namespace remote::app
