/*
 * Checks where the document store is placed, which application ids are refused, and how missing
 * directories are created. document_path turns an id and three environment variables into a path
 * or an error; open follows the same choice, then creates the directories and opens the document
 * there. The environment is shared by the whole process, so each ScopedEnv has to stay alive
 * across the call it is meant to steer.
 */
#include "platform/ui/persist/persist.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_dir.hpp"

namespace varn_ui::persist {
namespace {

using test_support::ScopedEnv;

constexpr const char* app_id = "io.varn.remote";

// In the three inputs nullopt means the variable is unset, while an empty string means it is set
// to nothing; both occur because the lookup must pass over either one.
struct PathCase {
  const char* name;
  std::optional<std::string> override_path, data_home, home;
  std::optional<std::string> expected;  // nothing: no place for the store
};

TEST(DocumentPath, FollowsTheOverrideThenXdgThenHome) {
  const PathCase cases[] = {
      {"override wins", "/tmp/x/doc.sqlite3", "/data", "/home/u", "/tmp/x/doc.sqlite3"},
      {"empty override is ignored", "", "/data", "/home/u", "/data/varn/remote/document.sqlite3"},
      {"data home", std::nullopt, "/data", "/home/u", "/data/varn/remote/document.sqlite3"},
      {"relative data home is ignored", std::nullopt, "data", "/home/u",
       "/home/u/.local/share/varn/remote/document.sqlite3"},
      {"empty data home is ignored", std::nullopt, "", "/home/u",
       "/home/u/.local/share/varn/remote/document.sqlite3"},
      {"home only", std::nullopt, std::nullopt, "/home/u",
       "/home/u/.local/share/varn/remote/document.sqlite3"},
      {"nothing usable", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"relative home", std::nullopt, std::nullopt, "home", std::nullopt},
  };
  // All three variables are set or cleared on every pass, so neither the previous row nor the
  // environment of the test run can decide the result.
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv override_env(document_path_variable, c.override_path);
    ScopedEnv data_home("XDG_DATA_HOME", c.data_home);
    ScopedEnv home("HOME", c.home);
    const auto path = document_path(app_id);
    if (c.expected) {
      ASSERT_TRUE(path.has_value()) << path.error();
      EXPECT_EQ(path->string(), *c.expected);
    } else {
      EXPECT_FALSE(path.has_value());
    }
  }
}

// The first label is dropped and the others become nested directories: io.varn.remote gives
// varn/remote, and io.remote gives just remote. An id therefore needs at least two labels, none of
// them empty or holding a slash, since each becomes one path component.
TEST(DocumentPath, TheApplicationIdNamesTheDirectories) {
  struct Case {
    const char* app_id;
    std::optional<std::string> expected;  // below the data home; nothing: refused
    // Read for refused ids: a piece of the error that tells which rule turned the id down.
    const char* why = "";
  };
  const Case cases[] = {
      {"io.varn.remote", "varn/remote/document.sqlite3"},
      {"dev.varn.uidemo", "varn/uidemo/document.sqlite3"},
      {"com.example.tools.notes", "example/tools/notes/document.sqlite3"},
      {"io.remote", "remote/document.sqlite3"},
      {"remote", std::nullopt, "reverse-domain form"},
      {"", std::nullopt, "empty label"},
      {".varn.remote", std::nullopt, "empty label"},
      {"io..remote", std::nullopt, "empty label"},
      {"io.varn.", std::nullopt, "empty label"},
      {"io.varn...", std::nullopt, "empty label"},
      {"io.varn/../../etc.remote", std::nullopt, "'/'"},
      {"io.varn./tmp", std::nullopt, "'/'"},
  };
  ScopedEnv override_env(document_path_variable, std::nullopt);
  ScopedEnv data_home("XDG_DATA_HOME", "/data");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.app_id);
    const auto path = document_path(c.app_id);
    if (c.expected) {
      ASSERT_TRUE(path.has_value()) << path.error();
      EXPECT_EQ(path->string(), "/data/" + *c.expected);
    } else {
      ASSERT_FALSE(path.has_value()) << path->string();
      EXPECT_NE(path.error().find("cannot name its data directory"), std::string::npos) << path.error();
      EXPECT_NE(path.error().find(c.why), std::string::npos) << path.error();
    }
  }
  // An id that could leave the data directory is refused even when the path is overridden.
  ScopedEnv override_again(document_path_variable, "/tmp/x.sqlite3");
  EXPECT_FALSE(document_path("io..remote").has_value());
  // value_or turns a refusal into an empty path, which fails the comparison instead of reading a
  // missing value.
  EXPECT_EQ(document_path(app_id).value_or(""), "/tmp/x.sqlite3");
}

