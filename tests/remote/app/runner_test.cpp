// The operation runner without network peers: every refusal text and code it produces, the
// remembered operation's life, and the session slot's bookkeeping.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "platform/ui/fabric/device_session_event.hpp"
#include "remote/actions/encoding.hpp"
#include "remote/app/sample_set.hpp"
#include "tests/remote/app/app_fixture.hpp"
#include "tests/support/scoped_environment.hpp"

namespace remote::app {
namespace {

namespace op = varn_ui::app::operation;
using actions::RemoteOperation;
using doc::ConnectionKind;
using session::SessionStatus;
using test_support::ScopedEnv;
using testing::AppFixture;
using testing::profile;

// Calls the app's operation entry points directly and compares their results, with no process or
// window. An operation is encoded to its payload and then either run, which answers at once, or
// started with a ticket, which leaves it in running_operation until a poll with that ticket
// reports the end. Poll decides from the session's status, from a text reply, and from the session
// key the operation remembered, which tells its own session from a later one. Many tests put a
// display-only session in place to pose a status without a peer.
constexpr varn_ui::app::RequestedKind kBackground = varn_ui::app::RequestedKind::Background;
constexpr varn_ui::app::RequestedKind kView = varn_ui::app::RequestedKind::View;
constexpr varn_ui::app::Ticket kTicket{1, 2, 3};
// Differs from kTicket, so it stands for a second caller whose polls and cancels must not touch
// the first caller's operation.
constexpr varn_ui::app::Ticket kOtherTicket{9};

// Operations go in as encoded text, so these tests also pass through the decoding that a caller's
// payload would meet.
std::string payload(const RemoteOperation& operation) { return actions::encode_operation(operation).payload; }

varn_ui::app::RunResult run(RemoteApp& app, varn_ui::app::RequestedKind kind, const RemoteOperation& operation) {
  return app.run_operation(kind, "remote.operation", payload(operation));
}
// The kind is fixed to background; the one test that starts with a view kind calls start_operation
// itself.
varn_ui::app::StartResult start(RemoteApp& app, const RemoteOperation& operation,
                                const varn_ui::app::Ticket& ticket = kTicket) {
  return app.start_operation(ticket, kBackground, "remote.operation", payload(operation));
}

// A device profile whose host is a real endpoint id, ready without live sessions.
doc::ConnectionProfile device_profile() {
  return profile("studio", ConnectionKind::Varn, sample_devices()[0].endpoint_id, 0, doc::AuthMethod::DeviceIdentity);
}

// Holds one profile of each kind used here, SSH, RDP and device, and an app that knows all three.
// Tests that need other profiles or a fresh state build a second AppFixture from the same members.
class Runner : public ::testing::Test {
 public:
  Runner()
      : ssh(profile("ssh", ConnectionKind::Ssh, "127.0.0.1", 22)),
        rdp(profile("rdp", ConnectionKind::Rdp, "10.0.0.31", 3389)),
        varn(device_profile()),
        fixture({ssh, rdp, varn}) {}

  RemoteApp& app() { return *fixture.app; }
  void show_status(const doc::ConnectionProfile& owner, SessionStatus status) {
    show_status_in(app(), owner, std::move(status));
  }
  // Static and given the app, because the table cases arrange a fresh app of their own and not the
  // one in this fixture.
  static void show_status_in(RemoteApp& app, const doc::ConnectionProfile& owner, SessionStatus status) {
    app.show_session(owner.id, DisplayOnlySession{std::move(status)});
  }

