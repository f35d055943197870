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

// Each name contains an "a" and only "beta" contains "eta"; the search cases below depend on this.
std::vector<doc::ConnectionProfile> three_rows() {
  return {profile("alpha", ConnectionKind::Ssh, "a.example", 22), profile("beta", ConnectionKind::Vnc, "b.example", 5900),
          profile("gamma", ConnectionKind::Ssh, "c.example", 22)};
}

// The document may hold the rows in any order: rows are found by name.
varn_base::Uuid id_named(Window& w, std::string_view name) {
  for (const auto& profile : w.app->state().connections) {
    if (profile.name == name) {
      return profile.id;
    }
  }
  // A missing row is recorded as a failure and an empty id is returned, so the test carries on to
  // its own checks instead of reading past the end of the list.
  ADD_FAILURE() << "no row " << name;
  return {};
}

// A case runs in three steps: `arrange` sets up the state that makes the rule apply, `press` sends
// the key and checks whether it was handled, and `check` looks at what changed.
struct KeyCase {
  std::string name;
  std::function<void(Window&)> arrange;
  std::function<void(Window&)> press;
  std::function<void(Window&)> check;
};

// Several rules can claim the same key, and the cases fix which one wins. An open dialog comes
// before the shortcuts, and Escape closes the narrow navigation before it touches the search, and
// clears the search before it dismisses the notice.
TEST(Keyboard, RulesInOrder) {
  // Live sessions granted, so rows are ready and Enter opens the connect confirmation.
  const test_support::ScopedEnv live("REMOTE_LIVE_SESSIONS", "1");
  const auto nothing = [](Window&) {};
  const KeyCase cases[] = {
      {"dialog swallows Ctrl+N",
       [](Window& w) { w.app->activate(target::Connect{w.app->state().connections[0].id}); },
       [](Window& w) { EXPECT_FALSE(w.key("n", Window::kControl)); },
       [](Window& w) {
         // The swallowed key reports that it was not handled, so the state is what shows that the
         // shortcut did not run: the list is still there and so is the dialog.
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
         // The key arrives here as a capital "N" with Control alone, so the shortcut must not
         // depend on the letter's case.
         EXPECT_EQ(w.app->state().page, Page{page::Form{false}});
         EXPECT_EQ(w.app->state().focused_field, kNameField);
       }},
      {"Super+F on the form: back to the list, search focused",
       [](Window& w) { w.app->activate(target::NewConnection{}); },
       [](Window& w) { EXPECT_TRUE(w.key("f", {.super = true})); },
       [](Window& w) {
         // Super works as the shortcut modifier here just as Control does in the other cases, and
         // the search shortcut leaves the form to reach its field.
         EXPECT_EQ(w.app->state().page, Page{page::List{}});
         EXPECT_EQ(w.app->state().focused_field, kSearchField);
       }},
      {"Ctrl+W outside a session does nothing", nothing, [](Window& w) { EXPECT_FALSE(w.key("w", Window::kControl)); },
       [](Window& w) { EXPECT_EQ(w.app->state().page, Page{page::List{}}); }},
      {"\"/\" focuses search and is not typed", nothing, [](Window& w) { EXPECT_TRUE(w.key("/")); },
       [](Window& w) {
         // The key that moves the focus must not also reach the newly focused field, so both the
         // input and the search text have to stay empty.
         EXPECT_EQ(w.app->state().focused_field, kSearchField);
         EXPECT_EQ(w.app->frame().text_inputs[kSearchField].text(), "");
         EXPECT_EQ(w.app->state().search_text, "");
       }},
      {"\"/\" in the focused search is typed", [](Window& w) { w.app->activate(target::Focus{kSearchField}); },
       [](Window& w) { w.type("a/"); }, [](Window& w) { EXPECT_EQ(w.app->state().search_text, "a/"); }},
      {"Enter connects the selected row", [](Window& w) { w.app->arrange().selected_connection = w.app->state().connections[1].id; },
       [](Window& w) { EXPECT_TRUE(w.key(NamedKey::Enter)); },
       [](Window& w) {
         // The second row is selected on purpose. If Enter simply took the first visible row, the
         // last comparison would catch it.
         ASSERT_TRUE(w.app->state().pending_confirmation);
         const auto* connect = std::get_if<confirmation::Connect>(&*w.app->state().pending_confirmation);
         ASSERT_NE(connect, nullptr);
         EXPECT_EQ(connect->connection, *w.app->state().selected_connection);
         EXPECT_NE(connect->connection, first_visible(w.app->state().connections, ""));
       }},
      {"Enter with nothing selected does nothing", nothing,
       [](Window& w) {
         // Settling leaves a row selected, so the selection is cleared by hand. This happens right
         // before the key, with no frame in between that could change it.
         w.app->arrange().selected_connection.reset();
         EXPECT_FALSE(w.key(NamedKey::Enter));
       },
       [](Window& w) { EXPECT_FALSE(w.app->state().pending_confirmation); }},
      {"arrows move the selection from the focused search, which keeps its text",
       [](Window& w) {
         // All three names contain "a", so typing it hides nothing and selects the first row,
         // alpha. One arrow press then lands on beta, while the text and the focus stay in the
         // search.
         w.app->activate(target::Focus{kSearchField});
         w.type("a");
       },
       [](Window& w) { EXPECT_TRUE(w.key(NamedKey::ArrowDown)); },
       [](Window& w) {
         EXPECT_EQ(w.app->state().selected_connection, id_named(w, "beta"));
         EXPECT_EQ(w.app->state().focused_field, kSearchField);
         EXPECT_EQ(w.app->state().search_text, "a");
       }},
      {"Enter never connects a selection the search hides",
       [](Window& w) {
         // The state is written directly because typing the search would itself select gamma. This
         // leaves alpha selected but filtered out, and Enter has to refuse it.
         w.app->arrange().search_text = "gamma";
         w.app->arrange().selected_connection = id_named(w, "alpha");
       },
       [](Window& w) { EXPECT_FALSE(w.key(NamedKey::Enter)); },
       [](Window& w) { EXPECT_FALSE(w.app->state().pending_confirmation); }},
      {"Escape with nothing focused dismisses the notice",
       [](Window& w) { w.app->arrange().notice = "Action cancelled."; },
       [](Window& w) { EXPECT_TRUE(w.key(NamedKey::Escape)); },
       [](Window& w) { EXPECT_FALSE(w.app->state().notice); }},
      {"Escape in the search clears it and leaves the notice",
       [](Window& w) {
         // Notice and search are both set so that one Escape has two things it could act on. It
         // clears the search, and the notice stays for a later press.
         w.app->arrange().notice = "Action cancelled.";
         w.app->activate(target::Focus{kSearchField});
         w.type("be");
       },
       [](Window& w) { EXPECT_TRUE(w.key(NamedKey::Escape)); },
       [](Window& w) {
         EXPECT_EQ(w.app->state().search_text, "");
         EXPECT_TRUE(w.app->state().notice);
       }},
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
         // The order matters: the window is made narrow and settled before the navigation is
         // toggled, then settled again so that it is fully open. Focus and text come last, to show
         // that Escape leaves them alone while the navigation is open.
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
    // A frame between arranging and pressing lets the key meet a window that reflects the arranged
    // state. No frame follows the key, so its effect must show at once.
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
  // The caret goes to the end first, because Backspace removes what lies before it. Four presses
  // must empty the port the form starts with, which the assertion confirms before anything is
  // typed.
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
  // With the caret at the start, a dropped "x" leaves the text unchanged, yet the caret ends at 2
  // and not at 0.
  EXPECT_EQ(w.app->frame().text_inputs[kPortField].caret(), 2u);
}

// Typing "pi" leaves one row; Enter must open that row, not the selection the filter hid.
TEST(Keyboard, TypingASearchSelectsTheFirstRowItLeavesAndEnterConnectsIt) {
  // With live sessions granted a row is ready, and Enter opens a confirmation to inspect instead
  // of going straight to the session page. It is declared before the window, so the setting is in
  // place when the window is built and outlasts it.
  const test_support::ScopedEnv live("REMOTE_LIVE_SESSIONS", "1");
  Window w({profile("Build Box", ConnectionKind::Ssh, "build.example", 22),
            profile("Pi Cluster Head", ConnectionKind::Ssh, "pi.example", 22)});
  w.settle();
  // Settling selects the first row. Asserting this shows that the selection really has to move
  // when "pi" hides that row.
  ASSERT_EQ(w.app->state().selected_connection, id_named(w, "Build Box"));
  w.key("/");
  w.type("pi");
  // The selection follows the typing itself, before another frame is drawn. The match ignores
  // case, as "pi" finds "Pi Cluster Head".
  EXPECT_EQ(w.app->state().selected_connection, id_named(w, "Pi Cluster Head"));
  w.frame();
  EXPECT_TRUE(w.key(NamedKey::Enter));
  ASSERT_TRUE(w.app->state().pending_confirmation);
  EXPECT_EQ(std::get<confirmation::Connect>(*w.app->state().pending_confirmation).connection,
            id_named(w, "Pi Cluster Head"));
}

// Tab walks from the search through the selected row's buttons and on through the next rows',
// back to the search after the last; Shift+Tab walks back; Enter and Space press the focused one.
TEST(Keyboard, TabWalksTheRowButtonsFromTheSearch) {
  const test_support::ScopedEnv live("REMOTE_LIVE_SESSIONS", "1");
  Window w(three_rows());
  w.settle();
  const char* const names[] = {"alpha", "beta", "gamma"};
  // Ids are looked up by name at each use, so the indexes in the steps mean alpha, beta and gamma
  // whatever order the application keeps its rows in.
  const auto id = [&](std::size_t i) { return id_named(w, names[i]); };
  w.key("/");
  w.key(NamedKey::ArrowDown);  // beta selected, from the search
  w.frame();
  struct Step {
    bool backwards;
    std::optional<RowFocus> focus;  // none: the search field has focus
  };
  // The walk starts at beta's star, since beta is the selected row, and crosses into gamma after
  // beta's Connect. One step back and forward over that border shows that both directions agree on
  // it. After gamma's Connect the focus returns to the search, and Shift+Tab from there goes back
  // to the same button. Connect takes part because the rows are ready.
  const Step steps[] = {
      {false, RowFocus{id(1), RowControl::Favorite}}, {false, RowFocus{id(1), RowControl::Edit}},
      {false, RowFocus{id(1), RowControl::Connect}},  {false, RowFocus{id(2), RowControl::Favorite}},
      {true, RowFocus{id(1), RowControl::Connect}},   {false, RowFocus{id(2), RowControl::Favorite}},
      {false, RowFocus{id(2), RowControl::Edit}},     {false, RowFocus{id(2), RowControl::Connect}},
      {false, std::nullopt},                          {true, RowFocus{id(2), RowControl::Connect}},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const Step& step = steps[i];
    SCOPED_TRACE("step " + std::to_string(i));
    EXPECT_TRUE(w.key(NamedKey::Tab, {.shift = step.backwards}));
    // The frame rebuilds the tree that is searched below, so the node found there carries the
    // focus as it is after this step.
    w.frame();
    EXPECT_EQ(w.app->state().row_focus, step.focus);
    if (!step.focus) {
      EXPECT_EQ(w.app->state().focused_field, kSearchField);
      continue;
    }
    // A row button and a text field never hold the focus together in this walk: gaining one clears
    // the other.
    EXPECT_FALSE(w.app->state().focused_field);
    EXPECT_EQ(w.app->state().selected_connection, step.focus->connection) << "the focused row is the selection";
    // Assistive tools see the same focus.
    const std::string verb = step.focus->control == RowControl::Favorite ? "favorite"
                             : step.focus->control == RowControl::Edit   ? "edit"
                                                                          : "connect";
    const auto* node = w.tree.find("remote.connection:" + step.focus->connection.to_string() + ":" + verb);
    ASSERT_NE(node, nullptr);
    // The node's state is optional, so comparing with a filled value fails both when the button is
    // reported as not focused and when nothing is reported.
    EXPECT_EQ(node->states.focused, std::optional<bool>(true));
  }

  // The arrows carry the focused button to the next row; Escape leaves the buttons.
  EXPECT_TRUE(w.key(NamedKey::ArrowUp));
  // The last step left the focus on gamma's Connect, so moving up must land on the same button of
  // beta.
  EXPECT_EQ(w.app->state().row_focus, (RowFocus{id(1), RowControl::Connect}));
  EXPECT_TRUE(w.key(NamedKey::Escape));
  EXPECT_FALSE(w.app->state().row_focus);
  // Escape drops the button focus without handing it back to the search, so nothing is focused
  // afterwards.
  EXPECT_FALSE(w.app->state().focused_field);

  // Enter presses the focused button: Edit opens the form for its row.
  w.app->activate(target::FocusRowControl{id(2), RowControl::Edit});
  w.frame();
  EXPECT_TRUE(w.key(NamedKey::Enter));
  EXPECT_EQ(w.app->state().page, Page{page::Form{true}});
  EXPECT_EQ(w.app->state().form.name, "gamma");
  EXPECT_FALSE(w.app->state().row_focus) << "row buttons hold focus only on the list";

  // Space on the star stores the favourite.
  w.app->activate(target::ShowList{});
  w.app->activate(target::FocusRowControl{id(0), RowControl::Favorite});
  w.frame();
  EXPECT_TRUE(w.key(NamedKey::Space));
  // The favourite is stored through the document; the frame runs before the row is looked up
  // again.
  w.frame();
  EXPECT_TRUE(w.app->find(id(0))->favorite);
}

TEST(Keyboard, TypingIntoSearchFiltersAtOnce) {
  Window w(three_rows());
  w.frame();
  w.key("/");
  // Capitals match lower-case names, and the match may start inside a name: "ETA" leaves "beta"
  // and hides alpha and gamma. The search text itself keeps the case it was typed in.
  w.type("ETA");
  EXPECT_EQ(w.app->state().search_text, "ETA");
  // The state changes as soon as the key arrives, but the tree still describes the previous frame,
  // so a new frame is needed before its rows are counted.
  w.frame();
  const auto* list = w.tree.find("remote.list");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->children.size(), 1u);
  EXPECT_EQ(list->children[0].name, "beta");
}

}  // namespace
}  // namespace remote::app
