// An SSH profile made through the form reaches the real sshd: the attempt stops at the server's
// new host key, which the session card offers for trust; once it is trusted through the trust
// dialog the session connects, a command sent through the catalogue's text operation runs in the
// remote shell and its output appears in the terminal's accessible text.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "tests/e2e/driven_program.hpp"
#include "tests/support/child_process.hpp"

namespace remote::e2e {
namespace {

using test_support::SshdServer;

// The fingerprint OpenSSH itself gives the server's key ("SHA256:…"), to compare with what the
// window asks the user to verify.
std::expected<std::string, std::string> openssh_fingerprint(const std::filesystem::path& public_key) {
  const auto listed =
      test_support::run_program({"ssh-keygen", "-l", "-E", "sha256", "-f", public_key.string()});
  if (!listed) {
    return std::unexpected(listed.error());
  }
  std::istringstream words(*listed);
  std::string bits;
  std::string fingerprint;
  words >> bits >> fingerprint;
  if (!fingerprint.starts_with("SHA256:")) {
    return std::unexpected("ssh-keygen printed no fingerprint: " + *listed);
  }
  return fingerprint;
}

std::string session_state(const json& status) {
  const json session = status.value("session", json());
  return session.is_object() ? text_of(session, "state") : std::string();
}

TEST_F(DrivenProgram, AnSshProfileFromTheFormConnectsAfterItsKeyIsTrustedAndRunsACommand) {
  auto server = SshdServer::start();
  ASSERT_TRUE(server) << server.error();
  sshd_ = std::move(*server);
  const auto fingerprint = openssh_fingerprint(sshd_->host_public_key());
  ASSERT_TRUE(fingerprint) << fingerprint.error();

  const std::string name = "E2E shell";
  const auto id = save_new_profile({{"remote.kind:SSH"},
                                    {"remote.field:name", name},
                                    {"remote.field:host", "127.0.0.1"},
                                    {"remote.field:port", std::to_string(sshd_->port())},
                                    {"remote.field:user", SshdServer::kUser},
                                    {"remote.auth:password"}},
                                   name);
  ASSERT_TRUE(id) << id.error();
  const auto stored = store_holds_only({{"id", *id},
                                        {"name", name},
                                        {"host", "127.0.0.1"},
                                        {"port", sshd_->port()},
                                        {"user", SshdServer::kUser},
                                        {"kind", "SSH"},
                                        {"auth", "Password"},
                                        {"group", ""},
                                        {"favorite", false}});
  EXPECT_TRUE(stored) << stored.error();

  const auto opened = connect_through_dialog(*id, name);
  ASSERT_TRUE(opened) << opened.error();
  // This device has never seen the server's key: the attempt stops there and names it.
  const auto refused =
      poll([&] { return status(); }, [](const json& now) { return session_state(now) == "failed"; },
           "the attempt stopping at the unknown host key");
  ASSERT_TRUE(refused) << refused.error();
  EXPECT_TRUE(text_of(refused->at("session"), "message").contains(*fingerprint))
      << "the session does not name the server's key " << *fingerprint << ": " << refused->dump();
  EXPECT_FALSE(sshd_->log().contains("Accepted password")) << "authenticated before the key was trusted";

  const std::string row = "remote.connection:" + *id;
  const std::string session = "remote.session:" + *id;
  // The card offers the key for trust instead of a retry.
  const std::string trust_key = row + ":trust-key";
  const auto offered = wait_for("--id", trust_key);
  ASSERT_TRUE(offered) << offered.error();
  const auto card = tree();
  ASSERT_TRUE(card) << card.error();
  EXPECT_EQ(node_with_id(*card, row + ":connect"), nullptr)
      << "a Retry beside the key button: " << card->dump();

  const auto pressed = ctl({"press", trust_key});
  ASSERT_TRUE(pressed) << pressed.error();
  const auto asked = wait_for("--name", "Trust SSH key for " + name + "?");
  ASSERT_TRUE(asked) << asked.error();
  const auto dialog_tree = tree();
  ASSERT_TRUE(dialog_tree) << dialog_tree.error();
  const json* dialog =
      find_node(*dialog_tree, [](const json& node) { return text_of(node, "role") == "dialog"; });
  ASSERT_NE(dialog, nullptr) << dialog_tree->dump();
  EXPECT_TRUE(text_of(*dialog, "description").contains("ssh-ed25519 " + *fingerprint)) << dialog->dump();
  const auto trusted = ctl({"press", "remote.confirmation.confirm"});
  ASSERT_TRUE(trusted) << trusted.error();

  const auto connected = wait_until_connected(*id);
  ASSERT_TRUE(connected) << connected.error() << "\nsshd log:\n" << sshd_->log();
  EXPECT_TRUE(sshd_->wait_for_log(std::string("Accepted password for ") + SshdServer::kUser, 5s))
      << sshd_->log();

  // Sending text is an operation of the session's resource in the catalogue, available now.
  const auto catalogue = ctl_json({"actions"});
  ASSERT_TRUE(catalogue) << catalogue.error();
  const json* resource = node_with_id(*catalogue, session);
  ASSERT_NE(resource, nullptr) << catalogue->dump();
  const json* send_text = node_with_id(*resource, "send-text");
  ASSERT_NE(send_text, nullptr) << resource->dump();
  EXPECT_EQ(send_text->value("available", false), true) << send_text->dump();

  const auto sent = ctl({"act", session, "send-text", "text=echo $((6*7))\n"});
  ASSERT_TRUE(sent) << sent.error();
  // The command line itself holds no "42": only the shell's answer can put it on a row.
  const auto answered = poll([&] { return session_surface(); },
                             [](const json& surface) {
                               const auto rows = terminal_rows(surface);
                               return std::ranges::find(rows, "42") != rows.end();
                             },
                             "a terminal row reading 42");
  ASSERT_TRUE(answered) << answered.error();
  EXPECT_EQ(text_of(*answered, "role"), "terminal");
  EXPECT_EQ(text_of(*answered, "name"), "Interactive SSH terminal");

  const auto back = disconnect_to_list();
  ASSERT_TRUE(back) << back.error();
}

}  // namespace
}  // namespace remote::e2e
