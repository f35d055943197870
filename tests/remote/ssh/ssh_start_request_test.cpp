/*
 * Checks how a saved connection profile and the process environment are combined into an SSH start
 * request, or into an exact error message. The fixture supplies a clean environment and a
 * temporary home, and each test layers scoped variables and files on top before calling
 * build_ssh_start_request. Nothing connects to a server: the tests compare the returned fields,
 * credentials and error text. Because the environment is read during the call, variables and key
 * files must be in place first. Most tests are tables whose rows hold inputs and either the
 * expected value or the expected failure.
 */
#include "remote/ssh/ssh_start_request.hpp"

#include <sys/socket.h>
#include <sys/un.h>

#include <gtest/gtest.h>

#include <cstring>

#include "platform/base/unique_fd.hpp"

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
  // The body runs after the members below are constructed, so dir_ already exists here. Only
  // home/.ssh is created; tests add key files themselves, which is why a test starts with no key
  // available.
  SshStartRequestTest() { std::filesystem::create_directories(dir_ / "home" / ".ssh"); }

  // Pass an empty user to reach the USER fallback; the default "alice" would otherwise hide it.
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

  // Must stay the first member: home_ and state_ build their values from it, and members are
  // initialised in declaration order. Destruction runs in reverse, so the directory outlives the
  // variables that point into it.
  test_support::TempDir dir_;
  ScopedEnv home_{"HOME", (dir_ / "home").string()};
  ScopedEnv state_{"XDG_STATE_HOME", (dir_ / "state").string()};
  ScopedEnv known_hosts_{"REMOTE_SSH_KNOWN_HOSTS", std::nullopt};
  ScopedEnv password_{"REMOTE_SSH_PASSWORD", std::nullopt};
  ScopedEnv key_{"REMOTE_SSH_KEY", std::nullopt};
  ScopedEnv passphrase_{"REMOTE_SSH_KEY_PASSPHRASE", std::nullopt};
  ScopedEnv user_{"USER", std::nullopt};
  ScopedEnv agent_{"SSH_AUTH_SOCK", std::nullopt};
  ScopedEnv keepalive_{"REMOTE_SSH_KEEPALIVE_SECONDS", std::nullopt};
};

// A listening Unix socket, which is all that makes SSH_AUTH_SOCK count as an agent here.
varn_base::UniqueFd listen_at(const std::filesystem::path& path) {
  // The caller has to keep the returned descriptor alive for as long as the socket should count as
  // listening; closing it leaves only a dead path behind.
  varn_base::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The structure is zeroed and one byte is held back, so the copied path stays null-terminated.
  // The path has to fit in sun_path, or the socket would be bound under a shortened name.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  // EXPECT is used because the ASSERT macros return without a value, which a function returning a
  // descriptor cannot do.
  EXPECT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
  EXPECT_EQ(::listen(fd.get(), 1), 0);
  return fd;
}

TEST_F(SshStartRequestTest, PasswordProfileTakesThePasswordFromTheEnvironment) {
  ScopedEnv password("REMOTE_SSH_PASSWORD", "s3cret");
  // Set to show that a key passphrase has no influence on a password login: the credentials
  // compared below hold the password alone.
  ScopedEnv passphrase("REMOTE_SSH_KEY_PASSPHRASE", "ignored for passwords");
  auto request = build_ssh_start_request(profile(AuthMethod::Password));
  ASSERT_TRUE(request) << request.error();
  EXPECT_EQ(request->host, "build.example.net");
  EXPECT_EQ(request->port, 2222);
  EXPECT_EQ(request->user, "alice");
  // With REMOTE_SSH_KNOWN_HOSTS unset, the store path is derived from XDG_STATE_HOME.
  EXPECT_EQ(request->known_hosts, dir_ / "state" / "varn" / "remote" / "known-hosts.json");
  EXPECT_EQ(request->credentials, SshCredentials{SshCredentials::Password{"s3cret"}});
  EXPECT_EQ(request->columns, 80);
  EXPECT_EQ(request->rows, 24);
}

TEST_F(SshStartRequestTest, KeepaliveIntervalFromTheEnvironment) {
  struct Case {
    std::optional<std::string> value;
    std::optional<std::chrono::milliseconds> interval;  // nothing: refused
  };
  // The rows pin both edges of the range: 0 and 86400 pass, 86401 is refused. Unset gives 15
  // seconds, while an empty value is an error and not a request for the default. Signs, fractions,
  // unit suffixes and leading spaces are refused, and the twenty-digit value is too large for a
  // 64-bit integer, so overflow must end in the same error.
  const Case cases[] = {
      {std::nullopt, std::chrono::seconds(15)}, {"0", std::chrono::seconds(0)}, {"1", std::chrono::seconds(1)},
      {"86400", std::chrono::seconds(86'400)},  {"86401", std::nullopt},         {"", std::nullopt},
      {"-1", std::nullopt},                     {"1.5", std::nullopt},           {"15s", std::nullopt},
      {" 15", std::nullopt},                    {"99999999999999999999", std::nullopt},
  };
  ScopedEnv password("REMOTE_SSH_PASSWORD", "s3cret");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.value_or("(unset)"));
    // Scoped to one iteration, so a row's value is gone before the next row sets its own.
    ScopedEnv keepalive("REMOTE_SSH_KEEPALIVE_SECONDS", c.value);
    auto request = build_ssh_start_request(profile(AuthMethod::Password));
    if (c.interval) {
      ASSERT_TRUE(request) << request.error();
      EXPECT_EQ(request->keepalive_interval, *c.interval);
    } else {
      ASSERT_FALSE(request);
      EXPECT_EQ(request.error(), "REMOTE_SSH_KEEPALIVE_SECONDS must be a whole number of seconds from 0 to 86400");
    }
  }
}

