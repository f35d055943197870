// `update` alone: no window, no network, no store. What a user does becomes state, and what must
// happen outside becomes requested effects, in order.
#include "remote/app/update/update.hpp"

#include <gtest/gtest.h>

#include "tests/remote/app/app_fixture.hpp"
#include "tests/support/scoped_environment.hpp"

namespace remote::app {
namespace {

using doc::ConnectionKind;
using testing::profile;

// Holds the state and effect queue that `update` works on, so each test can send targets and
// compare the effects they request. Nothing carries those effects out: where an outcome matters,
// the test sends it back as another target, such as SessionRead for a transport's status or
// HostKeyChanged for the trust store's answer. Session keys count up from 1 in each new instance,
// which is why expected effects can name them. The list passed in must not be empty, because its
// first row becomes the selection.
struct Updating {
  // SSH profiles count as ready to connect only where live sessions are granted.
  test_support::ScopedEnv live_sessions{"REMOTE_LIVE_SESSIONS", "1"};
  AppState state;
  Effects effects;

  explicit Updating(std::vector<doc::ConnectionProfile> connections) {
    state.connections = std::move(connections);
    state.selected_connection = state.connections.front().id;
  }
  // Runs one target and hands back what it asked for.
  std::vector<Effect> run(const UiTarget& target) {
    update(state, target, effects);
    // Taking the effects empties the queue, so each run returns only what its own target asked
    // for.
    return effects.take();
  }
};

const ssh::HostKeyIdentity kObserved{"ssh-ed25519", "SHA256:observed"};

TEST(Update, AConnectFromTheListStartsATransportOnlyOnceConfirmed) {
  const auto server = profile("build", ConnectionKind::Ssh, "build.example", 22);
  Updating u({server});

  EXPECT_TRUE(u.run(target::Connect{server.id}).empty()) << "nothing happens before the user confirms";
  ASSERT_TRUE(u.state.pending_confirmation);
  EXPECT_TRUE(std::holds_alternative<confirmation::Connect>(*u.state.pending_confirmation));

  auto started = server;
  // Confirming stamps the row before the transport starts, so the expected effect carries the
  // stamped profile and not the one first passed in.
  started.last_used = "just now";
  EXPECT_EQ(u.run(target::Confirm{}), (std::vector<Effect>{effect::StartTransport{SessionKey{1}, started}}));
  EXPECT_FALSE(u.state.pending_confirmation);
  EXPECT_EQ(u.state.page, Page(page::Session{server.id}));
  EXPECT_EQ(u.state.sessions.active_connection(), server.id);

  // Connecting again replaces the session: the old transport stops before the new one starts.
  u.run(target::Connect{server.id});
  // Key 2 is new although the connection is the same, so anything reported for key 1 can be told
  // apart from the new session.
  EXPECT_EQ(u.run(target::Confirm{}), (std::vector<Effect>{effect::StopTransport{SessionKey{1}},
                                                           effect::StartTransport{SessionKey{2}, started}}));
  // The old entry was replaced; two entries would mean that the stopped session was kept.
  EXPECT_EQ(u.state.sessions.entries.size(), 1u);

  EXPECT_EQ(u.run(target::Disconnect{}), (std::vector<Effect>{effect::StopTransport{SessionKey{2}}}));
  EXPECT_EQ(u.state.page, Page(page::List{}));
  EXPECT_FALSE(u.state.sessions.active);
}

TEST(Update, ConnectRequestsThatNeedNoConfirmation) {
  const auto rdp = profile("desk", ConnectionKind::Rdp, "desk.example", 3389);
  const auto server = profile("build", ConnectionKind::Ssh, "build.example", 22);
  Updating u({rdp, server});

  // A profile this build cannot connect goes straight to the page that says why, with no transport.
  EXPECT_EQ(u.run(target::Connect{rdp.id}),
            (std::vector<Effect>{effect::ShowUnavailable{SessionKey{1}, doc::Readiness::BackendUnavailable,
                                                         ConnectionKind::Rdp}}));
  // The session page opens even without a transport, and the refusal above still used up key 1.
  EXPECT_EQ(u.state.page, Page(page::Session{rdp.id}));

  // A fresh random id stands for a row that vanished between drawing the list and the click.
  const auto unknown = varn_base::Uuid::generate_v4();
  EXPECT_TRUE(u.run(target::Connect{unknown}).empty());
  EXPECT_EQ(u.state.notice, "That saved connection no longer exists.");
}

TEST(Update, ConfirmingReChecksTheProfile) {
  const auto server = profile("build", ConnectionKind::Ssh, "build.example", 22);
  struct Case {
    const char* what;
    // Changes the state directly while the dialog is open, as a merged document might.
    std::function<void(AppState&)> meanwhile;
    std::string notice;
  };
  const Case cases[] = {
      {"the port changed", [](AppState& s) { s.connections[0].port = 2222; },
       "This connection changed while confirmation was open. Review the current profile, then try again."},
      {"the row went away", [](AppState& s) { s.connections.clear(); },
       "The saved connection was removed before confirmation."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both dialogs share the check, so two changes and two openers give four combinations, each
    // with a fresh state.
    for (const UiTarget& opener : {UiTarget(target::Connect{server.id}), UiTarget(target::Delete{server.id})}) {
      Updating u({server});
      u.run(opener);
      c.meanwhile(u.state);
      // No effect may leave: the user agreed to a profile that is no longer the one in the list.
      EXPECT_TRUE(u.run(target::Confirm{}).empty());
      EXPECT_EQ(u.state.notice, c.notice);
      EXPECT_FALSE(u.state.pending_confirmation);
    }
  }
}

// Retry on the session page counts attempts, each failure keeps when it happened, and leaving
// the page starts the count again.
TEST(Update, RetriesCountAttemptsAndKeepWhenEachFailed) {
  const auto server = profile("build", ConnectionKind::Ssh, "build.example", 22);
  const auto other = profile("other", ConnectionKind::Ssh, "other.example", 22);
  Updating u({server, other});
  const auto first_failure = std::chrono::system_clock::time_point(std::chrono::seconds(1000));
  const auto fail = [&](std::chrono::system_clock::time_point at) {
    // Reads the active key at the time of the call, so a session must be running, and a retry is
    // reported under its new key.
    u.run(target::SessionRead{*u.state.sessions.active, session::SessionStatus::failed("refused"), std::nullopt, at});
  };

  // StartSession skips the confirmation that Connect asks for.
  u.run(target::StartSession{server.id});
  EXPECT_EQ(u.state.sessions.active_entry()->attempt, 1u);
  EXPECT_FALSE(u.state.sessions.active_entry()->failed_at);
  fail(first_failure);
  fail(first_failure + std::chrono::seconds(5));  // the same failure read again keeps its time
  // The second report came at 1005 seconds, but the stored time stays at 1000, when this attempt
  // first failed.
  EXPECT_EQ(u.state.sessions.active_entry()->failed_at, first_failure);

  u.run(target::Connect{server.id});  // Retry
  u.run(target::Confirm{});
  // The count carries over because the same connection is started again while its session is still
  // active.
  EXPECT_EQ(u.state.sessions.active_entry()->attempt, 2u);
  EXPECT_FALSE(u.state.sessions.active_entry()->failed_at) << "the new attempt has not failed yet";
  fail(first_failure + std::chrono::seconds(7));
  // The new attempt records its own time, 1007 seconds, since the retry had cleared the old one.
  EXPECT_EQ(u.state.sessions.active_entry()->failed_at, first_failure + std::chrono::seconds(7));

  u.run(target::StartSession{other.id});
  EXPECT_EQ(u.state.sessions.active_entry()->attempt, 1u) << "another connection starts its own count";
  u.run(target::Disconnect{});
  // The same connection as before, but Disconnect removed the active session, so there is no count
  // to continue.
  u.run(target::StartSession{other.id});
  EXPECT_EQ(u.state.sessions.active_entry()->attempt, 1u) << "leaving the page starts the count again";
}

TEST(Update, ADeleteWritesTheDocumentOnlyOnceConfirmed) {
  const auto a = profile("a", ConnectionKind::Ssh, "a.example", 22);
  const auto b = profile("b", ConnectionKind::Ssh, "b.example", 22);
  Updating u({a, b});

  EXPECT_TRUE(u.run(target::Delete{a.id}).empty());
  // The row stays while the dialog is open; only Confirm may remove it.
  EXPECT_EQ(u.state.connections.size(), 2u);
  EXPECT_TRUE(u.run(target::CancelConfirmation{}).empty());
  EXPECT_EQ(u.state.notice, "Action cancelled. No connection or profile was changed.");

  u.run(target::Delete{a.id});
  EXPECT_FALSE(u.state.notice) << "opening a confirmation clears the old notice";
  // Confirm does two things: it removes the row from the list at once and requests the matching
  // change to the document as an effect.
  EXPECT_EQ(u.run(target::Confirm{}), (std::vector<Effect>{effect::DispatchAction{actions::DeleteConnection{a.id}}}));
  ASSERT_EQ(u.state.connections.size(), 1u);
  EXPECT_EQ(u.state.connections[0].id, b.id);
  EXPECT_EQ(u.state.selected_connection, b.id) << "the selection moves off the deleted row";
}

// A session whose server showed `problem` for its key, as a tick would have read it.
void refused_with(Updating& u, const doc::ConnectionProfile& server, ssh::HostKeyProblem problem) {
  u.run(target::StartSession{server.id});
  // The key is read after StartSession has run, so the problem belongs to the session just started
  // and not to one it replaced.
  u.run(target::SessionRead{*u.state.sessions.active, session::SessionStatus::failed("host key"), std::move(problem)});
}

TEST(Update, TrustingAKeyWritesTheTrustStoreThenReconnects) {
  const auto server = profile("build", ConnectionKind::Ssh, "build.example", 22);
  Updating u({server});

  // No session has reported a key problem yet, so there is nothing to trust and no dialog opens.
  EXPECT_TRUE(u.run(target::TrustHostKey{server.id}).empty());
  EXPECT_EQ(u.state.notice,
            "No new SSH host key is waiting for trust. Changed keys must be forgotten before they can be reviewed "
            "again.");

  refused_with(u, server, ssh::HostKeyProblem{ssh::HostKeyProblem::NeedsTrust{kObserved}});
  EXPECT_TRUE(u.run(target::TrustHostKey{server.id}).empty());
  ASSERT_TRUE(u.state.pending_confirmation);
  // Copied from the state and not from `server`, because the row can differ by now, for example in
  // last_used.
  const doc::ConnectionProfile reviewed = u.state.connections[0];  // as the dialog showed it
  // The effect carries the reviewed profile and the exact key shown, so what is written is what
  // the user agreed to.
  EXPECT_EQ(u.run(target::Confirm{}),
            (std::vector<Effect>{effect::ChangeHostKey{HostKeyChange::Trust, reviewed, kObserved}}));

  // The store's answer comes back: a refusal is shown, a success reconnects.
  EXPECT_TRUE(u.run(target::HostKeyChanged{HostKeyChange::Trust, server.id,
                                           HostKeyFailure{HostKeyError::KeyNoLongerAwaitingTrust, {}}})
                  .empty());
  // A refusal only sets the notice: the effects above are empty, so the running session is neither
  // stopped nor restarted.
  EXPECT_EQ(u.state.notice, "The observed SSH host key changed before it was trusted. Review it again.");
  const auto effects = u.run(target::HostKeyChanged{HostKeyChange::Trust, server.id, std::nullopt});
  // Asserted before indexing. The old transport must stop first, and only then may the new one
  // start.
  ASSERT_EQ(effects.size(), 2u);
  EXPECT_EQ(effects[0], Effect(effect::StopTransport{SessionKey{1}}));
  EXPECT_TRUE(std::holds_alternative<effect::StartTransport>(effects[1]));
}

TEST(Update, ForgettingAChangedKeyWritesTheTrustStoreThenEndsTheSession) {
  const auto server = profile("build", ConnectionKind::Ssh, "build.example", 22);
  Updating u({server});
  refused_with(u, server, ssh::HostKeyProblem{ssh::HostKeyProblem::NeedsTrust{kObserved}});
  EXPECT_TRUE(u.run(target::ForgetHostKey{server.id}).empty());
  EXPECT_EQ(u.state.notice,
            "Only a currently changed SSH host key can be forgotten. Reconnect to revalidate this target first.")
      << "a key that is only new is trusted, not forgotten";

  // This starts a second session, which is why the stop expected at the end names key 2.
  refused_with(u, server, ssh::HostKeyProblem{ssh::HostKeyProblem::Changed{{"ssh-rsa", "SHA256:pinned"}, kObserved}});
  u.run(target::ForgetHostKey{server.id});
  const doc::ConnectionProfile reviewed = u.state.connections[0];
  // Forgetting names no key, since the pin is dropped whichever key the server now shows.
  EXPECT_EQ(u.run(target::Confirm{}),
            (std::vector<Effect>{effect::ChangeHostKey{HostKeyChange::Forget, reviewed, std::nullopt}}));
  // Unlike trusting, this ends with the stop alone: no StartTransport follows, and the user has to
  // reconnect to see the next key.
  EXPECT_EQ(u.run(target::HostKeyChanged{HostKeyChange::Forget, server.id, std::nullopt}),
            (std::vector<Effect>{effect::StopTransport{SessionKey{2}}}));
  EXPECT_EQ(u.state.notice, "Forgot the local SSH host-key pin. Reconnect to review the next key before trusting it.");
  EXPECT_EQ(u.state.page, Page(page::List{}));
}

TEST(Update, TheFirstDocumentIsSeededOrAdopted) {
  const auto a = profile("a", ConnectionKind::Ssh, "a.example", 22);
  const auto b = profile("b", ConnectionKind::Ssh, "b.example", 22);
  {
    Updating u({a});
    // Nothing has been adopted yet and the document is empty, so the list in memory is offered as
    // its first content.
    EXPECT_EQ(u.run(target::DocumentLoaded{{}}), (std::vector<Effect>{effect::SeedDocument{{a}}}));
    EXPECT_TRUE(u.state.document_adopted);
    EXPECT_TRUE(u.run(target::DocumentLoaded{{}}).empty()) << "seeding happens once";
    // Once adopted, an empty document means that the rows were deleted, so the list empties too
    // and is not written back.
    EXPECT_TRUE(u.state.connections.empty());
  }
  Updating u({a});
  EXPECT_TRUE(u.run(target::DocumentLoaded{{b}}).empty()) << "a document with rows wins";
  EXPECT_EQ(u.state.connections, std::vector<doc::ConnectionProfile>{b});
  EXPECT_EQ(u.state.selected_connection, b.id);

  // The shown session's profile deleted elsewhere ends the session.
  u.run(target::StartSession{b.id});
  // Only a is left in the document, so the session shown for b has lost its profile.
  EXPECT_EQ(u.run(target::DocumentLoaded{{a}}), (std::vector<Effect>{effect::StopTransport{SessionKey{1}}}));
  EXPECT_EQ(u.state.page, Page(page::List{}));
}

TEST(Update, LeavingAFormFieldShowsItsProblemsButOpeningAFormDoesNot) {
  const auto a = profile("a", ConnectionKind::Ssh, "a.example", 22);
  Updating u({a});
  u.run(target::NewConnection{});
  EXPECT_EQ(u.state.focused_field, kNameField);
  // Moving the focus away from the name marks that field as touched; the host was only entered, so
  // it stays unmarked.
  u.run(target::Focus{kHostField});
  EXPECT_TRUE(u.state.form.name_touched);
  EXPECT_FALSE(u.state.form.host_touched);
  // The focus is on the old form's host when the new form replaces it, which must not count as
  // leaving that field.
  u.run(target::Edit{a.id});
  EXPECT_FALSE(u.state.form.host_touched) << "the field left on the old form marks nothing on the new one";
  EXPECT_EQ(u.state.focused_field, kNameField);

  // A save that fails focuses the field to fix and asks for nothing.
  u.run(target::EditField{kHostField, ""});
  // An empty host makes the save fail without an effect, so neither the document nor the list is
  // changed.
  EXPECT_TRUE(u.run(target::Save{}).empty());
  EXPECT_EQ(u.state.focused_field, kHostField);
  // After a failed save the form counts as submitted, whichever fields the user has visited.
  EXPECT_TRUE(u.state.form.submitted);
  u.run(target::EditField{kHostField, "b.example"});
  const auto saved = u.run(target::Save{});
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<effect::DispatchAction>(saved[0]));
  // The list is updated in the same step that requests the document change, so the user need not
  // wait for the document to come back.
  EXPECT_EQ(u.state.connections[0].host, "b.example") << "the list shows the edit before the document does";
  EXPECT_EQ(u.state.page, Page(page::List{}));
}

}  // namespace
}  // namespace remote::app

