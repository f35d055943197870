// Confirming and cancelling without network peers: the re-check against the current row, the
// delete flow's selection and document, the openers' notice and focus rules, and every notice
// these paths produce.
#include <gtest/gtest.h>

#include <algorithm>

#include <functional>

#include "remote/app/pages/confirm/confirm_page.hpp"
#include "remote/app/list_model.hpp"
#include "remote/app/sample_set.hpp"
#include "remote/doc/connection_document.hpp"
#include "tests/remote/app/pages/confirm/confirm_fixture.hpp"
#include "tests/support/scoped_environment.hpp"

namespace remote::app {
namespace {

using doc::ConnectionKind;
using doc::ConnectionProfile;
using testing::AppFixture;
using testing::FramePainter;
using testing::profile;

// Drives a RemoteApp through activate and checks what confirming, cancelling or refusing leaves in
// the list, the selection, the notice, the page and the shared document. An opener such as Delete
// or Connect fills pending_confirmation, and a later Confirm compares it with the row as it is
// now, then either acts or leaves a notice. Tests get between those two steps by changing the row
// directly or by merging edits from a second document. Table tests build an AppFixture for each
// case from the same two profiles, so ids taken from the members stay valid there.
class ConfirmEffects : public ::testing::Test {
 protected:
  // The Varn profile takes a sample device's endpoint id as its host and has port 0 and no user,
  // which is what its target signature is later expected to contain.
  ConfirmEffects()
      : server(profile("server", ConnectionKind::Ssh, "server.example", 22)),
        studio(profile("studio", ConnectionKind::Varn, sample_devices()[0].endpoint_id, 0,
                       doc::AuthMethod::DeviceIdentity)),
        fixture({server, studio}) {}

  RemoteApp& app() { return *fixture.app; }
  void activate(const UiTarget& target) { app().activate(target, fixture.document); }

