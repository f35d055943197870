/*
 * Opens the persisted document store on a real file in a temporary directory, with
 * VARN_DOCUMENT_PATH choosing the file. The first test follows one commit through the change flag
 * and then through a second opening; the other makes the path unusable and expects an error value.
 */
#include "platform/ui/launch/persisted_store.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/doc/document.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_dir.hpp"

namespace varn_ui::launch {
namespace {

TEST(PersistedStore, ReportsEachChangeOnceAndKeepsItAcrossReopening) {
  test_support::TempDir dir;
  const auto path = dir / "document.sqlite3";
  test_support::ScopedEnv store_path("VARN_DOCUMENT_PATH", path.string());
  {
    // The inner scope destroys the first store before the same file is opened again, so the value
    // read later has to come from the file.
    auto store = open_persisted_document("dev.varn.test");
    ASSERT_TRUE(store) << store.error();
    EXPECT_FALSE((*store)->take_change());
    varn_doc::Document& document = (*store)->document();
    ASSERT_TRUE(document.put(varn_doc::ObjId::root(), "greeting", std::string("hello")));
    ASSERT_TRUE(document.commit());
    EXPECT_TRUE((*store)->take_change());
    EXPECT_FALSE((*store)->take_change());
  }
  auto reopened = open_persisted_document("dev.varn.test");
  ASSERT_TRUE(reopened) << reopened.error();
  EXPECT_FALSE((*reopened)->take_change());
  const auto value = (*reopened)->document().get(varn_doc::ObjId::root(), "greeting");
  ASSERT_TRUE(value);
}

TEST(PersistedStore, AnUnusablePathIsAnError) {
  test_support::TempDir dir;
  // A regular file takes the place of the parent directory, so nothing can be created beneath it.
  const auto blocker = dir / "file";
  { std::ofstream(blocker) << "not a directory"; }
  test_support::ScopedEnv store_path("VARN_DOCUMENT_PATH", (blocker / "document.sqlite3").string());
  EXPECT_FALSE(open_persisted_document("dev.varn.test"));
}

}  // namespace
}  // namespace varn_ui::launch
