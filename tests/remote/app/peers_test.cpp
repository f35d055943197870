// The runner against real peers on loopback, driven only through run, start and poll as an
// outside caller would: an OpenSSH server, a TigerVNC server and the loopback device fabric.
#include <gtest/gtest.h>

#include "platform/identity/endpoint_id.hpp"
#include "platform/ui/fabric/loopback_fabric.hpp"
#include "remote/actions/encoding.hpp"
#include "remote/app/sample_set.hpp"
#include "remote/ssh/known_hosts.hpp"
#include "tests/remote/app/app_fixture.hpp"
#include "tests/remote/ssh/session_helpers.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/sshd/sshd_server.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/xvnc/xvnc_server.hpp"

namespace remote::app {
namespace {

namespace op = varn_ui::app::operation;
using actions::RemoteOperation;
using doc::ConnectionKind;
using remote::ssh::testing::eventually;
using test_support::ScopedEnv;
using testing::AppFixture;
using testing::profile;

constexpr varn_ui::app::RequestedKind kBackground = varn_ui::app::RequestedKind::Background;
// One ticket serves every operation here, so an operation that answered Started is polled to its
// end before the next one starts.
constexpr varn_ui::app::Ticket kTicket{7};

// Only the payload of the encoded operation is used; start() and run() pass the operation's name
// separately.
std::string payload(const RemoteOperation& operation) { return actions::encode_operation(operation).payload; }

class PeersTest : public ::testing::Test {
 protected:
  // The test body's locals, the server and the scoped variables among them, are already gone when
  // this runs. The app has to be dropped before the wait, because it is what ends the session
  // threads; a thread left over fails the test.
  void TearDown() override {
    fixture.reset();  // dropping the app stops every session thread by itself
    EXPECT_TRUE(eventually([] { return remote::ssh::testing::session_threads() == 0; }));
  }

  // Has to run before app(), which dereferences the fixture unchecked. The tests set their
  // environment variables first, so they are in place when the app is built.
  void make_app(std::vector<doc::ConnectionProfile> connections) {
    fixture = std::make_unique<AppFixture>(std::move(connections));
  }
  RemoteApp& app() { return *fixture->app; }

  // For work that may outlast the call: Started means that polling has to follow, while Completed
  // and Failed are final at once. run() below is for operations that finish within the call.
  varn_ui::app::StartResult start(const RemoteOperation& operation) {
    return app().start_operation(kTicket, kBackground, "remote.operation", payload(operation));
  }
  varn_ui::app::RunResult run(const RemoteOperation& operation) {
    return app().run_operation(kBackground, "remote.operation", payload(operation));
  }

  // Polls once per frame, as the launcher does, until the operation ends; every frame also pumps
  // the session (and the device fabric when there is one).
  varn_ui::app::PollResult poll_until_done(varn_ui::app::Ticket ticket = kTicket) {
    // Starts as NoNews, so if the wait runs out the caller gets NoNews back and its own comparison
    // fails too.
    varn_ui::app::PollResult result = op::NoNews{};
    const bool ended = eventually([&] {
      // The frame comes before the poll, because it is what moves the session on; polling alone
      // would keep finding no news.
      frame();
      result = app().poll_operation(ticket, false);
      return !std::holds_alternative<op::NoNews>(result);
    });
    EXPECT_TRUE(ended) << "the operation never ended";
    return result;
  }
  void frame() {
    // Only the device test sets a fabric. Its messages are exchanged before the tick, so the app
    // can act on them in the same frame.
    if (fabric) {
      varn_ui::fabric::exchange(*fabric, *app().device_session_port());
    }
    // Passes the last frame's own time back in, so these frames drive the sessions without moving
    // a clock of their own.
    app().tick(app().frame().last_frame);
  }