TEST_F(SshStartRequestTest, PasswordRules) {
  struct Case {
    const char* name;
    std::optional<std::string> value;
    // Holds either the credentials or the complete error text, so one table can describe both
    // outcomes.
    std::expected<SshCredentials, std::string> expected;
  };
  // Empty and unset must stay distinct: "" is sent as a real password, while unset fails. The
  // bytes FF FE can never occur in UTF-8, and such a value is reported exactly like a missing one.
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
  // Reduces a request to its credentials or its error so that one comparison covers both. The
  // environment and the key files are examined again on each call, so the steps below take effect
  // without rebuilding anything.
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
  // The content is deliberately not a key: choosing a file depends on its presence, and its text
  // is not parsed at this stage.
  testing::write_file(key("id_ecdsa"), "not even a key");
  EXPECT_EQ(public_key(), key_at(key("id_ecdsa"))) << "only id_ecdsa present";

  // The link has to go first, since writing through it would create the file it points to and
  // leave id_ed25519 a link.
  std::filesystem::remove(key("id_ed25519"));
  testing::write_file(key("id_ed25519"), "key");
  EXPECT_EQ(public_key(), key_at(key("id_ed25519"))) << "id_ed25519 wins over id_ecdsa";

  {
    // This path is never created. A named key skips the search, so it is returned as it stands
    // although id_ed25519 exists.
    ScopedEnv chosen("REMOTE_SSH_KEY", (dir_ / "missing-key").string());
    EXPECT_EQ(public_key(), key_at(dir_ / "missing-key")) << "REMOTE_SSH_KEY wins even when missing";
  }
  {
    ScopedEnv passphrase("REMOTE_SSH_KEY_PASSPHRASE", "");
    // The expected passphrase is "" here, where the earlier checks with the variable unset expect
    // no passphrase at all.
    EXPECT_EQ(public_key(), key_at(key("id_ed25519"), "")) << "an empty passphrase is still a passphrase";
  }
}

