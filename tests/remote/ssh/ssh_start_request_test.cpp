#include "remote/ssh/ssh_start_request.hpp"

#include <gtest/gtest.h>

#include "tests/remote/ssh/file_helpers.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_dir.hpp"

namespace remote::ssh {
namespace {

using remote::doc::AuthMethod;
using remote::doc::ConnectionProfile;
using test_support::ScopedEnv;

// Every variable this module reads starts unset, with HOME and the state directory inside a
// temporary directory; each test sets what it needs on top.
class SshStartRequestTest : public ::testing::Test {
 protected:
  SshStartRequestTest() { std::filesystem::create_directories(dir_ / "home" / ".ssh"); }

  ConnectionProfile profile(AuthMethod auth, std::string user = "alice") const {
    ConnectionProfile p;
    p.name = "lab";
    p.host = "build.example.net";
    p.port = 2222;
    p.user = std::move(user);
    p.auth = auth;
    return p;
  }

  std::filesystem::path key(const char* name) const { return dir_ / "home" / ".ssh" / name; }

  test_support::TempDir dir_;
  ScopedEnv home_{"HOME", (dir_ / "home").string()};
  ScopedEnv state_{"XDG_STATE_HOME", (dir_ / "state").string()};
  ScopedEnv known_hosts_{"REMOTE_SSH_KNOWN_HOSTS", std::nullopt};
  ScopedEnv password_{"REMOTE_SSH_PASSWORD", std::nullopt};
  ScopedEnv key_{"REMOTE_SSH_KEY", std::nullopt};
  ScopedEnv passphrase_{"REMOTE_SSH_KEY_PASSPHRASE", std::nullopt};
  ScopedEnv user_{"USER", std::nullopt};
};

TEST_F(SshStartRequestTest, PasswordProfileTakesThePasswordFromTheEnvironment) {
  ScopedEnv password("REMOTE_SSH_PASSWORD", "s3cret");
  ScopedEnv passphrase("REMOTE_SSH_KEY_PASSPHRASE", "ignored for passwords");
  auto request = build_ssh_start_request(profile(AuthMethod::Password));
  ASSERT_TRUE(request) << request.error();
  EXPECT_EQ(request->host, "build.example.net");
  EXPECT_EQ(request->port, 2222);
  EXPECT_EQ(request->user, "alice");
  EXPECT_EQ(request->known_hosts, dir_ / "state" / "varn" / "remote" / "known-hosts.json");
  EXPECT_EQ(request->credentials, SshCredentials{SshCredentials::Password{"s3cret"}});
  EXPECT_EQ(request->columns, 80);
  EXPECT_EQ(request->rows, 24);
}

TEST_F(SshStartRequestTest, PasswordRules) {
  struct Case {
    const char* name;
    std::optional<std::string> value;
    std::expected<SshCredentials, std::string> expected;
  };
  const Case cases[] = {
      {"empty password is a password", "", SshCredentials{SshCredentials::Password{""}}},
      {"unset", std::nullopt, std::unexpected("no SSH password: set REMOTE_SSH_PASSWORD")},
      {"not UTF-8 counts as unset", std::string("\xFF\xFE"),
       std::unexpected("no SSH password: set REMOTE_SSH_PASSWORD")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv password("REMOTE_SSH_PASSWORD", c.value);
    auto request = build_ssh_start_request(profile(AuthMethod::Password));
    if (c.expected) {
      ASSERT_TRUE(request) << request.error();
      EXPECT_EQ(request->credentials, *c.expected);
    } else {
      ASSERT_FALSE(request);
      EXPECT_EQ(request.error(), c.expected.error());
    }
  }
  // Device identity is not an SSH method; such a profile logs in by password.
  ScopedEnv password("REMOTE_SSH_PASSWORD", "pw");
  auto request = build_ssh_start_request(profile(AuthMethod::DeviceIdentity));
  ASSERT_TRUE(request) << request.error();
  EXPECT_EQ(request->credentials, SshCredentials{SshCredentials::Password{"pw"}});
}

TEST_F(SshStartRequestTest, KeyFileSearch) {
  const auto public_key = [&] {
    auto request = build_ssh_start_request(profile(AuthMethod::PublicKey));
    return request ? std::expected<SshCredentials, std::string>(request->credentials)
                   : std::unexpected(request.error());
  };
  const auto key_at = [](std::filesystem::path path, std::optional<std::string> passphrase = std::nullopt) {
    return SshCredentials{SshCredentials::PublicKey{std::move(path), std::move(passphrase)}};
  };

  EXPECT_EQ(public_key(), std::unexpected("no SSH key: set REMOTE_SSH_KEY or add ~/.ssh/id_ed25519"));

  // A dangling link is not a key file: metadata is read through links.
  std::filesystem::create_symlink(dir_ / "nowhere", key("id_ed25519"));
  testing::write_file(key("id_ecdsa"), "not even a key");
  EXPECT_EQ(public_key(), key_at(key("id_ecdsa"))) << "only id_ecdsa present";

  std::filesystem::remove(key("id_ed25519"));
  testing::write_file(key("id_ed25519"), "key");
  EXPECT_EQ(public_key(), key_at(key("id_ed25519"))) << "id_ed25519 wins over id_ecdsa";

  {
    ScopedEnv chosen("REMOTE_SSH_KEY", (dir_ / "missing-key").string());
    EXPECT_EQ(public_key(), key_at(dir_ / "missing-key")) << "REMOTE_SSH_KEY wins even when missing";
  }
  {
    ScopedEnv passphrase("REMOTE_SSH_KEY_PASSPHRASE", "");
    EXPECT_EQ(public_key(), key_at(key("id_ed25519"), "")) << "an empty passphrase is still a passphrase";
  }
}

TEST_F(SshStartRequestTest, KeyFilesFollowARawHomePath) {
  const std::string odd_home = (dir_ / "h\xE9me").string();  // Latin-1, not UTF-8
  std::filesystem::create_directories(std::filesystem::path(odd_home) / ".ssh");
  testing::write_file(std::filesystem::path(odd_home) / ".ssh" / "id_ecdsa", "key");
  ScopedEnv home("HOME", odd_home);
  auto request = build_ssh_start_request(profile(AuthMethod::PublicKey));
  ASSERT_TRUE(request) << request.error();
  EXPECT_EQ(request->credentials, (SshCredentials{SshCredentials::PublicKey{
                                      std::filesystem::path(odd_home) / ".ssh" / "id_ecdsa", std::nullopt}}));

  // Without HOME the files are looked up relative to the working directory.
  ScopedEnv no_home("HOME", std::nullopt);
  EXPECT_EQ(default_key_candidates(),
            (std::vector<std::filesystem::path>{".ssh/id_ed25519", ".ssh/id_ecdsa"}));
}

TEST_F(SshStartRequestTest, LoginName) {
  ScopedEnv password("REMOTE_SSH_PASSWORD", "pw");
  struct Case {
    std::string profile_user;
    std::optional<std::string> user_variable;
    std::string expected;
  };
  const Case cases[] = {
      {"alice", "bob", "alice"},          {"", "bob", "bob"}, {"", "", ""}, {"", std::nullopt, "root"},
      {"", std::string("b\xF6"), "root"},  // not UTF-8: unset
  };
  for (const auto& c : cases) {
    ScopedEnv user("USER", c.user_variable);
    auto request = build_ssh_start_request(profile(AuthMethod::Password, c.profile_user));
    ASSERT_TRUE(request) << request.error();
    EXPECT_EQ(request->user, c.expected) << c.profile_user << " / " << c.user_variable.value_or("<unset>");
  }
}

TEST_F(SshStartRequestTest, BrokenStoreIsReportedBeforeCredentials) {
  // No password and no key file either: the store's failure still comes first.
  {
    ScopedEnv no_state("XDG_STATE_HOME", std::nullopt);
    ScopedEnv no_home("HOME", std::nullopt);
    for (auto auth : {AuthMethod::Password, AuthMethod::PublicKey}) {
      auto request = build_ssh_start_request(profile(auth));
      ASSERT_FALSE(request);
      EXPECT_EQ(
          request.error(),
          "SSH host-key trust is unavailable: no private state directory is available for SSH host trust");
    }
  }
  ScopedEnv bare("REMOTE_SSH_KNOWN_HOSTS", "known-hosts.json");
  auto request = build_ssh_start_request(profile(AuthMethod::Password));
  ASSERT_FALSE(request);
  EXPECT_EQ(request.error(),
            "SSH host-key trust is unavailable: SSH host-key store has no private parent directory");
}

}  // namespace
}  // namespace remote::ssh