  // Members are initialised in declaration order: the environment override is in place before the
  // app is built, and both profiles exist before the fixture takes them.
  test_support::ScopedEnv no_live_sessions{"REMOTE_LIVE_SESSIONS", std::nullopt};
  ConnectionProfile server;
  ConnectionProfile studio;
  AppFixture fixture;
  // A fresh random id that belongs to neither profile.
  varn_base::Uuid missing = varn_base::Uuid::generate_v4();
};

TEST_F(ConfirmEffects, NoticesOfTheWindowPathsWithoutAHostKeyReport) {
  struct Case {
    const char* what;
    std::function<void(RemoteApp&, varn_doc::Document&)> act;
    const char* notice;
    // False only for the case that erases the row itself; it also picks the expected list size, 2
    // or 1.
    bool row_kept;
  };
  // Taken from the member profile, yet valid in every case, because each local app is built from
  // that same profile.
  const varn_base::Uuid id = server.id;
  const std::string signature = target_signature(server);
  const Case cases[] = {
      {"delete of an unknown id",
       [&](RemoteApp& app, varn_doc::Document& d) { app.activate(target::Delete{missing}, d); },
       "That saved connection no longer exists.", true},
      {"trust without a key awaiting trust",
       [&](RemoteApp& app, varn_doc::Document& d) { app.activate(target::TrustHostKey{id}, d); },
       "No new SSH host key is waiting for trust. Changed keys must be forgotten before they can be reviewed again.",
       true},
      {"forget without a changed key",
       [&](RemoteApp& app, varn_doc::Document& d) { app.activate(target::ForgetHostKey{id}, d); },
       "Only a currently changed SSH host key can be forgotten. Reconnect to revalidate this target first.", true},
      {"confirmed after the row went away",
       [&](RemoteApp& app, varn_doc::Document& d) {
         // The dialog has to open while the row still exists, otherwise Delete would give the
         // unknown-id notice instead. Erasing the row afterwards leaves Confirm to discover the
         // loss.
         app.activate(target::Delete{id}, d);
         std::erase_if(app.arrange().connections, [&](const ConnectionProfile& p) { return p.id == id; });
         app.activate(target::Confirm{}, d);
       },
       "The saved connection was removed before confirmation.", false},
      {"confirmed after the port changed",
       [&](RemoteApp& app, varn_doc::Document& d) {
         // The dialog was opened for port 22, so moving the live row to 2222 makes the target
         // differ at Confirm.
         app.activate(target::Delete{id}, d);
         app.arrange().find(id)->port = 2222;
         app.activate(target::Confirm{}, d);
       },
       "This connection changed while confirmation was open. Review the current profile, then try again.", true},
      {"trust confirmed with no session reporting the key",
       [&](RemoteApp& app, varn_doc::Document& d) {
         // The opener refuses when no key is reported, as an earlier case shows, so the pending
         // confirmation is written straight into the state. Its signature matches the row, which
         // leaves the missing key report as the reason for the refusal.
         app.arrange().pending_confirmation = confirmation::TrustHostKey{id, signature, {"ssh-ed25519", "SHA256:demo"}};
         app.activate(target::Confirm{}, d);
       },
       "The observed SSH host key changed before it was trusted. Review it again.", true},
      {"forget confirmed with no changed key reported",
       [&](RemoteApp& app, varn_doc::Document& d) {
         // Set directly for the same reason as the trust case: the opener would not get this far
         // without a changed key.
         app.arrange().pending_confirmation = confirmation::ForgetHostKey{id, signature};
         app.activate(target::Confirm{}, d);
       },
       "The SSH host key is no longer the changed key you approved for removal. Reconnect to review it again.", true},
      {"cancelled",
       [&](RemoteApp& app, varn_doc::Document& d) {
         app.activate(target::Delete{id}, d);
         app.activate(target::CancelConfirmation{}, d);
       },
       "Action cancelled. No connection or profile was changed.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Some cases erase a row or change its port, so sharing one app would carry that into the next
    // case.
    AppFixture local({server, studio});
    c.act(*local.app, local.document);
    EXPECT_EQ(local.app->state().notice, c.notice);
    // Whatever the outcome, no dialog may stay open, no session may start and the list must still
    // be the page shown.
    EXPECT_FALSE(local.app->state().pending_confirmation);
    EXPECT_EQ(local.app->find(id) != nullptr, c.row_kept);
    EXPECT_EQ(local.app->state().connections.size(), c.row_kept ? 2u : 1u);
    EXPECT_FALSE(local.app->active_session());
    EXPECT_TRUE(std::holds_alternative<page::List>(local.app->state().page));
  }
}

TEST_F(ConfirmEffects, OnlyTheTargetFieldsBlockAConfirmation) {
  struct Case {
    const char* what;
    std::function<void(ConnectionProfile&)> change;
    // True when the edit must stop the delete, so the row survives and the notice is set.
    bool refused;
  };
  // The first four edits leave the target as it was; the last five alter kind, host, port, user or
  // authentication. The host case changes only one letter's case, so hosts have to be compared
  // exactly.
  const Case cases[] = {
      {"name", [](ConnectionProfile& p) { p.name = "renamed"; }, false},
      {"group", [](ConnectionProfile& p) { p.group = "lab"; }, false},
      {"favourite", [](ConnectionProfile& p) { p.favorite = !p.favorite; }, false},
      {"last used", [](ConnectionProfile& p) { p.last_used = "just now"; }, false},
      {"kind", [](ConnectionProfile& p) { p.kind = ConnectionKind::Vnc; }, true},
      {"host", [](ConnectionProfile& p) { p.host = "Server.example"; }, true},
      {"port", [](ConnectionProfile& p) { p.port = 23; }, true},
      {"user", [](ConnectionProfile& p) { p.user = "root"; }, true},
      {"authentication", [](ConnectionProfile& p) { p.auth = doc::AuthMethod::PublicKey; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AppFixture local({server, studio});
    local.app->activate(target::Delete{server.id}, local.document);
    // The edit lands after the dialog opened and before Confirm, the only window in which the
    // re-check matters.
    c.change(*local.app->arrange().find(server.id));
    local.app->activate(target::Confirm{}, local.document);
    // A row that is still there means the delete was refused; a missing row means it went through,
    // and then no notice is expected either.
    EXPECT_EQ(local.app->find(server.id) != nullptr, c.refused);
    EXPECT_EQ(local.app->state().notice, c.refused ? std::optional<std::string>("This connection changed while confirmation "
                                                                        "was open. Review the current profile, then "
                                                                        "try again.")
                                           : std::nullopt);
  }
}

// A second replica of the shared document: what another device of the user writes.
class ConfirmAcrossReplicas : public ConfirmEffects {
 protected:
  // The app and the document are synchronised before the copy is taken, so the other replica
  // starts with the rows the tests rename, change or delete there. The dialog opens last, so each
  // of those edits arrives while it is pending.
  void SetUp() override {
    app().synchronise(fixture.document);
    other.merge(fixture.document);
    activate(target::Delete{server.id});
  }
  // Merging changes only the document; synchronise then carries the result into the app's rows,
  // which are what the dialog and Confirm look at.
  void arrive_from_other() {
    fixture.document.merge(other);
    app().synchronise(fixture.document);
  }
  // Looks in the document rather than the app's list, to show whether a delete was really written.
  // It matches by id only, so changed fields do not count.
  bool stored(const ConnectionProfile& p) {
    const auto loaded = doc::load_connections(fixture.document);
    return std::ranges::find(loaded, p.id, &ConnectionProfile::id) != loaded.end();
  }

  // Has an actor of its own, so its edits merge as those of a separate writer.
  varn_doc::Document other = varn_doc::Document::with_random_actor();
  FramePainter painter;
};

TEST_F(ConfirmAcrossReplicas, RenameElsewhereRetitlesTheDialogAndDeleteStillGoesThrough) {
  EXPECT_NE(painter.paint(app()).find_text("Delete server?"), nullptr);
  ASSERT_TRUE(doc::rename_connection(other, server.id, "old box"));
  arrive_from_other();
  ASSERT_TRUE(app().state().pending_confirmation);  // document changes leave the dialog open
  // The title follows the current row on each paint, so the new name shows without reopening the
  // dialog.
  EXPECT_NE(painter.paint(app()).find_text("Delete old box?"), nullptr);

  activate(target::Confirm{});
  EXPECT_EQ(app().find(server.id), nullptr);
  EXPECT_FALSE(stored(server));
  EXPECT_TRUE(stored(studio));
  EXPECT_FALSE(app().state().notice);
}

TEST_F(ConfirmAcrossReplicas, PortChangeElsewhereRefusesTheDelete) {
  ConnectionProfile moved = server;
  // Port 22 becomes 2200, a target field, so unlike the rename this must block the delete.
  moved.port = 2200;
  ASSERT_TRUE(doc::upsert_connection(other, moved));
  arrive_from_other();
  activate(target::Confirm{});
  EXPECT_EQ(app().state().notice,
            "This connection changed while confirmation was open. Review the current profile, then try again.");
  EXPECT_NE(app().find(server.id), nullptr);
  EXPECT_TRUE(stored(server));
}

TEST_F(ConfirmAcrossReplicas, ConnectDialogOfADeletedProfileSaysSoAndRefuses) {
  // SetUp left the delete dialog open; it is closed first so the test starts from a clean state.
  activate(target::CancelConfirmation{});
  activate(target::Connect{studio.id});
  ASSERT_TRUE(std::holds_alternative<confirmation::Connect>(*app().state().pending_confirmation));
  const std::string address = display_address(studio);
  // Finding the address now gives meaning to its absence later: the text can be found while the
  // profile exists.
  ASSERT_NE(painter.paint(app()).find_text(address), nullptr);  // the address line while it exists

  ASSERT_TRUE(doc::delete_connection(other, studio.id));
  arrive_from_other();
  const auto scene = painter.paint(app());
  // With no row to name, the title falls back to a general question, and the dialog stays open
  // instead of vanishing.
  EXPECT_NE(scene.find_text("Connect to this saved connection?"), nullptr);
  EXPECT_EQ(scene.find_text(address), nullptr);
  const std::vector<std::string> expected_texts = {
      "Connect to this saved connection?",
      "This opens a live remote session. Remote will recheck the saved target and access before anything is sent.",
      "Cancel", "Connect"};
  // The dialog draws last, over the list page: its texts are the final runs of the scene.
  std::vector<std::string> texts;
  for (const auto* run : scene.text_runs()) {
    texts.push_back(run->text);
  }
  // Everything from the title to the end must match, so one extra line would fail. If the title is
  // missing, the range is empty and fails as well.
  const auto dialog_start = std::find(texts.begin(), texts.end(), expected_texts.front());
  EXPECT_EQ(std::vector<std::string>(dialog_start, texts.end()), expected_texts);

  activate(target::Confirm{});
  EXPECT_EQ(app().state().notice, "The saved connection was removed before confirmation.");
  EXPECT_FALSE(app().active_session());
  EXPECT_TRUE(std::holds_alternative<page::List>(app().state().page));
}

TEST_F(ConfirmEffects, DeletingMovesTheSelectionToTheFirstRemainingVisibleRow) {
  // Document order c, a, fav; visible order fav (favourite first), a, c.
  auto c = profile("c", ConnectionKind::Ssh, "c.example", 22);
  auto a = profile("a", ConnectionKind::Ssh, "a.example", 22);
  auto fav = profile("fav", ConnectionKind::Ssh, "f.example", 22);
  fav.favorite = true;
  AppFixture local({c, a, fav});
  RemoteApp& app = *local.app;
  // The initial selection is the first visible row, although fav is last in document order.
  ASSERT_EQ(app.state().selected_connection, fav.id);
  auto delete_confirmed = [&](const ConnectionProfile& p) {
    app.activate(target::Delete{p.id}, local.document);
    app.activate(target::Confirm{}, local.document);
    EXPECT_EQ(app.find(p.id), nullptr) << p.name;
  };

  // With fav gone the visible order is a, c. Picking a shows that the choice follows that order,
  // since c comes first in the document.
  delete_confirmed(fav);
  EXPECT_EQ(app.state().selected_connection, a.id);

  // Deleting a row that is not selected keeps the selection.
  delete_confirmed(c);
  EXPECT_EQ(app.state().selected_connection, a.id);

  // The search filter applies: the first remaining visible row, not the first in the list.
  auto b = profile("b", ConnectionKind::Ssh, "b.example", 22);
  // The list is now a, b, bb. With the filter "bb" only the last is visible, so deleting the
  // selected a must skip b and select bb.
  auto bb = profile("bb", ConnectionKind::Ssh, "bb.example", 22);
  app.arrange().connections.push_back(b);
  app.arrange().connections.push_back(bb);
  app.arrange().search_text = "bb";
  app.arrange().selected_connection = a.id;
  delete_confirmed(a);
  EXPECT_EQ(app.state().selected_connection, bb.id);

  // Clearing the filter makes b visible again; deleting bb and then b empties the list, and the
  // selection must become empty too.
  app.arrange().search_text.clear();
  delete_confirmed(bb);
  delete_confirmed(b);
  EXPECT_TRUE(app.state().connections.empty());
  EXPECT_FALSE(app.state().selected_connection);
  EXPECT_FALSE(app.state().notice);
}

TEST_F(ConfirmEffects, OpeningClearsTheNoticeAndBlursButHostKeyOpenersLeaveBoth) {
  activate(target::Edit{server.id});
  ASSERT_EQ(app().state().focused_field, kNameField);
  // A refused opener must not disturb the user's typing, so only the notice changes.
  activate(target::TrustHostKey{server.id});  // nothing to trust: a notice, focus kept
  EXPECT_TRUE(app().state().notice);
  EXPECT_EQ(app().state().focused_field, kNameField);
  EXPECT_FALSE(app().state().pending_confirmation);

  activate(target::Delete{server.id});
  EXPECT_FALSE(app().state().notice);
  EXPECT_FALSE(app().state().focused_field);
  EXPECT_TRUE(app().state().form.name_touched);  // leaving the form field shows its problems
  EXPECT_TRUE(std::holds_alternative<page::Form>(app().state().page));  // the page stays underneath

  // Opening another replaces the pending one.
  activate(target::Connect{studio.id});
  // The signature joins kind, host, port, user and authentication with bars. Here the port is 0
  // and the user is empty, hence the two bars in a row.
  EXPECT_EQ(app().state().pending_confirmation,
            PendingConfirmation(confirmation::Connect{studio.id, "Varn|" + studio.host + "|0||Device identity"}));
}

TEST_F(ConfirmEffects, ConfirmedDeleteOfTheProfileInTheFormReturnsToTheList) {
  activate(target::Edit{studio.id});
  activate(target::Delete{studio.id});
  activate(target::Confirm{});
  EXPECT_TRUE(std::holds_alternative<page::List>(app().state().page));

  // A form on another profile stays open.
  activate(target::Edit{server.id});
  // The first half deleted studio, so it is put back in the list directly to give the second
  // delete a row to remove.
  app().arrange().connections.push_back(studio);
  activate(target::Delete{studio.id});
  activate(target::Confirm{});
  EXPECT_TRUE(std::holds_alternative<page::Form>(app().state().page));
}

TEST_F(ConfirmEffects, ConfirmedConnectOpensTheSessionPage) {
  activate(target::Connect{studio.id});
  ASSERT_TRUE(app().state().pending_confirmation);
  activate(target::Confirm{});
  EXPECT_EQ(app().state().page, Page(page::Session{studio.id}));
  EXPECT_EQ(app().state().sessions.active_connection(), studio.id);
  EXPECT_FALSE(app().state().notice);
  EXPECT_FALSE(app().state().pending_confirmation);

  // Confirm with nothing pending does nothing.
  const auto generation = app().state().sessions.last_key.value;
  activate(target::Confirm{});
  EXPECT_EQ(app().state().sessions.last_key.value, generation);
  EXPECT_FALSE(app().state().notice);
}

}  // namespace
}  // namespace remote::app
