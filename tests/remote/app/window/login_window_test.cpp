// SSH logins that need the user, through the real window against a real sshd: a password and a
// one-time code asked by PAM (keyboard-interactive) typed into the session page's card with real
// X keys, then looked for everywhere the program could have left them.
#include <gtest/gtest.h>

#include "tests/remote/app/app_fixture.hpp"
#include "tests/remote/app/window/session_window.hpp"
#include "tests/remote/ssh/session_helpers.hpp"
#include "tests/support/access_tree.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/sshd/sshd_server.hpp"

namespace remote::app::window_testing {
namespace {

using namespace std::chrono_literals;
using remote::ssh::testing::eventually;
using test_support::PamLogin;
using test_support::ScopedEnv;
using test_support::SshdServer;

class LoginWindow : public SessionWindowTest {
 protected:
  // A profile of the PAM server whose login asks for the password, then a one-time code, with
  // its host key already trusted through the window.
  doc::ConnectionProfile two_step_profile() {
    auto server = SshdServer::start({.extra_config = {"AuthenticationMethods keyboard-interactive"},
                                     .pam = PamLogin::PasswordThenCode});
    EXPECT_TRUE(server) << (server ? "" : server.error());
    if (!server) {
      return {};
    }
    sshd_ = std::move(*server);
    auto profile = testing::profile("two-step", doc::ConnectionKind::Ssh, "127.0.0.1", sshd_->port());
    profile.user = SshdServer::kUser;
    return profile;
  }
  void trust_the_key_and_reach_the_first_question(const doc::ConnectionProfile& profile) {
    ASSERT_NO_FATAL_FAILURE(connect_trusting_the_key(profile));
    ASSERT_TRUE(wait_for_node_named("remote.prompt.answer:0", "Password:")) << ask("tree").dump();
  }
  // The server stops before the fixture checks that no child process is left.
  void TearDown() override {
    sshd_.reset();
    SessionWindowTest::TearDown();
  }

  ScopedEnv known_hosts_{"REMOTE_SSH_KNOWN_HOSTS", (home() / "known-hosts.json").string()};
  ScopedEnv no_password_{"REMOTE_SSH_PASSWORD", std::nullopt};
  std::unique_ptr<SshdServer> sshd_;
};

TEST_F(LoginWindow, TwoStepLoginTypedIntoTheCardConnectsAndLeavesThePasswordNowhere) {
  const auto profile = two_step_profile();
  ASSERT_TRUE(sshd_);
  ASSERT_NO_FATAL_FAILURE(store({profile}));
  ASSERT_NO_FATAL_FAILURE(launch());
  ASSERT_NO_FATAL_FAILURE(trust_the_key_and_reach_the_first_question(profile));

  // The first field has the keyboard as soon as the card shows.
  ASSERT_TRUE(window().type(SshdServer::kPassword));
  std::string dots;
  for (std::size_t i = 0; i < std::string_view(SshdServer::kPassword).size(); ++i) {
    dots += "•";
  }
  EXPECT_TRUE(eventually([&] {
    const auto typed = node("remote.prompt.answer:0");
    return typed && test_support::text_of(*typed, "value") == dots;
  }, 5s)) << "every typed character arrives, read out as a dot";
  ASSERT_TRUE(window().key("Return"));

  ASSERT_TRUE(wait_for_node_named("remote.prompt.answer:0", "Verification code:")) << ask("tree").dump();
  const auto code = SshdServer::current_totp();
  ASSERT_TRUE(code) << code.error();
  ASSERT_TRUE(window().type(*code));
  ASSERT_TRUE(window().key("Return"));
  ASSERT_TRUE(wait_for_session("connected")) << ask("status").dump() << "\n" << sshd_->log();
  EXPECT_TRUE(sshd_->log().contains("Accepted keyboard-interactive/pam")) << sshd_->log();

  // Nowhere the program shows or writes things: the tree, the status, its standard error and
  // every file under its home (the store, the pinned host keys, the logs).
  const std::string password = SshdServer::kPassword;
  EXPECT_FALSE(ask("tree").dump().contains(password));
  EXPECT_FALSE(ask("status").dump().contains(password));
  EXPECT_FALSE(window().errors().contains(password));
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home().path())) {
    if (entry.is_regular_file()) {
      EXPECT_FALSE(occurrences_in_file(entry.path(), password) != 0) << entry.path();
    }
  }

  // Nor in the program's memory once the session is over.
  ASSERT_NO_FATAL_FAILURE(click_node("remote.session.disconnect"));
  ASSERT_TRUE(eventually([&] { return page() == "list" && session_state() == "none"; }, 10s)) << ask("status").dump();
  if (!kCanDumpCore) {
    return;  // the checks above hold in every build; the dump only where one can be taken
  }
  const std::filesystem::path core = dump_core();
  ASSERT_FALSE(core.empty());
  EXPECT_GT(occurrences_in_file(core, "remote.session.surface"), 0u) << "the search finds what the program does hold";
  EXPECT_EQ(occurrences_in_file(core, password), 0u) << "the typed password is still in the program's memory";
  std::filesystem::remove(core);
}

TEST_F(LoginWindow, ASessionWhoseServerStopsAnsweringEndsAsLostAndTheWindowStaysResponsive) {
  auto server = SshdServer::start();
  ASSERT_TRUE(server) << server.error();
  sshd_ = std::move(*server);
  ScopedEnv password("REMOTE_SSH_PASSWORD", SshdServer::kPassword);
  ScopedEnv keepalive("REMOTE_SSH_KEEPALIVE_SECONDS", "1");
  auto profile = testing::profile("stalls", doc::ConnectionKind::Ssh, "127.0.0.1", sshd_->port());
  profile.user = SshdServer::kUser;
  ASSERT_NO_FATAL_FAILURE(store({profile}));
  ASSERT_NO_FATAL_FAILURE(launch());
  ASSERT_NO_FATAL_FAILURE(connect_trusting_the_key(profile));
  ASSERT_TRUE(wait_for_session("connected")) << ask("status").dump();

  // Every process of the server stops; its sockets stay open, so nothing but silence tells.
  ASSERT_TRUE(sshd_->freeze());
  // Each reading is answered by the window's own loop, so the loop keeps turning meanwhile.
  ASSERT_TRUE(wait_for_session("failed", 60s)) << ask("status").dump();
  const auto status = ask("status");
  EXPECT_EQ(status["session"].value("message", ""), "Connection lost: the server stopped answering") << status.dump();
  ASSERT_NO_FATAL_FAILURE(click_node("remote.session.disconnect"));
  EXPECT_TRUE(eventually([&] { return page() == "list"; }, 5s)) << ask("status").dump();
}

}  // namespace
}  // namespace remote::app::window_testing
