#include "platform/ui/persist/persist.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_dir.hpp"

namespace varn_ui::persist {
namespace {

using test_support::ScopedEnv;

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
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv override_env(document_path_variable, c.override_path);
    ScopedEnv data_home("XDG_DATA_HOME", c.data_home);
    ScopedEnv home("HOME", c.home);
    const auto path = document_path();
    if (c.expected) {
      ASSERT_TRUE(path.has_value()) << path.error();
      EXPECT_EQ(path->string(), *c.expected);
    } else {
      EXPECT_FALSE(path.has_value());
    }
  }
}

TEST(PersistOpen, CreatesPrivateDirectoriesAndReopensTheSameDocument) {
  test_support::TempDir dir;
  test_support::ScopedUmask permissive(0);
  ScopedEnv override_env(document_path_variable, std::nullopt);
  ScopedEnv data_home("XDG_DATA_HOME", (dir / "data").string());
  {
    auto opened = open();
    ASSERT_TRUE(opened.has_value()) << opened.error();
    ASSERT_TRUE(opened->document.put(varn_doc::ObjId::root(), "k", true).has_value());
  }
  for (const auto& created : {dir / "data", dir / "data/varn", dir / "data/varn/remote"}) {
    struct stat info {};
    ASSERT_EQ(::stat(created.c_str(), &info), 0) << created;
    EXPECT_EQ(info.st_mode & 0777, 0700u) << created;
  }
  EXPECT_TRUE(std::filesystem::exists(dir / "data/varn/remote/document.sqlite3"));
  auto reopened = open();
  ASSERT_TRUE(reopened.has_value());
  EXPECT_EQ(reopened->document.get(varn_doc::ObjId::root(), "k"), varn_doc::Value{varn_doc::Scalar{true}});
}

TEST(PersistOpen, LeavesExistingDirectoriesAsTheyAre) {
  test_support::TempDir dir;
  std::filesystem::create_directories(dir / "shared");
  ::chmod((dir / "shared").c_str(), 0755);
  ScopedEnv override_env(document_path_variable, (dir / "shared/replica-b.sqlite3").string());
  ASSERT_TRUE(open().has_value());
  struct stat info {};
  ASSERT_EQ(::stat((dir / "shared").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  EXPECT_TRUE(std::filesystem::exists(dir / "shared/replica-b.sqlite3"));
}

TEST(PersistOpen, ReportsAPathThatCannotBeADirectory) {
  test_support::TempDir dir;
  std::ofstream(dir / "file") << "x";
  ScopedEnv override_env(document_path_variable, (dir / "file/sub/doc.sqlite3").string());
  const auto opened = open();
  ASSERT_FALSE(opened.has_value());
  EXPECT_NE(opened.error().find("cannot create"), std::string::npos) << opened.error();
}

}  // namespace
}  // namespace varn_ui::persist
