// The semantic control table, through the bindings of the last frame's tree and directly.
#include <gtest/gtest.h>

#include "tests/remote/app/pages/shell/window.hpp"

namespace remote::app {
namespace {

using doc::ConnectionKind;
using testing::profile;
using testing::NamedKey;
using testing::Point;
using testing::Rect;
using testing::Window;
using varn_ui::widget::Activate;
using varn_ui::widget::Invocation;
using varn_ui::widget::SetValue;

// One control request and its outcome. The id is a function of the window because row ids contain
// the connection's UUID, which can be looked up only once the window holds its rows.
struct ControlCase {
  std::string name;
  std::function<std::string(Window&)> id;
  Invocation invocation;
  bool handled;
  std::function<void(Window&)> check;
};

// Rows by name: synchronising with the document may reorder the in-memory list.
const doc::ConnectionProfile& named(Window& w, std::string_view name) {
  // The result is dereferenced without a check, so the name must be present. The reference points
  // into the application's own list; look the row up again after a frame instead of holding on to
  // it.
  return *std::ranges::find(w.app->state().connections, name, &doc::ConnectionProfile::name);
}

// Builds the id a row's control is addressed by: a fixed prefix, the UUID and the verb, separated
// by colons.
std::string row_id(Window& w, std::string_view name, std::string_view verb) {
  return "remote.connection:" + named(w, name).id.to_string() + ":" + std::string(verb);
}

TEST(Controls, Table) {
  const auto fixed = [](std::string id) { return [id](Window&) { return id; }; };
  // A refused request must leave the list page showing and open no confirmation.
  const auto unchanged = [](Window& w) {
    EXPECT_EQ(w.app->state().page, Page{page::List{}});
    EXPECT_FALSE(w.app->state().pending_confirmation);
  };
  // These ids are handed straight to the application, so a control can be handled without being on
  // screen: the navigation toggle works here although the wide layout draws no button for it. The
  // refused ids cover each part that can be wrong: the field name, the verb, the UUID, a missing
  // verb, a well-formed UUID that belongs to no row, and a confirmation when no dialog is open.
  const ControlCase cases[] = {
      {"nav toggle", fixed("remote.nav.toggle"), Activate{}, true,
       [](Window& w) { EXPECT_EQ(w.app->state().navigation.open, NavOpen::Closed); }},
      {"nav list", fixed("remote.nav.list"), Activate{}, true,
       [](Window& w) { EXPECT_EQ(w.app->state().page, Page{page::List{}}); }},
      {"new connection", fixed("remote.connection.new"), Activate{}, true,
       [](Window& w) { EXPECT_EQ(w.app->state().page, Page{page::Form{false}}); }},
      {"search focus", fixed("remote.field:search"), Activate{}, true,
       [](Window& w) { EXPECT_EQ(w.app->state().focused_field, kSearchField); }},
      {"search set: first visible selected", fixed("remote.field:search"), SetValue{"ga"}, true,
       [](Window& w) {
         EXPECT_EQ(w.app->state().search_text, "ga");
         // Of the three names only "gamma" contains "ga", so setting the text has to move the
         // selection there along with the filter.
         EXPECT_EQ(w.app->state().selected_connection, named(w, "gamma").id);
         EXPECT_EQ(w.app->state().focused_field, kSearchField);
         EXPECT_EQ(w.app->frame().list.scroll, 0.0);
       }},
      {"port set keeps digits", fixed("remote.field:port"), SetValue{"22a3"}, true,
       [](Window& w) {
         // The letter is dropped and the digits around it close up, so "22a3" becomes "223". The
         // form's value and the text input hold separate copies, and both must show the filtered
         // text.
         EXPECT_EQ(w.app->state().form.port, "223");
         EXPECT_EQ(w.app->frame().text_inputs[kPortField].text(), "223");
         EXPECT_EQ(w.app->state().focused_field, kPortField);
       }},
      {"unknown field", fixed("remote.field:password"), Activate{}, false,
       [](Window& w) { EXPECT_FALSE(w.app->state().focused_field); }},
      {"row select, plain", [](Window& w) { return row_id(w, "beta", "select"); }, Activate{}, true,
       [](Window& w) { EXPECT_EQ(w.app->state().selected_connection, named(w, "beta").id); }},
      {"row select, selection", [](Window& w) { return row_id(w, "gamma", "select"); }, varn_ui::widget::Select{}, true,
       [](Window& w) { EXPECT_EQ(w.app->state().selected_connection, named(w, "gamma").id); }},
      {"row favourite", [](Window& w) { return row_id(w, "alpha", "favorite"); }, Activate{}, true,
       [](Window& w) {
         // The flag is stored through the document, so a frame runs before the in-memory row is
         // read again.
         w.frame();
         EXPECT_TRUE(named(w, "alpha").favorite);
       }},
      {"row edit", [](Window& w) { return row_id(w, "alpha", "edit"); }, Activate{}, true,
       [](Window& w) { EXPECT_EQ(w.app->state().page, Page{page::Form{true}}); }},
      {"row connect (not ready: straight to the session page)", [](Window& w) { return row_id(w, "alpha", "connect"); },
       Activate{}, true, [](Window& w) { EXPECT_TRUE(std::holds_alternative<page::Session>(w.app->state().page)); }},
      {"row delete", [](Window& w) { return row_id(w, "alpha", "delete"); }, Activate{}, true,
       [](Window& w) { EXPECT_TRUE(w.app->state().pending_confirmation); }},
      {"unknown verb", [](Window& w) { return row_id(w, "alpha", "launch"); }, Activate{}, false, unchanged},
      {"unparsable uuid", fixed("remote.connection:not-a-uuid:edit"), Activate{}, false, unchanged},
      {"no verb", fixed("remote.connection:"), Activate{}, false, unchanged},
      {"unknown connection", [](Window&) { return "remote.connection:" + varn_base::Uuid::generate_v4().to_string() + ":edit"; },
       Activate{}, false, unchanged},
      {"unknown id", fixed("remote.window.close"), Activate{}, false, unchanged},
      {"confirm without a dialog", fixed("remote.confirmation.confirm"), Activate{}, false, unchanged},
  };
  for (const ControlCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new window for each case keeps the page, focus and dialog left by one request from
    // deciding the result of the next.
    Window w({profile("alpha", ConnectionKind::Ssh, "a", 22), profile("beta", ConnectionKind::Ssh, "b", 22),
              profile("gamma", ConnectionKind::Ssh, "c", 22)});
    w.settle();
    // The id is built after settling, from the rows as the application then holds them.
    EXPECT_EQ(w.app->control(c.id(w), c.invocation), c.handled);
    c.check(w);
  }
}

// An open dialog refuses controls outside it, and its own buttons accept a plain activation but
// not a value. The refused value must leave the dialog open, which is checked before the real
// cancel closes it.
TEST(Controls, WhileADialogIsOpenOnlyItsPlainActivationsCount) {
  Window w({profile("alpha", ConnectionKind::Ssh, "a", 22)});
  w.settle();
  // Activating the delete target does not remove the row; it opens the confirmation that the rest
  // of the test needs.
  w.app->activate(target::Delete{named(w, "alpha").id});
  w.frame();
  EXPECT_FALSE(w.app->control("remote.connection.new", Activate{}));
  EXPECT_FALSE(w.app->control("remote.confirmation.cancel", SetValue{"x"}));
  EXPECT_TRUE(w.app->state().pending_confirmation);
  EXPECT_TRUE(w.app->control("remote.confirmation.cancel", Activate{}));
  EXPECT_FALSE(w.app->state().pending_confirmation);
  EXPECT_EQ(w.app->state().page, Page{page::List{}});
}

// Unlike the table above, these requests go through the bindings of the last frame's tree, so a
// control that was not drawn cannot be invoked.
TEST(Controls, TheTreeExposesEveryListControl) {
  Window w({profile("alpha", ConnectionKind::Ssh, "a", 22)});
  w.settle();
  EXPECT_TRUE(w.invoke("remote.field:search", SetValue{"alp"}));
  EXPECT_EQ(w.app->state().search_text, "alp");
  // The tree has to be rebuilt after the search changed, so that the bindings used next belong to
  // the filtered list.
  w.frame();
  EXPECT_TRUE(w.invoke(row_id(w, "alpha", "favorite")));
  EXPECT_FALSE(w.invoke(row_id(w, "alpha", "connect"))) << "a row that is not ready shows no Connect";
  EXPECT_FALSE(w.invoke("remote.nav.toggle")) << "the wide layout has no navigation button";
}

}  // namespace
}  // namespace remote::app
