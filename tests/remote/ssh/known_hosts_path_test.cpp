/*
 * Checks where the SSH host-key store is placed and which directories are accepted for it. An
 * override in the environment comes first and is used as given; otherwise the path lies under
 * XDG_STATE_HOME, or under .local/state in HOME when that is not usable. Directories on the
 * default path are created private, while existing ones and those of an override are only checked.
 * Each test sets up the environment and the temporary tree first, because known_hosts_path reads
 * them when it is called.
 */
#include "remote/ssh/known_hosts_path.hpp"

#include <gtest/gtest.h>

#include "remote/ssh/known_hosts.hpp"
#include "tests/remote/ssh/file_helpers.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_dir.hpp"

namespace remote::ssh {
namespace {

using test_support::ScopedEnv;
using test_support::ScopedUmask;
using testing::make_directory;
using testing::mode_of;
using testing::names_in;

// Every test starts with no override and HOME and XDG_STATE_HOME inside a private temporary
// directory, so nothing here can reach the real home directory.
class KnownHostsPath : public ::testing::Test {
 protected:
  // Declared first because home_ and state_ build their values from it.
  test_support::TempDir dir_;
  // No value means that the variable is unset, which is different from being set to an empty
  // string.
  ScopedEnv override_{"REMOTE_SSH_KNOWN_HOSTS", std::nullopt};
  ScopedEnv home_{"HOME", (dir_ / "home").string()};
  ScopedEnv state_{"XDG_STATE_HOME", (dir_ / "state").string()};
};

TEST_F(KnownHostsPath, StateHomeDirectoryIsCreatedPrivateUnderAPermissiveUmask) {
  // A umask of 0 removes no bits, so the 0700 below must come from the code that creates the
  // directories.
  ScopedUmask permissive(0);
  auto path = known_hosts_path();
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(*path, dir_ / "state" / "varn" / "remote" / "known-hosts.json");
  EXPECT_EQ(mode_of(dir_ / "state" / "varn" / "remote"), 0700u);
  EXPECT_EQ(mode_of(dir_ / "state" / "varn"), 0700u) << "a missing ancestor is made private too";
  EXPECT_FALSE(std::filesystem::exists(*path)) << "the file itself appears only at the first trust";

  // The resolved path is usable end to end.
  ASSERT_TRUE(trust_host_key(*path, "h", 22, HostKeyIdentity{"ssh-ed25519", "SHA256:x"}));
  EXPECT_EQ(mode_of(*path), 0600u);
  // This time the directories and the file exist, so the call goes through the checks instead of
  // creating anything.
  auto again = known_hosts_path();
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, *path);
}

TEST_F(KnownHostsPath, CreationIgnoresAUmaskThatRemovesOwnerBits) {
  // Under this umask a plain mkdir with 0700 would give 0500, without the owner's write bit. The
  // expected 0700 therefore needs the mode to be set regardless of the umask.
  ScopedUmask strict(0277);
  auto path = known_hosts_path();
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(mode_of(dir_ / "state" / "varn" / "remote"), 0700u);
}

TEST_F(KnownHostsPath, HomeLocalStateIsTheFallback) {
  // Unset, empty and relative values all count as no state directory.
  for (std::optional<std::string> state : {std::optional<std::string>(), std::optional<std::string>(""),
                                           std::optional<std::string>("relative/state")}) {
    SCOPED_TRACE(state.value_or("<unset>"));
    // Replaces the fixture's value for one round.
    ScopedEnv no_state("XDG_STATE_HOME", state);
    auto path = known_hosts_path();
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(*path, dir_ / "home" / ".local" / "state" / "varn" / "remote" / "known-hosts.json");
  }
}

// HOME follows the same rule: unset, empty or relative is not usable. With both sources gone the
// call fails and does not fall back to the current directory.
TEST_F(KnownHostsPath, NoStateDirectoryAtAll) {
  ScopedEnv no_state("XDG_STATE_HOME", std::nullopt);
  for (std::optional<std::string> home :
       {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("home")}) {
    SCOPED_TRACE(home.value_or("<unset>"));
    ScopedEnv no_home("HOME", home);
    auto path = known_hosts_path();
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error(), "no private state directory is available for SSH host trust");
  }
}

TEST_F(KnownHostsPath, ExistingStoreDirectoryIsVettedNotRepaired) {
  std::filesystem::create_directories(dir_ / "state" / "varn");
  // The mode 0755 lets others read the directory. It must be refused and keep its mode, because
  // changing a directory that someone else set up is not this code's decision.
  make_directory(dir_ / "state" / "varn" / "remote", 0755);
  auto path = known_hosts_path();
  ASSERT_FALSE(path);
  EXPECT_EQ(path.error(), "SSH host-key store parent must not be accessible to group or other users");
  EXPECT_EQ(mode_of(dir_ / "state" / "varn" / "remote"), 0755u);

  std::filesystem::remove(dir_ / "state" / "varn" / "remote");
  // The link's target has an acceptable mode, so only the link itself can be the reason for the
  // refusal.
  make_directory(dir_ / "private", 0700);
  std::filesystem::create_directory_symlink(dir_ / "private", dir_ / "state" / "varn" / "remote");
  path = known_hosts_path();
  ASSERT_FALSE(path);
  EXPECT_EQ(path.error(), "SSH host-key store parent must be a real directory");
  // Nothing was created through the link.
  EXPECT_TRUE(names_in(dir_ / "private").empty());
}

TEST_F(KnownHostsPath, OverrideIsUsedAsGivenAndVetted) {
  make_directory(dir_ / "pins", 0700);
  struct Case {
    std::string value;
    std::optional<std::string> error;  // nothing: the value itself is the path
  };
  // A bare file name and an empty value have no parent directory to check. A parent that doesn't
  // exist gives the system's own error text, even for the fixture's state directory, which the
  // default path would have created.
  const Case cases[] = {
      {(dir_ / "pins" / "trust.json").string(), std::nullopt},
      {"known-hosts.json", "SSH host-key store has no private parent directory"},
      {"", "SSH host-key store has no private parent directory"},
      {(dir_ / "missing" / "known-hosts.json").string(), "No such file or directory"},
      {(dir_ / "state" / "known-hosts.json").string(), "No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    ScopedEnv chosen("REMOTE_SSH_KNOWN_HOSTS", c.value);
    auto path = known_hosts_path();
    if (c.error) {
      ASSERT_FALSE(path);
      EXPECT_EQ(path.error(), *c.error);
    } else {
      ASSERT_TRUE(path) << path.error();
      // Compared as text: the value comes back without being normalised or made absolute.
      EXPECT_EQ(path->string(), c.value);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing")) << "an override's directory is never created";
  EXPECT_FALSE(std::filesystem::exists(dir_ / "state")) << "an override bypasses the state directory";
  EXPECT_TRUE(names_in(dir_ / "pins").empty());
}

TEST_F(KnownHostsPath, OverrideFileIsVettedToo) {
  make_directory(dir_ / "pins", 0700);
  // The parent is private here, so the refusal can only come from the group's read bit on the
  // file.
  testing::write_file(dir_ / "pins" / "trust.json", "{}", 0640);
  ScopedEnv chosen("REMOTE_SSH_KNOWN_HOSTS", (dir_ / "pins" / "trust.json").string());
  auto path = known_hosts_path();
  ASSERT_FALSE(path);
  EXPECT_EQ(path.error(), "SSH host-key store must not be accessible to group or other users");
}

}  // namespace
}  // namespace remote::ssh