  // Members are built in declaration order. The environment has to be set before the app exists,
  // and the three profiles must exist before fixture, which is made from them.
  ScopedEnv no_live_sessions{"REMOTE_LIVE_SESSIONS", std::nullopt};
  doc::ConnectionProfile ssh;
  doc::ConnectionProfile rdp;
  doc::ConnectionProfile varn;
  AppFixture fixture;
  // A random id that belongs to no profile in the fixture, for the "no longer exists" paths.
  varn_base::Uuid missing = varn_base::Uuid::generate_v4();
};

// Table of operations that run must turn down, with the exact result. NotHandled means the request
// is not for this app; Failed means it is, but cannot be done, and carries the text for the
// caller.
TEST_F(Runner, RunRefusals) {
  struct Case {
    const char* what;
    // Puts a session in place before the operation runs; empty braces mean that the case starts
    // without one. The Runner argument gives the captureless lambdas access to the profiles.
    std::function<void(RemoteApp&, const Runner&)> arrange;
    varn_ui::app::RequestedKind kind;
    RemoteOperation operation;
    varn_ui::app::RunResult expected;
  };
  const Case cases[] = {
      {"kind 0 is not ours", {}, varn_ui::app::RequestedKind::None, actions::ShowConnections{}, op::NotHandled{}},
      {"view operation asked as background", {}, kBackground, actions::ShowConnections{},
       op::Failed{"remote operation kind does not match its declared contract"}},
      {"connect asked as view", {}, kView, actions::Connect{ssh.id},
       op::Failed{"remote operation kind does not match its declared contract"}},
      {"edit of a missing id", {}, kView, actions::EditConnection{missing},
       op::Failed{"saved connection no longer exists"}},
      {"connect of a missing id", {}, kBackground, actions::Connect{missing},
       op::Failed{"saved connection no longer exists"}},
      {"disconnect without a session", {}, kBackground, actions::Disconnect{ssh.id},
       op::Failed{"that remote session is no longer active"}},
      {"disconnect of another connection",
       [](RemoteApp& a, const Runner& t) { show_status_in(a, t.varn, SessionStatus::connected()); }, kBackground,
       actions::Disconnect{ssh.id}, op::Failed{"that remote session is no longer active"}},
      {"text to another connection", [](RemoteApp& a, const Runner& t) { show_status_in(a, t.varn, SessionStatus::connected()); },
       kBackground, actions::SendText{ssh.id, "ls\n"}, op::Failed{"that remote session is no longer active"}},
      {"text to a session that is not SSH",
       [](RemoteApp& a, const Runner& t) { show_status_in(a, t.varn, SessionStatus::connected()); }, kBackground,
       actions::SendText{varn.id, "ls\n"}, op::Failed{"text input requires a connected SSH terminal"}},
      {"trust of a missing id", {}, kBackground,
       actions::TrustSshHostKey{missing, {"ssh-ed25519", "SHA256:x"}}, op::Failed{"saved connection no longer exists"}},
      {"trust without a key awaiting trust", [](RemoteApp& a, const Runner& t) { show_status_in(a, t.ssh, SessionStatus::failed("x")); },
       kBackground, actions::TrustSshHostKey{ssh.id, {"ssh-ed25519", "SHA256:x"}},
       op::Failed{"the observed SSH host key is stale; reconnect to inspect the current key"}},
      {"forget of a missing id", {}, kBackground, actions::ForgetSshHostKey{missing},
       op::Failed{"saved connection no longer exists"}},
      {"forget without a changed key", {}, kBackground, actions::ForgetSshHostKey{ssh.id},
       op::Failed{"only the currently observed changed SSH host key can be forgotten"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each case, since a session shown for one case would change the refusal the
    // next one gets.
    AppFixture fresh({ssh, rdp, varn});
    if (c.arrange) {
      c.arrange(*fresh.app, *this);
    }
    // The whole result is compared, so a change in the wording of a refusal fails here as well.
    EXPECT_EQ(run(*fresh.app, c.kind, c.operation), c.expected);
  }
}

TEST_F(Runner, RunDecodingAndForeignTypes) {
  // The payload is valid, yet the foreign type name alone makes the answer NotHandled. With the
  // app's own type name a bad payload is a Failed instead, as the next call shows.
  EXPECT_EQ(app().run_operation(kView, "other.operation", payload(actions::ShowConnections{})),
            varn_ui::app::RunResult(op::NotHandled{}));
  const auto malformed = app().run_operation(kView, "remote.operation", "{\"Connect\":{}}");
  ASSERT_TRUE(std::holds_alternative<op::Failed>(malformed));
  const auto decoded = actions::decode_operation("remote.operation", "{\"Connect\":{}}");
  // The result has two layers: the outer one is set when the type name is recognised, the inner
  // one holds either the operation or the decode error. Here the first is present and the second
  // is an error.
  ASSERT_TRUE(decoded && !*decoded);
  // The decoder's message has to reach the caller unchanged, so the expected text is taken from
  // the decoder and not written out.
  EXPECT_EQ(std::get<op::Failed>(malformed).message, decoded->error());
}

TEST_F(Runner, RunViewOperationsActivateTheirTargets) {
  EXPECT_EQ(run(app(), kView, actions::NewConnectionForm{}), varn_ui::app::RunResult(op::Done{}));
  // The flag in page::Form tells the two uses apart: false for a new connection, true for editing
  // a saved one, which also fills the form from the profile.
  EXPECT_EQ(app().state().page, Page(page::Form{false}));
  EXPECT_EQ(run(app(), kView, actions::EditConnection{rdp.id}), varn_ui::app::RunResult(op::Done{}));
  EXPECT_EQ(app().state().page, Page(page::Form{true}));
  EXPECT_EQ(app().state().form.host, "10.0.0.31");
  EXPECT_EQ(app().state().form.connection, rdp.id);
  EXPECT_EQ(run(app(), kView, actions::ShowConnections{}), varn_ui::app::RunResult(op::Done{}));
  EXPECT_EQ(app().state().page, Page(page::List{}));
  EXPECT_TRUE(fixture.document.heads().empty());  // view operations never write
}

TEST_F(Runner, RunConnectOfAnUnreadyProfileShowsWhy) {
  // Done says that the operation was carried out, not that a connection exists: the session page
  // opens and its status is Unavailable.
  EXPECT_EQ(run(app(), kBackground, actions::Connect{ssh.id}), varn_ui::app::RunResult(op::Done{}));
  EXPECT_EQ(app().state().page, Page(page::Session{ssh.id}));
  EXPECT_EQ(app().session_status()->state, SessionStatus::State::Unavailable);
  EXPECT_EQ(app().find(ssh.id)->last_used, "Never");  // an unavailable profile keeps it
}

TEST_F(Runner, StartRefusals) {
  auto bad_varn = varn;
  // Lookups go by id, so a changed copy needs an id of its own or it would be confused with the
  // profile it was copied from.
  bad_varn.id = varn_base::Uuid::generate_v4();
  bad_varn.host = "not-an-endpoint";
  auto spaced_varn = varn;
  spaced_varn.id = varn_base::Uuid::generate_v4();
  spaced_varn.host = " " + varn.host + " ";
  AppFixture with_all({ssh, rdp, varn, bad_varn, spaced_varn});
  struct Case {
    const char* what;
    RemoteOperation operation;
    varn_ui::app::StartResult expected;
  };
  // The readiness refusals take their expected text from readiness_text, so they check which
  // reason is chosen and not its wording.
  const Case cases[] = {
      {"view operation", actions::NewConnectionForm{}, op::Failed{"view operations do not start background work"}},
      {"missing id", actions::Connect{missing}, op::Failed{"saved connection no longer exists"}},
      {"SSH without live sessions", actions::Connect{ssh.id},
       op::Failed{std::string(doc::readiness_text(doc::Readiness::NeedsCapability, ConnectionKind::Ssh))}},
      {"RDP", actions::Connect{rdp.id},
       op::Failed{std::string(doc::readiness_text(doc::Readiness::BackendUnavailable, ConnectionKind::Rdp))}},
      {"device host that is no endpoint id", actions::Connect{bad_varn.id},
       op::Failed{"Varn device node must be an exact certified endpoint id."}},
      // Readiness trims, the relay does not: the session fails instead.
      {"device host with white space", actions::Connect{spaced_varn.id},
       op::Failed{"Varn host must be an exact certified device endpoint id"}},
      {"text without a session", actions::SendText{ssh.id, "x"}, op::Failed{"that remote session is no longer active"}},
  };
  // The cases share one app and run in order. The session left by the spaced host is still active
  // when the last case sends text to the SSH profile, which is refused because the session is not
  // that profile's.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(start(*with_all.app, c.operation), c.expected);
    // A refused start must not leave an operation behind, or the next start would be turned down
    // as "still running".
    EXPECT_FALSE(with_all.app->running_operation);
  }
  // Refused before a session exists, except the spaced host, whose session shows the failure.
  EXPECT_EQ(with_all.app->state().sessions.active_connection(), spaced_varn.id);
  EXPECT_EQ(with_all.app->session_status()->message, "Varn host must be an exact certified device endpoint id");
  // The profile is ready, so the view kind alone causes the NotHandled.
  EXPECT_EQ(with_all.app->start_operation(kTicket, kView, "remote.operation", payload(actions::Connect{varn.id})),
            varn_ui::app::StartResult(op::NotHandled{}));
}

// Follows one connect through its whole life: started, guarded against a second start, polled
// while pending, completed by an event from the port, and finally disconnected.
TEST_F(Runner, DeviceConnectIsFollowedUntilConnected) {
  ASSERT_EQ(start(app(), actions::Connect{varn.id}), varn_ui::app::StartResult(op::Started{}));
  ASSERT_TRUE(app().running_operation);
  EXPECT_EQ(app().find(varn.id)->last_used, "just now");
  EXPECT_TRUE(app().is_animating());  // connecting keeps frames coming

  // Taking the requests also empties the queue, which is why the later take after the disconnect
  // finds just the close request.
  auto requests = app().device_session_port()->take_requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& open = std::get<varn_ui::fabric::OpenDeviceSession>(requests[0]);
  // The first session of a fresh app gets serial 1; the event delivered below has to carry the
  // same number to reach it.
  EXPECT_EQ(open.session_id, 1u);

  EXPECT_EQ(start(app(), actions::Connect{varn.id}, kOtherTicket),
            varn_ui::app::StartResult(op::Failed{"another remote operation is still running"}));
  // A poll with a foreign ticket gets NoNews, the same answer as for an operation that is still
  // pending, and leaves the remembered one in place.
  EXPECT_EQ(app().poll_operation(kOtherTicket, false), varn_ui::app::PollResult(op::NoNews{}));
  EXPECT_TRUE(app().running_operation);
  EXPECT_EQ(app().poll_operation(kTicket, false), varn_ui::app::PollResult(op::NoNews{}));

  // Plays the part of the device side: this event moves the session out of connecting, so the next
  // poll can report the end.
  app().device_session_port()->deliver({1, varn_ui::fabric::SessionStarted{640, 360}});
  EXPECT_EQ(app().poll_operation(kTicket, false), varn_ui::app::PollResult(op::Completed{}));
  EXPECT_FALSE(app().running_operation);
  // The end is reported once. After Completed the operation is forgotten, and the same ticket gets
  // NoNews.
  EXPECT_EQ(app().poll_operation(kTicket, false), varn_ui::app::PollResult(op::NoNews{}));

  EXPECT_EQ(run(app(), kBackground, actions::Disconnect{varn.id}), varn_ui::app::RunResult(op::Done{}));
  requests = app().device_session_port()->take_requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(std::get<varn_ui::fabric::CloseDeviceSession>(requests[0]).session_id, 1u);
  EXPECT_TRUE(std::holds_alternative<page::List>(app().state().page));
}

TEST_F(Runner, ARunReplacingAStartedConnectSupersedesIt) {
  ASSERT_EQ(start(app(), actions::Connect{varn.id}), varn_ui::app::StartResult(op::Started{}));
  // run is not blocked by the remembered operation and replaces the session.
  EXPECT_EQ(run(app(), kBackground, actions::Connect{varn.id}), varn_ui::app::RunResult(op::Done{}));
  // The profile is the same, but the session is a new one. Poll must go by the remembered session
  // key, as comparing the connection id would take the new session for the old.
  EXPECT_EQ(app().poll_operation(kTicket, false),
            varn_ui::app::PollResult(op::FailedWithCode{"remote.session_replaced",
                                                         "the connection attempt was superseded by a newer session"}));
  // The replaced device session was closed at the fabric, the new one opened with the next serial.
  const auto requests = app().device_session_port()->take_requests();
  // In order: open 1 from the start, close 1 from the replacement, open 2 for the new session. The
  // old one is closed before the new one opens.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(std::get<varn_ui::fabric::CloseDeviceSession>(requests[1]).session_id, 1u);
  EXPECT_EQ(std::get<varn_ui::fabric::OpenDeviceSession>(requests[2]).session_id, 2u);
}

TEST_F(Runner, CancellingAConnect) {
  ASSERT_EQ(start(app(), actions::Connect{varn.id}), varn_ui::app::StartResult(op::Started{}));
  // Another ticket's cancel is not this operation's.
  EXPECT_EQ(app().poll_operation(kOtherTicket, true), varn_ui::app::PollResult(op::NoNews{}));
  // With the matching ticket, cancel ends the session as well as the operation, so no attempt goes
  // on in the background.
  EXPECT_EQ(app().poll_operation(kTicket, true),
            varn_ui::app::PollResult(op::Cancelled{"remote connection attempt cancelled"}));
  EXPECT_FALSE(app().active_session());
  EXPECT_FALSE(app().running_operation);

  // After replacement by another connection the cancel leaves that session alone.
  ASSERT_EQ(start(app(), actions::Connect{varn.id}), varn_ui::app::StartResult(op::Started{}));
  // Replaces the device session while the connect is still remembered. The cancel must then drop
  // the operation only, as ending the active session would close one its caller did not start.
  app().activate(target::StartSession{rdp.id});
  EXPECT_EQ(app().poll_operation(kTicket, true),
            varn_ui::app::PollResult(op::Cancelled{"remote connection attempt cancelled"}));
  EXPECT_EQ(app().state().sessions.active_connection(), rdp.id);
  EXPECT_TRUE(app().active_session());
}

// A caller stops the connect it started with a disconnect, which must not wait behind it; the
// connect then ends as cancelled, not as replaced by a session that does not exist.
TEST_F(Runner, ADisconnectStopsAStartedConnectWhichEndsCancelled) {
  ASSERT_EQ(start(app(), actions::Connect{varn.id}), varn_ui::app::StartResult(op::Started{}));
  // Completed and not Started: the disconnect is done at once, so there is nothing to poll under
  // the other ticket, and the remembered connect stays for its own ticket.
  EXPECT_EQ(start(app(), actions::Disconnect{varn.id}, kOtherTicket), varn_ui::app::StartResult(op::Completed{}));
  EXPECT_FALSE(app().active_session());
  EXPECT_EQ(app().poll_operation(kTicket, false),
            varn_ui::app::PollResult(op::Cancelled{"remote connection attempt cancelled"}));
  EXPECT_FALSE(app().running_operation);

  // The same through the window's Disconnect while an outside caller waits.
  ASSERT_EQ(start(app(), actions::Connect{varn.id}), varn_ui::app::StartResult(op::Started{}));
  // Goes through the window's target instead of an operation; the waiting caller must get the same
  // Cancelled answer either way.
  app().activate(target::Disconnect{});
  EXPECT_EQ(app().poll_operation(kTicket, false),
            varn_ui::app::PollResult(op::Cancelled{"remote connection attempt cancelled"}));

  // Only a disconnect passes a running connect.
  ASSERT_EQ(start(app(), actions::Connect{varn.id}), varn_ui::app::StartResult(op::Started{}));
  EXPECT_EQ(start(app(), actions::Connect{varn.id}, kOtherTicket),
            varn_ui::app::StartResult(op::Failed{"another remote operation is still running"}));
}

// Maps a session status to the answer of poll: connecting gives no news, connected completes, and
// the three ways to end early have a code each. Where the status carries a message, it is passed
// on as it is.
TEST_F(Runner, PollReportsHowAConnectEnded) {
  struct Case {
    SessionStatus status;
    varn_ui::app::PollResult expected;
  };
  const Case cases[] = {
      {SessionStatus::connecting(), op::NoNews{}},
      {SessionStatus::connected(), op::Completed{}},
      {SessionStatus::closed(),
       op::FailedWithCode{"remote.connection_closed", "remote connection closed before it became ready"}},
      {SessionStatus::unavailable("no backend"), op::FailedWithCode{"remote.transport_unavailable", "no backend"}},
      {SessionStatus::failed("connect: Connection refused"),
       op::FailedWithCode{"remote.connect_failed", "connect: Connection refused"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(session::describe(c.status));
    show_status(varn, c.status);
    // Builds the remembered operation by hand. The key is read after the session was shown, so
    // poll takes that session for the operation's own and looks at its status.
    app().running_operation = ConnectingOperation{kTicket, varn.id, app().state().sessions.last_key.value};
    EXPECT_EQ(app().poll_operation(kTicket, false), c.expected);
    // Connecting is the one status that keeps the operation; the other four are final and must
    // clear it.
    EXPECT_EQ(app().running_operation.has_value(), c.status.state == SessionStatus::State::Connecting);
  }
  app().running_operation = ConnectingOperation{kTicket, varn.id, app().state().sessions.last_key.value};
  // Swaps what lies under the session without giving it a new key: poll then reports a closed
  // connection, not a replaced session.
  app().replace_transport(DisplayOnlySession{SessionStatus::closed()});
  EXPECT_EQ(app().poll_operation(kTicket, false),
            varn_ui::app::PollResult(
                op::FailedWithCode{"remote.connection_closed", "remote connection closed before it became ready"}));
}

// Session threads never wake the window: a status that changed since the last paint must ask
// for a frame by itself, or the card and its buttons would stay those of the old status.
TEST_F(Runner, ASessionStatusThatChangedSinceTheLastPaintAsksForAFrame) {
  // Stands for one painted frame. The tick comes first so that the app takes note of the present
  // status; after that the request for a frame is cleared.
  const auto painted = [&] {
    app().tick(app().frame().last_frame);  // what every frame does first
    app().clear_redraw();
  };
  painted();
  EXPECT_FALSE(app().needs_redraw());
  show_status(ssh, SessionStatus::connecting());
  EXPECT_TRUE(app().needs_redraw());
  painted();
  EXPECT_FALSE(app().needs_redraw());
  show_status(ssh, SessionStatus::failed("needs explicit trust"));
  EXPECT_TRUE(app().needs_redraw());
  painted();
  EXPECT_FALSE(app().needs_redraw());
  // The state stays failed and just the message differs. That must count as a change too, since
  // the text is shown to the user.
  show_status(ssh, SessionStatus::failed("another reason"));
  EXPECT_TRUE(app().needs_redraw());
  painted();
  app().replace_transport(DisplayOnlySession{SessionStatus::closed()});
  EXPECT_TRUE(app().needs_redraw());
  painted();
  EXPECT_FALSE(app().needs_redraw());
}

TEST_F(Runner, PollReportsHowTextDeliveryEnded) {
  using Ack = ssh::InputResult;
  // The answer callback takes over the sending half of the reply, so a case can send a success,
  // send an error, or let the sender go without a word.
  struct Case {
    const char* what;
    std::function<void(varn_base::ReplySender<Ack>&&)> answer;
    varn_ui::app::PollResult expected;
  };
  // In the last case the sender is moved into a local and destroyed unsent. The receiver must see
  // that as a lost worker, with a code of its own, and not as a reply still to come.
  const Case cases[] = {
      {"acknowledged", [](varn_base::ReplySender<Ack>&& s) { std::move(s).send(Ack{}); }, op::Completed{}},
      {"write failed", [](varn_base::ReplySender<Ack>&& s) { std::move(s).send(std::unexpected("broken pipe")); },
       op::FailedWithCode{"remote.input_failed", "broken pipe"}},
      {"worker gone", [](varn_base::ReplySender<Ack>&& s) { auto dropped = std::move(s); },
       op::FailedWithCode{"remote.input_worker_lost", "remote input worker stopped before acknowledgement"}},
  };
  show_status(ssh, SessionStatus::connected());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A reply can be used once, since sending consumes the sender, so each case needs a new pair
    // and a new remembered operation.
    auto [sender, receiver] = varn_base::make_reply<Ack>();
    app().running_operation =
        DeliveringTextOperation{kTicket, ssh.id, app().state().sessions.last_key.value, std::move(receiver)};
    // The reply is still open at this point, so NoNews also shows that a pending delivery is not
    // mistaken for a lost one.
    EXPECT_EQ(app().poll_operation(kTicket, true), varn_ui::app::PollResult(op::NoNews{}));  // cancel: no effect
    c.answer(std::move(sender));
    EXPECT_EQ(app().poll_operation(kTicket, false), c.expected);
    EXPECT_FALSE(app().running_operation);
  }
  auto [sender, receiver] = varn_base::make_reply<Ack>();
  app().running_operation = DeliveringTextOperation{kTicket, ssh.id, app().state().sessions.last_key.value, std::move(receiver)};
  // The sender is still alive here, so the answer cannot come from a lost worker. What poll
  // notices is that the session the text was meant for has ended.
  app().activate(target::Disconnect{});
  EXPECT_EQ(app().poll_operation(kTicket, false),
            varn_ui::app::PollResult(op::FailedWithCode{
                "remote.session_replaced", "the SSH session ended before input delivery was acknowledged"}));
}

// A start and an end both raise the key. At the largest value one more step would wrap to 0 and
// early keys would come round again, so a remembered operation could match a stranger's session.
TEST_F(Runner, GenerationAtItsLimitRefusesNewSessions) {
  app().arrange().sessions.last_key.value = std::numeric_limits<std::uint64_t>::max();
  app().activate(target::StartSession{varn.id});
  // The refusal is shown as a failed session on the session page, so the user sees a reason, while
  // no request goes to the port and last_used keeps its value.
  EXPECT_EQ(*app().session_status(),
            SessionStatus::failed("remote session identity exhausted; restart the application"));
  EXPECT_EQ(app().state().page, Page(page::Session{varn.id}));
  EXPECT_EQ(app().find(varn.id)->last_used, "Never");
  EXPECT_TRUE(app().device_session_port()->take_requests().empty());
  app().activate(target::Disconnect{});
  // Ending the session at the limit must leave the key where it is; a wrap here would be as bad as
  // one at the start.
  EXPECT_EQ(app().state().sessions.last_key.value, std::numeric_limits<std::uint64_t>::max());
}

TEST_F(Runner, GenerationCountsStartsAndEnds) {
  app().activate(target::StartSession{rdp.id});
  app().activate(target::StartSession{varn.id});
  app().activate(target::Disconnect{});
  // Counted as 1 for the RDP start, 2 for the device start that replaces it, and 3 for the
  // disconnect. The replacement is one step, not an end plus a start.
  EXPECT_EQ(app().state().sessions.last_key.value, 3u);
  app().activate(target::StartSession{missing});  // nothing for an unknown id
  EXPECT_EQ(app().state().sessions.last_key.value, 3u);
  EXPECT_FALSE(app().active_session());
}

// Covers the three answers to the window's Connect: a notice for an unknown id, a confirmation for
// a ready profile, and the session page for one that is not ready.
TEST_F(Runner, RequestConnect) {
  // An old notice is put in place so that both later checks mean something: the unknown id must
  // overwrite it, and the next request must clear it.
  app().arrange().notice = "old notice";
  app().activate(target::Connect{missing});
  EXPECT_EQ(app().state().notice, "That saved connection no longer exists.");
  EXPECT_FALSE(app().state().pending_confirmation);

  app().activate(target::Connect{varn.id});  // ready: confirmation first
  EXPECT_FALSE(app().state().notice);
  ASSERT_TRUE(app().state().pending_confirmation);
  EXPECT_EQ(std::get<confirmation::Connect>(*app().state().pending_confirmation).connection, varn.id);
  // Asking for confirmation must not start anything yet; the session is left to the answer.
  EXPECT_FALSE(app().active_session());

  // Dropped by hand, so that the check after the next request tells whether that request raised a
  // confirmation of its own.
  app().arrange().pending_confirmation.reset();
  app().activate(target::Connect{rdp.id});  // not ready: the session page explains
  EXPECT_FALSE(app().state().pending_confirmation);
  EXPECT_EQ(app().state().page, Page(page::Session{rdp.id}));
  EXPECT_EQ(app().session_status()->state, SessionStatus::State::Unavailable);
}

TEST_F(Runner, ActivationDispatchesFavouritesThroughTheActionHost) {
  app().synchronise(fixture.document);
  app().arrange().selected_connection = ssh.id;
  // Writes to the document only. The app's list still shows the old value until synchronise reads
  // the document again.
  app().activate(target::ToggleFavorite{rdp.id}, fixture.document);
  EXPECT_FALSE(app().find(rdp.id)->favorite);  // the list follows the document, not the click
  app().synchronise(fixture.document);
  EXPECT_TRUE(app().find(rdp.id)->favorite);
  EXPECT_EQ(app().state().selected_connection, ssh.id);  // a favourite reorders the list, not the selection
  app().activate(target::ToggleFavorite{missing}, fixture.document);  // nothing for a missing id
  EXPECT_TRUE(fixture.log.empty());

  // Without a registry the host refuses and logs the one warning; nothing changes.
  app().attach_action_registry(nullptr);
  // The heads name the document's current version. If they are equal before and after, nothing was
  // written, which is stronger than looking at the one profile.
  const auto heads = fixture.document.heads();
  app().activate(target::ToggleFavorite{rdp.id}, fixture.document);
  EXPECT_EQ(fixture.document.heads(), heads);
  ASSERT_EQ(fixture.log.size(), 1u);
  // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
  // reason after it open.
  EXPECT_EQ(fixture.log[0].rfind("action dispatch failed: ", 0), 0u);
}

}  // namespace
}  // namespace remote::app