TEST(DocumentPath, ANulInsideTheIdIsRefusedAndShownEscaped) {
  ScopedEnv data_home("XDG_DATA_HOME", "/data");
  // The length is given because a C string would end at the NUL, leaving "io.va", a well-formed
  // id. The 15 characters are five before the NUL, the NUL itself and nine after it.
  const std::string with_nul("io.va\0rn.remote", 15);
  const auto path = document_path(with_nul);
  ASSERT_FALSE(path.has_value());
  EXPECT_NE(path.error().find("io.va\\x00rn.remote"), std::string::npos) << path.error();
  EXPECT_NE(path.error().find("NUL"), std::string::npos) << path.error();
}

TEST(PersistOpen, CreatesPrivateDirectoriesAndReopensTheSameDocument) {
  test_support::TempDir dir;
  // With a umask of 0 the mode asked for is the mode created. Under 077 even a request for 0777
  // would end as 0700, and the check below would prove nothing.
  test_support::ScopedUmask permissive(0);
  ScopedEnv override_env(document_path_variable, std::nullopt);
  ScopedEnv data_home("XDG_DATA_HOME", (dir / "data").string());
  {
    // The inner scope closes the first document before the second open, so the value read later
    // has to come from the file.
    auto opened = open(app_id);
    ASSERT_TRUE(opened.has_value()) << opened.error();
    ASSERT_TRUE(opened->document.put(varn_doc::ObjId::root(), "k", true).has_value());
  }
  // Each new level is checked, since a mode applied to the last directory alone would leave its
  // parents open to others. The mask 0777 drops the file type bits from st_mode.
  for (const auto& created : {dir / "data", dir / "data/varn", dir / "data/varn/remote"}) {
    struct stat info {};
    ASSERT_EQ(::stat(created.c_str(), &info), 0) << created;
    EXPECT_EQ(info.st_mode & 0777, 0700u) << created;
  }
  EXPECT_TRUE(std::filesystem::exists(dir / "data/varn/remote/document.sqlite3"));
  auto reopened = open(app_id);
  ASSERT_TRUE(reopened.has_value());
  EXPECT_EQ(reopened->document.get(varn_doc::ObjId::root(), "k"), varn_doc::Value{varn_doc::Scalar{true}});
}

TEST(PersistOpen, LeavesExistingDirectoriesAsTheyAre) {
  test_support::TempDir dir;
  // chmod follows because the mode given by create_directories depends on the umask. 0755 differs
  // from the 0700 that open gives its own directories, so any change to this one would show.
  std::filesystem::create_directories(dir / "shared");
  ::chmod((dir / "shared").c_str(), 0755);
  ScopedEnv override_env(document_path_variable, (dir / "shared/replica-b.sqlite3").string());
  ASSERT_TRUE(open(app_id).has_value());
  struct stat info {};
  ASSERT_EQ(::stat((dir / "shared").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  EXPECT_TRUE(std::filesystem::exists(dir / "shared/replica-b.sqlite3"));
}

TEST(PersistOpen, ReportsAPathThatCannotBeADirectory) {
  test_support::TempDir dir;
  // The temporary stream closes at the end of the statement, leaving a regular file where the path
  // needs a directory. That blocks creation whatever the user's permissions are, even for root.
  std::ofstream(dir / "file") << "x";
  ScopedEnv override_env(document_path_variable, (dir / "file/sub/doc.sqlite3").string());
  const auto opened = open(app_id);
  ASSERT_FALSE(opened.has_value());
  EXPECT_NE(opened.error().find("cannot create"), std::string::npos) << opened.error();
}

}  // namespace
}  // namespace varn_ui::persist