  test_support::TempDir home;
  ScopedEnv live{"REMOTE_LIVE_SESSIONS", ""};
  std::unique_ptr<varn_ui::fabric::LoopbackFabric> fabric;
  std::unique_ptr<AppFixture> fixture;
};

TEST_F(PeersTest, SshTrustConnectTypeAndDisconnect) {
  auto server = test_support::SshdServer::start();
  ASSERT_TRUE(server) << server.error();
  const auto known_hosts = (*server)->scratch() / "known-hosts.json";
  ScopedEnv store("REMOTE_SSH_KNOWN_HOSTS", known_hosts.string());
  ScopedEnv secret("REMOTE_SSH_PASSWORD", test_support::SshdServer::kPassword);
  auto target = profile("sshd", ConnectionKind::Ssh, "127.0.0.1", (*server)->port());
  target.user = test_support::SshdServer::kUser;
  make_app({target});

  // First contact: the key is not trusted, so the attempt fails with the needs-trust text.
  ASSERT_EQ(start(actions::Connect{target.id}), varn_ui::app::StartResult(op::Started{}));
  const auto refused = poll_until_done();
  ASSERT_TRUE(std::holds_alternative<op::FailedWithCode>(refused));
  // The failed attempt leaves its session active, and that session holds the key the server
  // presented; trusting it depends on this.
  const auto problem = host_key_problem_of(app().active_session());
  ASSERT_TRUE(problem);
  const auto& waiting = std::get<ssh::HostKeyProblem::NeedsTrust>(problem->kind);
  EXPECT_EQ(waiting.observed, remote::ssh::testing::identity_of_public_key((*server)->host_public_key()));
  EXPECT_EQ(std::get<op::FailedWithCode>(refused),
            (op::FailedWithCode{"remote.connect_failed",
                                ssh::describe_host_key_problem(*problem, "127.0.0.1", (*server)->port())}));

  // A stale identity is refused; the observed one is pinned and the connection retried.
  auto stale = waiting.observed;
  // Swaps the last character for a different one, A for B and anything else for A, so the
  // fingerprint is sure to differ while keeping its length.
  stale.fingerprint.back() = stale.fingerprint.back() == 'A' ? 'B' : 'A';
  EXPECT_EQ(start(actions::TrustSshHostKey{target.id, stale}),
            varn_ui::app::StartResult(
                op::Failed{"the observed SSH host key is stale; reconnect to inspect the current key"}));
  // Read between the two attempts to trust, so the increase by exactly one below belongs to the
  // accepted one: it opens a new session.
  const auto generation = app().state().sessions.last_key.value;
  EXPECT_EQ(start(actions::TrustSshHostKey{target.id, waiting.observed}),
            varn_ui::app::StartResult(op::Completed{}));
  EXPECT_EQ(app().state().sessions.last_key.value, generation + 1);
  const auto pins = ssh::load_known_hosts(known_hosts);
  ASSERT_TRUE(pins);
  ASSERT_EQ(pins->entries.size(), 1u);
  EXPECT_EQ(pins->entries[0], (ssh::KnownHostEntry{"127.0.0.1", (*server)->port(), waiting.observed}));

  ASSERT_EQ(start(actions::Connect{target.id}), varn_ui::app::StartResult(op::Started{}));
  EXPECT_EQ(poll_until_done(), varn_ui::app::PollResult(op::Completed{}));
  EXPECT_TRUE(app().is_animating());  // connected sessions keep frames coming

  // The shell has to work out the sum. The typed line contains no 42, so its echo on the terminal
  // cannot pass for the answer.
  ASSERT_EQ(start(actions::SendText{target.id, "echo $((6*7))\n"}), varn_ui::app::StartResult(op::Started{}));
  EXPECT_EQ(poll_until_done(), varn_ui::app::PollResult(op::Completed{}));
  const auto& terminal = std::get<ssh::SshSession>(*app().active_session()).terminal();
  // The operation's end does not promise that the reply has arrived, so frames go on until one of
  // the first 24 rows begins with 42.
  const bool answered = eventually([&] {
    frame();
    for (std::size_t row = 0; row < 24; ++row) {
      if (terminal.row_text(row).starts_with("42")) {
        return true;
      }
    }
    return false;
  });
  EXPECT_TRUE(answered) << terminal.row_text(0) << "\n" << terminal.row_text(1);

  EXPECT_EQ(run(actions::Disconnect{target.id}), varn_ui::app::RunResult(op::Done{}));
  EXPECT_FALSE(app().active_session());
  EXPECT_TRUE(std::holds_alternative<page::List>(app().state().page));
  // The server's own log shows that it was told of the disconnect, which the app's state alone
  // could not prove.
  EXPECT_TRUE((*server)->wait_for_log("Received disconnect from 127.0.0.1 port")) << (*server)->log();
}

TEST_F(PeersTest, VncConnectsAndDeliversAPicture) {
  auto server = test_support::XvncServer::start({});
  ASSERT_TRUE(server) << server.error();
  ScopedEnv no_password("REMOTE_VNC_PASSWORD", std::nullopt);
  const auto target = profile("xvnc", ConnectionKind::Vnc, "127.0.0.1", (*server)->port());
  make_app({target});

  ASSERT_EQ(start(actions::Connect{target.id}), varn_ui::app::StartResult(op::Started{}));
  EXPECT_EQ(poll_until_done(), varn_ui::app::PollResult(op::Completed{}));
  // Being connected does not yet mean having a picture, so frames are pumped until the first one
  // arrives.
  ASSERT_TRUE(eventually([&] {
    frame();
    return app().frame().session_view.picture.has_value();
  }));
  // Refers into the app's frame, so it is read only before the disconnect, which empties the
  // picture.
  const auto& snapshot = *app().frame().session_view.picture;
  EXPECT_EQ(snapshot.width, 320u);
  EXPECT_EQ(snapshot.height, 240u);
  EXPECT_GE(app().frame().session_view.picture_id, 1u);
  EXPECT_EQ(run(actions::Disconnect{target.id}), varn_ui::app::RunResult(op::Done{}));
  // No frame runs after the disconnect, so the operation itself must have cleared the picture.
  EXPECT_FALSE(app().frame().session_view.picture);
}

TEST_F(PeersTest, DeviceConnectThroughTheLoopbackFabric) {
  const auto device = sample_devices()[0];
  // The fabric knows the device by the bytes of its id and the profile by the text. Both come from
  // the same sample, or the connection would find no peer.
  const auto endpoint = varn_identity::EndpointId::parse(device.endpoint_id);
  ASSERT_TRUE(endpoint);
  fabric = std::make_unique<varn_ui::fabric::LoopbackFabric>(
      std::vector{varn_ui::fabric::LoopbackDevice{endpoint->bytes(), 320, 240, 30}});
  const auto target =
      profile("studio", ConnectionKind::Varn, device.endpoint_id, 0, doc::AuthMethod::DeviceIdentity);
  make_app({target});

  ASSERT_EQ(start(actions::Connect{target.id}), varn_ui::app::StartResult(op::Started{}));
  // The start itself has already taken session id 1, before any poll; the close request at the end
  // must carry that same id.
  EXPECT_EQ(app().relay().next_session_id(), 2u);
  EXPECT_EQ(poll_until_done(), varn_ui::app::PollResult(op::Completed{}));
  EXPECT_EQ(fabric->open_streams(), 1u);
  ASSERT_TRUE(eventually([&] {
    frame();
    return app().frame().session_view.picture.has_value();
  }));
  const auto& picture = *app().frame().session_view.picture;
  EXPECT_EQ(picture.width, 320u);
  EXPECT_EQ(picture.height, 240u);
  // Four bytes for each pixel: 320 * 240 * 4 = 307200.
  EXPECT_EQ(picture.rgba.size(), 320u * 240u * 4u);

  EXPECT_EQ(run(actions::Disconnect{target.id}), varn_ui::app::RunResult(op::Done{}));
  // No frame() runs after the disconnect, so the fabric has not exchanged messages since and the
  // close request is still waiting in the port.
  const auto requests = app().device_session_port()->take_requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(std::get<varn_ui::fabric::CloseDeviceSession>(requests[0]).session_id, 1u);
}

}  // namespace
}  // namespace remote::app
