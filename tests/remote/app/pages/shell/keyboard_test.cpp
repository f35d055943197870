// The keyboard rules in their order, each with the state that makes it apply.
#include <gtest/gtest.h>

#include <functional>

#include "remote/app/list_model.hpp"
#include "tests/remote/app/pages/shell/window.hpp"
#include "tests/support/scoped_environment.hpp"

namespace remote::app {
namespace {

using doc::ConnectionKind;
using testing::profile;
using testing::NamedKey;
using testing::Point;
using testing::Rect;
using testing::Window;

std::vector<doc::ConnectionProfile> three_rows() {
  return {profile("alpha", ConnectionKind::Ssh, "a.example", 22), profile("beta", ConnectionKind::Vnc, "b.example", 5900),
          profile("gamma", ConnectionKind::Ssh, "c.example", 22)};
}

struct KeyCase {
  std::string name;
  std::function<void(Window&)> arrange;
  std::function<void(Window&)> press;
  std::function<void(Window&)> check;
};

TEST(Keyboard, RulesInOrder) {
  // Live sessions granted, so rows are ready and Enter opens the connect confirmation.
  const test_support::ScopedEnv live("REMOTE_LIVE_SESSIONS", "1");
  const auto nothing = [](Window&) {};
  const KeyCase cases[] = {
      {"dialog swallows Ctrl+N",
       [](Window& w) { w.app->activate(target::Connect{w.app->state().connections[0].id}); },
       [](Window& w) { EXPECT_FALSE(w.key("n", Window::kControl)); },
       [](Window& w) {
         EXPECT_TRUE(std::holds_alternative<page::List>(w.app->state().page));
         EXPECT_TRUE(w.app->state().pending_confirmation);
       }},
      {"dialog: Escape cancels",
       [](Window& w) { w.app->activate(target::Connect{w.app->state().connections[0].id}); },
       [](Window& w) { EXPECT_TRUE(w.key(NamedKey::Escape)); },
       [](Window& w) { EXPECT_FALSE(w.app->state().pending_confirmation); }},
      {"dialog holds Ctrl+Q back",
       [](Window& w) { w.app->activate(target::Connect{w.app->state().connections[0].id}); },
       [](Window& w) { w.key("q", Window::kControl); },
       [](Window& w) { EXPECT_FALSE(w.app->wants_quit()); }},
      {"Ctrl+Q quits", nothing, [](Window& w) { EXPECT_TRUE(w.key("Q", Window::kControl)); },
       [](Window& w) { EXPECT_TRUE(w.app->wants_quit()); }},
      {"Ctrl+N opens the form with the name focused", nothing,
       [](Window& w) { EXPECT_TRUE(w.key("N", Window::kControl)); },
       [](Window& w) {
         EXPECT_EQ(w.app->state().page, Page{page::Form{false}});
         EXPECT_EQ(w.app->state().focused_field, kNameField);
       }},
      {"Super+F on the form: back to the list, search focused",
       [](Window& w) { w.app->activate(target::NewConnection{}); },
       [](Window& w) { EXPECT_TRUE(w.key("f", {.super = true})); },
       [](Window& w) {
         EXPECT_EQ(w.app->state().page, Page{page::List{}});
         EXPECT_EQ(w.app->state().focused_field, kSearchField);
       }},
      {"Ctrl+W outside a session does nothing", nothing, [](Window& w) { EXPECT_FALSE(w.key("w", Window::kControl)); },
       [](Window& w) { EXPECT_EQ(w.app->state().page, Page{page::List{}}); }},
      {"\"/\" focuses search and is not typed", nothing, [](Window& w) { EXPECT_TRUE(w.key("/")); },
       [](Window& w) {
         EXPECT_EQ(w.app->state().focused_field, kSearchField);
         EXPECT_EQ(w.app->frame().text_inputs[kSearchField].text(), "");
         EXPECT_EQ(w.app->state().search_text, "");
       }},
      {"\"/\" in the focused search is typed", [](Window& w) { w.app->activate(target::Focus{kSearchField}); },
       [](Window& w) { w.type("a/"); }, [](Window& w) { EXPECT_EQ(w.app->state().search_text, "a/"); }},
      {"Enter connects the selected row", [](Window& w) { w.app->arrange().selected_connection = w.app->state().connections[1].id; },
       [](Window& w) { EXPECT_TRUE(w.key(NamedKey::Enter)); },
       [](Window& w) {
         ASSERT_TRUE(w.app->state().pending_confirmation);
         const auto* connect = std::get_if<confirmation::Connect>(&*w.app->state().pending_confirmation);
         ASSERT_NE(connect, nullptr);
         EXPECT_EQ(connect->connection, *w.app->state().selected_connection);
         EXPECT_NE(connect->connection, first_visible(w.app->state().connections, ""));
       }},
      {"Enter with nothing selected does nothing", nothing,
       [](Window& w) {
         w.app->arrange().selected_connection.reset();
         EXPECT_FALSE(w.key(NamedKey::Enter));
       },
       [](Window& w) { EXPECT_FALSE(w.app->state().pending_confirmation); }},
      {"arrows do not move the selection while search has focus",
       [](Window& w) { w.app->activate(target::Focus{kSearchField}); },
       [](Window& w) { w.key(NamedKey::ArrowDown); },
       [](Window& w) { EXPECT_EQ(w.app->state().selected_connection, first_visible(w.app->state().connections, "")); }},
      {"Escape on the list clears and blurs the search",
       [](Window& w) {
         w.app->activate(target::Focus{kSearchField});
         w.type("be");
       },
       [](Window& w) { EXPECT_TRUE(w.key(NamedKey::Escape)); },
       [](Window& w) {
         EXPECT_EQ(w.app->state().search_text, "");
         EXPECT_FALSE(w.app->state().focused_field);
       }},
      {"Escape in the narrow layout only closes the navigation",
       [](Window& w) {
         w.resize(600.0, 700.0);
         w.settle();
         w.app->activate(target::ToggleNavigation{});
         w.settle();
         ASSERT_EQ(w.app->state().navigation.open, NavOpen::Open);
         w.app->activate(target::Focus{kSearchField});
         w.type("be");
       },
       [](Window& w) { EXPECT_TRUE(w.key(NamedKey::Escape)); },
       [](Window& w) {
         EXPECT_EQ(w.app->state().navigation.open, NavOpen::Closed);
         EXPECT_EQ(w.app->state().focused_field, kSearchField);
         EXPECT_EQ(w.app->state().search_text, "be");
       }},
      {"Escape on the form cancels it", [](Window& w) { w.app->activate(target::NewConnection{}); },
       [](Window& w) { EXPECT_TRUE(w.key(NamedKey::Escape)); },
       [](Window& w) { EXPECT_EQ(w.app->state().page, Page{page::List{}}); }},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    Window w(three_rows());
    w.settle();
    c.arrange(w);
    w.frame();
    c.press(w);
    c.check(w);
  }
}

TEST(Keyboard, PortKeepsDigitsWithTheCaretAtTheEnd) {
  Window w;
  w.app->activate(target::NewConnection{});
  w.frame();
  w.app->activate(target::Focus{kPortField});
  w.key(NamedKey::End);
  for (int i = 0; i < 4; ++i) {
    w.key(NamedKey::Backspace);
  }
  ASSERT_EQ(w.app->frame().text_inputs[kPortField].text(), "");
  w.type("22a");
  EXPECT_EQ(w.app->frame().text_inputs[kPortField].text(), "22");
  EXPECT_EQ(w.app->frame().text_inputs[kPortField].caret(), 2u);
  EXPECT_EQ(w.app->state().form.port, "22");
  // A dropped character in the middle also puts the caret at the end.
  w.key(NamedKey::Home);
  w.type("x");
  EXPECT_EQ(w.app->frame().text_inputs[kPortField].text(), "22");
  EXPECT_EQ(w.app->frame().text_inputs[kPortField].caret(), 2u);
}

TEST(Keyboard, TypingIntoSearchFiltersAtOnce) {
  Window w(three_rows());
  w.frame();
  w.key("/");
  w.type("ETA");
  EXPECT_EQ(w.app->state().search_text, "ETA");
  w.frame();
  const auto* list = w.tree.find("remote.list");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->children.size(), 1u);
  EXPECT_EQ(list->children[0].name, "beta");
}

}  // namespace
}  // namespace remote::app
