/*
 * Checks how a base directory is chosen from the environment and how private directories are
 * created. The environment and umask are set through scoped helpers, since both belong to the
 * whole process and would otherwise carry over into other tests.
 */
#include "platform/base/xdg_directory.hpp"

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_dir.hpp"

namespace varn_base::xdg {
namespace {

// lstat looks at the path itself instead of following a symbolic link, and the mask drops the file
// type. If the call fails, the expectation is recorded and the mode reads as 0.
mode_t mode_of(const std::filesystem::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

TEST(XdgDirectory, BaseFromItsVariableOrHome) {
  struct Case {
    Base base;
    std::optional<std::string> variable;
    std::optional<std::string> home;
    std::optional<std::filesystem::path> expected;
  };
  // An empty or relative variable counts as unset and falls back to HOME; a relative or missing
  // HOME then leaves no directory at all.
  const Case cases[] = {
      {Base::state, "/x/state", "/home/u", "/x/state"},
      {Base::state, std::nullopt, "/home/u", "/home/u/.local/state"},
      {Base::state, "relative/state", "/home/u", "/home/u/.local/state"},
      {Base::state, "", "/home/u", "/home/u/.local/state"},
      {Base::data, "/x/data", "/home/u", "/x/data"},
      {Base::data, std::nullopt, "/home/u", "/home/u/.local/share"},
      {Base::state, std::nullopt, "relative-home", std::nullopt},
      {Base::data, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    test_support::ScopedEnv variable(c.base == Base::state ? "XDG_STATE_HOME" : "XDG_DATA_HOME", c.variable);
    test_support::ScopedEnv home("HOME", c.home);
    EXPECT_EQ(base_directory(c.base), c.expected) << c.variable.value_or("(unset)");
  }
}

TEST(XdgDirectory, CreatedPrivateWhateverTheUmaskAndExistingOnesLeftAlone) {
  test_support::TempDir dir;
  // With a umask of 0 nothing is masked out, so the 0700 below must come from the function itself.
  test_support::ScopedUmask permissive(0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const auto created = dir / "varn" / "remote";
  ASSERT_TRUE(create_private_directory(created));
  EXPECT_EQ(mode_of(created), 0700u);
  EXPECT_EQ(mode_of(dir / "varn"), 0700u) << "a missing ancestor is made private too";
  EXPECT_EQ(mode_of(dir.path()), 0755u) << "an existing ancestor is left alone";

  const auto shared = dir / "shared";
  ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
  ASSERT_TRUE(create_private_directory(shared));
  EXPECT_EQ(mode_of(shared), 0755u) << "an existing directory is the caller's to judge";

  const auto under_a_file = dir / "file" / "sub";
  // A regular file stands where a parent directory is needed, so creation cannot succeed.
  ASSERT_TRUE(std::ofstream(dir / "file").good());
  auto failed = create_private_directory(under_a_file);
  ASSERT_FALSE(failed);
  EXPECT_FALSE(failed.error().empty());
}

}  // namespace
}  // namespace varn_base::xdg