TEST_F(SshStartRequestTest, AgentIsOfferedWhenNoKeyIsNamed) {
  const auto agent_socket = dir_ / "agent.sock";
  // Held until the end of the test, because the table rows and the final password check both need
  // a live agent socket.
  const varn_base::UniqueFd listening = listen_at(agent_socket);
  testing::write_file(dir_ / "not-a-socket", "");
  testing::write_file(key("id_ed25519"), "key");
  using PublicKey = SshCredentials::PublicKey;
  struct Case {
    const char* name;
    std::optional<std::string> auth_sock;
    std::optional<std::string> named_key;
    // Selects the HOME for the row: true gives the one holding id_ed25519, false one without key
    // files.
    bool key_files;
    std::expected<SshCredentials, std::string> expected;
  };
  // The third PublicKey field is the agent socket. In the first row both sources are present, so
  // the key path and the socket are both filled in; in the third row REMOTE_SSH_KEY suppresses the
  // agent and the default file alike. An unusable agent is not an error in itself: the empty
  // SSH_AUTH_SOCK row still succeeds through the key file, and the two failing rows fail because
  // no key file exists either.
  const Case cases[] = {
      {"agent, then the default key file", agent_socket.string(), std::nullopt, true,
       SshCredentials{PublicKey{key("id_ed25519"), std::nullopt, agent_socket}}},
      {"agent alone is enough", agent_socket.string(), std::nullopt, false,
       SshCredentials{PublicKey{std::nullopt, std::nullopt, agent_socket}}},
      {"REMOTE_SSH_KEY: that key only", agent_socket.string(), (dir_ / "chosen").string(), true,
       SshCredentials{PublicKey{dir_ / "chosen", std::nullopt, std::nullopt}}},
      {"a stale SSH_AUTH_SOCK is no agent", (dir_ / "gone.sock").string(), std::nullopt, false,
       std::unexpected("no SSH key: set REMOTE_SSH_KEY or add ~/.ssh/id_ed25519")},
      {"a regular file is no agent", (dir_ / "not-a-socket").string(), std::nullopt, false,
       std::unexpected("no SSH key: set REMOTE_SSH_KEY or add ~/.ssh/id_ed25519")},
      {"empty SSH_AUTH_SOCK", "", std::nullopt, true,
       SshCredentials{PublicKey{key("id_ed25519"), std::nullopt, std::nullopt}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv agent("SSH_AUTH_SOCK", c.auth_sock);
    ScopedEnv named("REMOTE_SSH_KEY", c.named_key);
    // "empty-home" is never created, so the default key lookup finds nothing there.
    ScopedEnv home("HOME", (dir_ / (c.key_files ? "home" : "empty-home")).string());
    auto request = build_ssh_start_request(profile(AuthMethod::PublicKey));
    if (c.expected) {
      ASSERT_TRUE(request) << request.error();
      EXPECT_EQ(request->credentials, *c.expected);
    } else {
      ASSERT_FALSE(request);
      EXPECT_EQ(request.error(), c.expected.error());
    }
  }
  // A password profile never looks at the agent.
  ScopedEnv agent("SSH_AUTH_SOCK", agent_socket.string());
  // The fixture leaves REMOTE_SSH_PASSWORD unset, so getting the password error while an agent is
  // listening shows that the agent does not stand in for a password.
  EXPECT_EQ(build_ssh_start_request(profile(AuthMethod::Password)).error(),
            "no SSH password: set REMOTE_SSH_PASSWORD");
}

TEST_F(SshStartRequestTest, PromptingLetsMissingSecretsBeAskedForLater) {
  struct Case {
    const char* name;
    Prompting prompting;
    std::optional<std::string> password;
    std::expected<SshCredentials, std::string> expected;
  };
  // A password of nullopt in successful credentials means "ask later", which differs from "", a
  // password that is known to be empty.
  const Case cases[] = {
      {"no password, cannot prompt: fails as always", Prompting::Unavailable, std::nullopt,
       std::unexpected("no SSH password: set REMOTE_SSH_PASSWORD")},
      {"no password, can prompt: asked later", Prompting::Available, std::nullopt,
       SshCredentials{SshCredentials::Password{std::nullopt}}},
      {"the environment still comes first", Prompting::Available, "pw",
       SshCredentials{SshCredentials::Password{"pw"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv password("REMOTE_SSH_PASSWORD", c.password);
    auto request = build_ssh_start_request(profile(AuthMethod::Password), c.prompting);
    if (c.expected) {
      ASSERT_TRUE(request) << request.error();
      EXPECT_EQ(request->credentials, *c.expected);
      // The flag follows the caller's argument and not the need to ask: it is also true in the
      // last row, where the environment already supplied the password.
      EXPECT_EQ(request->can_prompt, c.prompting == Prompting::Available);
    } else {
      ASSERT_FALSE(request);
      EXPECT_EQ(request.error(), c.expected.error());
    }
  }
  // Keys: a missing passphrase is never an error here; the session finds out whether it needs one.
  testing::write_file(key("id_ed25519"), "key");
  auto request = build_ssh_start_request(profile(AuthMethod::PublicKey), Prompting::Available);
  ASSERT_TRUE(request) << request.error();
  EXPECT_EQ(request->credentials,
            (SshCredentials{SshCredentials::PublicKey{key("id_ed25519"), std::nullopt}}));
  EXPECT_EQ(request->keepalive_interval, std::chrono::seconds(15));
}

TEST_F(SshStartRequestTest, KeyFilesFollowARawHomePath) {
  // E9 opens a multi-byte UTF-8 sequence that "m" cannot continue, so the name is invalid UTF-8.
  // Passwords and USER count as unset in that case, but HOME must be used byte for byte or the key
  // below would not be found.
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
  // The order matters as well as the content: id_ed25519 is listed first, matching its precedence
  // in the key search.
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
  // The profile's user wins, then USER, then "root". The third row shows that USER set to an empty
  // string is taken as it is, giving an empty login name; "root" appears only when USER is unset
  // or not UTF-8.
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
    // Each method would also fail for lack of its own secret, with a different message, so seeing
    // the store's message for both proves which check comes first.
    for (auto auth : {AuthMethod::Password, AuthMethod::PublicKey}) {
      auto request = build_ssh_start_request(profile(auth));
      ASSERT_FALSE(request);
      EXPECT_EQ(
          request.error(),
          "SSH host-key trust is unavailable: no private state directory is available for SSH host trust");
    }
  }
  // A bare file name has no parent directory. The block above has ended, so the fixture's state
  // directory is back in force and the failure comes from this override alone.
  ScopedEnv bare("REMOTE_SSH_KNOWN_HOSTS", "known-hosts.json");
  auto request = build_ssh_start_request(profile(AuthMethod::Password));
  ASSERT_FALSE(request);
  EXPECT_EQ(request.error(),
            "SSH host-key trust is unavailable: SSH host-key store has no private parent directory");
}

}  // namespace
}  // namespace remote::ssh