namespace remote::app {
namespace {

// Everything but the id is fixed, so tests can present the same question again or a new one just
// by choosing the number.
ssh::LoginPrompt two_questions(std::uint64_t id) {
  return ssh::LoginPrompt{.id = id,
                          .kind = ssh::LoginPrompt::Kind::ServerQuestions,
                          .login = "ana@build.example",
                          .name = "",
                          .instruction = "",
                          .fields = {{"Password: ", false}, {"Verification code: ", true}}};
}

// The key is fixed at 1, so this fits only the first session a test starts. The optional prompt is
// what the transport is currently asking.
target::SessionRead asking(std::optional<ssh::LoginPrompt> prompt) {
  return target::SessionRead{.key = SessionKey{1},
                             .status = session::SessionStatus::connecting(),
                             .host_key = std::nullopt,
                             .at = {},
                             .prompt = std::move(prompt)};
}

TEST(Update, ALoginQuestionIsAnsweredOrCancelledThroughEffectsThatCarryNoAnswer) {
  const auto server = profile("build", ConnectionKind::Ssh, "build.example", 22);
  Updating u({server});
  u.run(target::StartSession{server.id});
  EXPECT_TRUE(u.run(target::SubmitPrompt{}).empty()) << "nothing to answer before a question";

  u.run(asking(two_questions(7)));
  // asking() has to be checked before the focus is read through it.
  ASSERT_TRUE(u.state.asking());
  EXPECT_EQ(u.state.asking()->prompt_focus, 0u);
  u.run(target::FocusPromptField{1});
  EXPECT_EQ(u.state.asking()->prompt_focus, 1u);
  // Two fields give the valid positions 0 and 1, so 2 is ignored and not clamped or wrapped.
  u.run(target::FocusPromptField{2});
  EXPECT_EQ(u.state.asking()->prompt_focus, 1u) << "there is no third field";
  u.run(asking(two_questions(7)));
  EXPECT_EQ(u.state.asking()->prompt_focus, 1u) << "the same question read again keeps the focus";
  // The fields are identical to those of question 7; the id alone marks this as a new question and
  // moves the focus from 1 back to 0.
  u.run(asking(two_questions(8)));
  EXPECT_EQ(u.state.asking()->prompt_focus, 0u) << "a new question starts at its first field";

  // The effect names the session and question 8, the latest one read, and holds none of the typed
  // text.
  EXPECT_EQ(u.run(target::SubmitPrompt{}), (std::vector<Effect>{effect::AnswerPrompt{SessionKey{1}, 8}}));
  EXPECT_FALSE(u.state.asking()) << "the card goes as the answers leave";
  EXPECT_TRUE(u.run(target::SubmitPrompt{}).empty()) << "answered once only";

  u.run(asking(two_questions(9)));
  // Cancelling names its question in the same way, so the waiting transport can tell which one was
  // given up.
  EXPECT_EQ(u.run(target::CancelPrompt{}), (std::vector<Effect>{effect::CancelPrompt{SessionKey{1}, 9}}));
  EXPECT_FALSE(u.state.asking());
}

TEST(Update, OnlyTheShownSessionsQuestionIsAnswered) {
  const auto server = profile("build", ConnectionKind::Ssh, "build.example", 22);
  Updating u({server});
  u.run(target::StartSession{server.id});
  u.run(asking(two_questions(3)));
  // Showing the list leaves the session active; only its page is no longer on view.
  u.run(target::ShowList{});
  EXPECT_FALSE(u.state.asking()) << "the list does not show the card";
  EXPECT_TRUE(u.run(target::SubmitPrompt{}).empty());
  // Cancelling is ignored as well, so a question that is out of sight can be neither answered nor
  // dropped.
  EXPECT_TRUE(u.run(target::CancelPrompt{}).empty());
  // Read from the session entry, because asking() reports nothing while the list is shown.
  ASSERT_TRUE(u.state.sessions.active_entry()->prompt) << "the question still waits for the user";
  EXPECT_EQ(u.state.sessions.active_entry()->prompt->id, 3u);
}

}  // namespace
}  // namespace remote::app
