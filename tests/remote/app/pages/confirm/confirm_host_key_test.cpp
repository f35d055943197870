// Trusting and forgetting SSH host keys through the confirmation dialog against a real OpenSSH
// server on loopback: what the dialog shows, what lands in known-hosts.json, and every notice of
// the host-key paths. Dialog buttons are pressed where the last frame painted them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <ranges>
#include <sstream>

#include "remote/app/update/steps.hpp"
#include "remote/ssh/known_hosts.hpp"
#include "tests/remote/app/pages/confirm/confirm_fixture.hpp"
#include "tests/remote/ssh/session_helpers.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/sshd/sshd_server.hpp"

namespace remote::app {
namespace {

using doc::ConnectionKind;
using remote::ssh::testing::eventually;
using session::SessionStatus;
using test_support::ScopedEnv;
using testing::AppFixture;
using testing::FramePainter;
using testing::profile;

constexpr const char* kForgotten = "Forgot the local SSH host-key pin. Reconnect to review the next key before trusting it.";

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string word; in >> word;) {
    out.push_back(word);
  }
  return out;
}

// known-hosts.json with one pin, in the store's exact layout (no newline at the end).
std::string one_pin_file(std::uint16_t port, const ssh::HostKeyIdentity& identity) {
  return "{\n  \"entries\": [\n    {\n      \"host\": \"127.0.0.1\",\n      \"port\": " + std::to_string(port) +
         ",\n      \"identity\": {\n        \"algorithm\": \"" + identity.algorithm +
         "\",\n        \"fingerprint\": \"" + identity.fingerprint + "\"\n      }\n    }\n  ]\n}";
}

class ConfirmHostKeys : public ::testing::Test {
 public:
  void SetUp() override {
    auto started = test_support::SshdServer::start();
    ASSERT_TRUE(started) << started.error();
    server = std::move(*started);
    known_hosts = server->scratch() / "known-hosts.json";
    store.emplace("REMOTE_SSH_KNOWN_HOSTS", known_hosts.string());
    target = profile("sshd", ConnectionKind::Ssh, "127.0.0.1", server->port());
    target.user = test_support::SshdServer::kUser;
    elsewhere = profile("elsewhere", ConnectionKind::Rdp, "10.0.0.31", 3389);
    fresh_app();
  }

  void TearDown() override {
    fixture.reset();  // dropping the app stops its session thread
    EXPECT_TRUE(eventually([] { return remote::ssh::testing::session_threads() == 0; }));
  }

  void fresh_app() { fixture = std::make_unique<AppFixture>(std::vector{target, elsewhere}); }
  RemoteApp& app() { return *fixture->app; }
  void activate(const UiTarget& ui_target) { app().activate(ui_target, fixture->document); }

  // Paints a frame and presses the middle of the region the frame painted for T.
  template <class T>
  void press() {
    painter.paint(app());
    const auto region = std::ranges::find_if(app().frame().hit_regions | std::views::reverse, [](const HitRegion& r) {
      return std::holds_alternative<T>(r.target);
    });
    ASSERT_NE(region, (app().frame().hit_regions | std::views::reverse).end()) << "nothing painted for the target";
    const HitRegion* hit = hit_test(app().frame().hit_regions, region->rect.center());
    ASSERT_NE(hit, nullptr);
    activate(hit->target);
  }

  // Connect on the list, confirmed in its dialog, then wait for the server key's report.
  std::optional<ssh::HostKeyProblem> connect_until_refused() {
    activate(target::Connect{target.id});
    EXPECT_TRUE(app().state().pending_confirmation && std::holds_alternative<confirmation::Connect>(*app().state().pending_confirmation));
    press<target::Confirm>();
    const bool reported = eventually([&] {
      app().tick(app().frame().last_frame);
      return steps::host_key_reported_for(app().state(), target.id).has_value();
    });
    EXPECT_TRUE(reported) << (app().session_status() ? app().session_status()->message : "no session");
    return steps::host_key_reported_for(app().state(), target.id);
  }

