// A login that needs a person, answered by a script: with no password in the environment, the
// PAM server's password and one-time-code questions appear on the session page as the login
// card, and remote-ctl answers them through the card's controls exactly as typing would. A wrong
// code ends the attempt with nothing asked again; the next attempt with the right code connects.
#include <gtest/gtest.h>

#include "tests/e2e/driven_program.hpp"
#include "tests/support/child_process.hpp"

namespace remote::e2e {
namespace {

using test_support::PamLogin;
using test_support::SshdServer;

std::string session_state(const json& status) {
  const json session = status.value("session", json());
  return session.is_object() ? text_of(session, "state") : std::string();
}

// The program starts with no SSH password to take from its environment.
class PromptedLogin : public DrivenProgram {
 protected:
  // Waits for the card's first field to ask `label`, then answers it and submits.
  std::expected<void, std::string> answer(const std::string& label, const std::string& text) {
    const auto asked = poll([&] { return tree(); },
                            [&](const json& now) {
                              const json* field = node_with_id(now, "remote.prompt.answer:0");
                              return field != nullptr && text_of(*field, "name") == label;
                            },
                            "the login card asking \"" + label + "\"");
    if (!asked) {
      return std::unexpected(asked.error());
    }
    if (auto set = ctl({"set", "remote.prompt.answer:0", text}); !set) {
      return set;
    }
    return ctl({"press", "remote.prompt.submit"});
  }

  test_support::ScopedEnv no_password_{"REMOTE_SSH_PASSWORD", std::nullopt};
};

TEST_F(PromptedLogin, RemoteCtlAnswersThePasswordAndCodeQuestionsOfATwoStepLogin) {
  auto server = SshdServer::start({.extra_config = {"AuthenticationMethods keyboard-interactive"},
                                   .pam = PamLogin::PasswordThenCode});
  ASSERT_TRUE(server) << server.error();
  sshd_ = std::move(*server);
  const std::string name = "Two-step shell";
  const auto id = save_new_profile({{"remote.kind:SSH"},
                                    {"remote.field:name", name},
                                    {"remote.field:host", "127.0.0.1"},
                                    {"remote.field:port", std::to_string(sshd_->port())},
                                    {"remote.field:user", SshdServer::kUser},
                                    {"remote.auth:password"}},
                                   name);
  ASSERT_TRUE(id) << id.error();
  const std::string row = "remote.connection:" + *id;

  // First contact stops at the unknown key; trusting it reconnects, and the login asks.
  ASSERT_TRUE(connect_through_dialog(*id, name));
  ASSERT_TRUE(wait_for("--id", row + ":trust-key"));
  ASSERT_TRUE(ctl({"press", row + ":trust-key"}));
  ASSERT_TRUE(ctl({"press", "remote.confirmation.confirm"}));

  const auto password = answer("Password:", SshdServer::kPassword);
  ASSERT_TRUE(password) << password.error();
  const auto wrong = answer("Verification code:", "not-a-code");
  ASSERT_TRUE(wrong) << wrong.error();
  const auto failed = poll([&] { return status(); }, [](const json& now) { return session_state(now) == "failed"; },
                           "the attempt failing on the wrong code");
  ASSERT_TRUE(failed) << failed.error() << "\n" << sshd_->log();
  EXPECT_TRUE(text_of(failed->at("session"), "message").starts_with("Authentication failed")) << failed->dump();
  const auto after = tree();
  ASSERT_TRUE(after) << after.error();
  EXPECT_EQ(node_with_id(*after, "remote.prompt.answer:0"), nullptr) << "the failed attempt asks nothing again";

  ASSERT_TRUE(connect_through_dialog(*id, name));
  ASSERT_TRUE(answer("Password:", SshdServer::kPassword));
  const auto code = SshdServer::current_totp();
  ASSERT_TRUE(code) << code.error();
  ASSERT_TRUE(answer("Verification code:", *code));
  const auto connected = wait_until_connected(*id);
  ASSERT_TRUE(connected) << connected.error() << "\nsshd log:\n" << sshd_->log();

  // The answers were read out as dots only, and nothing reports them.
  const auto final_tree = tree();
  ASSERT_TRUE(final_tree);
  EXPECT_FALSE(final_tree->dump().contains(SshdServer::kPassword));
  const auto final_status = status();
  ASSERT_TRUE(final_status);
  EXPECT_FALSE(final_status->dump().contains(SshdServer::kPassword));

  const auto back = disconnect_to_list();
  ASSERT_TRUE(back) << back.error();
}

}  // namespace
}  // namespace remote::e2e