  ssh::HostKeyIdentity server_identity() {
    return remote::ssh::testing::identity_of_public_key(server->host_public_key());
  }

  // The identity of a freshly made key that the server does not have.
  ssh::HostKeyIdentity other_identity() {
    const auto key = server->scratch() / "other_host_key";
    std::filesystem::remove(key);
    std::filesystem::remove(key.string() + ".pub");
    const auto made = test_support::run_program({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key.string()});
    EXPECT_TRUE(made) << made.error();
    return remote::ssh::testing::identity_of_public_key(key.string() + ".pub");
  }

  void pin(const ssh::HostKeyIdentity& identity) {
    ASSERT_TRUE(ssh::save_known_hosts(known_hosts, {{{"127.0.0.1", server->port(), identity}}}));
  }

  ScopedEnv live{"REMOTE_LIVE_SESSIONS", ""};
  ScopedEnv password{"REMOTE_SSH_PASSWORD", test_support::SshdServer::kPassword};
  std::unique_ptr<test_support::SshdServer> server;
  std::filesystem::path known_hosts;
  std::optional<ScopedEnv> store;
  doc::ConnectionProfile target;
  doc::ConnectionProfile elsewhere;
  std::unique_ptr<AppFixture> fixture;
  FramePainter painter;
};

TEST_F(ConfirmHostKeys, TrustConnectsThenAReplacedKeyIsForgottenAndAsksAgain) {
  // What OpenSSH itself prints for the server's key.
  const auto printed = test_support::run_program({"ssh-keygen", "-l", "-E", "sha256", "-f",
                                                  server->host_public_key().string()});
  ASSERT_TRUE(printed) << printed.error();
  const std::string fingerprint = words(*printed).at(1);
  const std::string algorithm = words(read_file(server->host_public_key())).at(0);
  ASSERT_TRUE(fingerprint.starts_with("SHA256:")) << *printed;

  // First contact: no pin, so the attempt stops at the key and waits for trust.
  const auto first = connect_until_refused();
  ASSERT_TRUE(first && std::holds_alternative<ssh::HostKeyProblem::NeedsTrust>(first->kind));
  activate(target::TrustHostKey{target.id});
  const auto scene = painter.paint(app());
  EXPECT_NE(scene.find_text("Trust SSH key for sshd?"), nullptr);
  EXPECT_NE(scene.find_text(algorithm + " " + fingerprint), nullptr) << *printed;
  EXPECT_NE(scene.find_text("Trust key"), nullptr);

  press<target::Confirm>();
  EXPECT_FALSE(app().state().pending_confirmation);
  EXPECT_FALSE(app().state().notice);
  EXPECT_EQ(read_file(known_hosts), one_pin_file(server->port(), {algorithm, fingerprint}));
  struct stat info {};
  ASSERT_EQ(::stat(known_hosts.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const bool connected = eventually([&] {
    app().tick(app().frame().last_frame);
    const auto status = app().session_status();
    return status && status->state == SessionStatus::State::Connected;
  });
  EXPECT_TRUE(connected) << (app().session_status() ? app().session_status()->message : "no session");
  EXPECT_EQ(app().state().page, Page(page::Session{target.id}));

  // The server now presents a key other than the pinned one. The fixture cannot swap the key of
  // a running server on its port, so the pin moves to another key: from this side of the
  // connection that is exactly a replaced host key.
  pin(other_identity());
  const auto changed = connect_until_refused();
  ASSERT_TRUE(changed && std::holds_alternative<ssh::HostKeyProblem::Changed>(changed->kind));
  activate(target::TrustHostKey{target.id});  // a changed key cannot be trusted in place
  EXPECT_FALSE(app().state().pending_confirmation);
  activate(target::ForgetHostKey{target.id});
  EXPECT_NE(painter.paint(app()).find_text("Forget SSH key for sshd?"), nullptr);
  press<target::Confirm>();
  EXPECT_EQ(app().state().notice, kForgotten);
  EXPECT_EQ(app().state().page, Page(page::List{}));
  EXPECT_FALSE(app().active_session());
  EXPECT_EQ(read_file(known_hosts), "{\n  \"entries\": []\n}");

  // Reconnecting asks for trust again, for the server's real key.
  const auto again = connect_until_refused();
  ASSERT_TRUE(again);
  const auto* waiting = std::get_if<ssh::HostKeyProblem::NeedsTrust>(&again->kind);
  ASSERT_NE(waiting, nullptr);
  EXPECT_EQ(waiting->observed, (ssh::HostKeyIdentity{algorithm, fingerprint}));
}

TEST_F(ConfirmHostKeys, EveryHostKeyNoticeComesFromItsPath) {
  struct Case {
    const char* what;
    bool pinned_elsewhere;  // a different key pinned before connecting: the server's key is "changed"
    bool forget;
    std::function<void(ConfirmHostKeys&)> meddle;  // between opening the dialog and confirming
    std::optional<std::string> store_override;
    std::function<std::string(ConfirmHostKeys&)> notice;
    bool stays_on_session;
  };
  const auto fixed = [](std::string text) { return [text](ConfirmHostKeys&) { return text; }; };
  const auto nothing = [](ConfirmHostKeys&) {};
  const Case cases[] = {
      {"trust, store path unusable", false, false, nothing, "known-hosts.json",
       fixed("Could not use private SSH host-key storage: SSH host-key store has no private parent directory"), true},
      {"trust, a different key pinned meanwhile", false, false,
       [](ConfirmHostKeys& t) { t.pin(t.other_identity()); }, std::nullopt,
       fixed("Could not save SSH host-key trust: a different trusted host key already exists; forget it before "
             "retrusting"),
       true},
      {"trust, session replaced by another connection's", false, false,
       [](ConfirmHostKeys& t) { t.app().activate(target::StartSession{t.elsewhere.id}); }, std::nullopt,
       fixed("The observed SSH host key changed before it was trusted. Review it again."), false},
      {"forget, store path unusable", true, true, nothing, "known-hosts.json",
       fixed("Could not use private SSH host-key storage: SSH host-key store has no private parent directory"), true},
      {"forget, store unreadable", true, true,
       [](ConfirmHostKeys& t) { std::ofstream(t.known_hosts, std::ios::trunc) << "not json"; }, std::nullopt,
       [](ConfirmHostKeys& t) {
         const auto failed = ssh::forget_host_key(t.known_hosts, "127.0.0.1", t.server->port());
         return "Could not forget SSH host-key trust: " + (failed ? std::string("(loaded)") : failed.error());
       },
       true},
      {"forget, pin gone meanwhile", true, true,
       [](ConfirmHostKeys& t) { std::filesystem::remove(t.known_hosts); }, std::nullopt,
       fixed("No local SSH host-key pin was found for this target."), true},
      {"forget, pin removed", true, true, nothing, std::nullopt, fixed(kForgotten), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(known_hosts);
    fresh_app();
    if (c.pinned_elsewhere) {
      pin(other_identity());
    }
    ASSERT_TRUE(connect_until_refused());
    activate(c.forget ? UiTarget{target::ForgetHostKey{target.id}} : UiTarget{target::TrustHostKey{target.id}});
    ASSERT_TRUE(app().state().pending_confirmation);
    c.meddle(*this);
    const std::string expected = c.notice(*this);
    {
      std::optional<ScopedEnv> override_store;
      if (c.store_override) {
        override_store.emplace("REMOTE_SSH_KNOWN_HOSTS", *c.store_override);
      }
      press<target::Confirm>();
    }
    EXPECT_EQ(app().state().notice, expected);
    EXPECT_FALSE(app().state().pending_confirmation);
    if (c.stays_on_session) {
      EXPECT_EQ(app().state().page, Page(page::Session{target.id}));
    } else {
      EXPECT_FALSE(std::holds_alternative<page::Session>(app().state().page) &&
                   std::get<page::Session>(app().state().page).connection == target.id);
    }
  }
}

}  // namespace
}  // namespace remote::app
