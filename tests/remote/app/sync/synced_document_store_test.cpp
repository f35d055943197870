// Two application stores syncing through one folder, driven as the window loop drives them:
// take_change() each turn.
#include "remote/app/sync/synced_document_store.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/doc/store.hpp"
#include "remote/doc/connection_document.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_dir.hpp"

namespace remote::app {
namespace {

using namespace std::chrono_literals;
using test_support::ScopedEnv;

std::unique_ptr<varn_ui::app::DocumentStore> open_store(const std::filesystem::path& path) {
  ScopedEnv document("VARN_DOCUMENT_PATH", path.string());
  auto opened = open_synced_document("io.varn.remote");
  EXPECT_TRUE(opened) << opened.error();
  return opened ? std::move(*opened) : nullptr;
}

// Loop turns of both applications until `done` (true) or ten seconds pass (false).
template <typename Done>
bool turn_until(varn_ui::app::DocumentStore& a, varn_ui::app::DocumentStore& b, Done&& done) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    a.take_change();
    b.take_change();
    if (done()) {
      return true;
    }
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST(SyncedDocumentStore, AFavouriteSetInOneApplicationAppearsInTheOther) {
  test_support::TempDir dir;
  std::filesystem::create_directories(dir / "shared");
  ScopedEnv folder(sync_folder_variable, (dir / "shared").string());
  auto first = open_store(dir / "first.sqlite3");
  auto second = open_store(dir / "second.sqlite3");
  ASSERT_TRUE(first && second);

  doc::ConnectionProfile box;
  box.id = *varn_base::Uuid::parse("0b8f4a52-8d39-4c3a-9f7e-2d1c5b6a7e10");
  box.name = "Build box";
  box.host = "build.example.net";
  box.port = 22;
  ASSERT_TRUE(doc::upsert_connection(first->document(), box));
  ASSERT_TRUE(turn_until(*first, *second, [&] { return doc::load_connections(second->document()).size() == 1; }));

  ASSERT_TRUE(doc::set_connection_favorite(second->document(), box.id, true));
  ASSERT_TRUE(turn_until(*first, *second, [&] {
    const auto listed = doc::load_connections(first->document());
    return listed.size() == 1 && listed[0].favorite;
  }));

  // What was merged is in the store: a restart of the first application still shows it.
  first.reset();
  auto reopened = varn_doc::read_document(dir / "first.sqlite3");
  ASSERT_TRUE(reopened);
  const auto listed = doc::load_connections(reopened->document);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_TRUE(listed[0].favorite);
}

TEST(SyncedDocumentStore, AnUnusableFolderLeavesTheStoreUnsynced) {
  test_support::TempDir dir;
  ScopedEnv folder(sync_folder_variable, (dir / "missing").string());
  auto store = open_store(dir / "store.sqlite3");
  ASSERT_TRUE(store) << "the application still starts";
  ASSERT_TRUE(doc::upsert_connection(store->document(), doc::ConnectionProfile{
                                                            .id = *varn_base::Uuid::parse("7d2e9c41-5a6b-4f8d-b3c2-1e0f9a8b7c6d"),
                                                            .name = "Desk"}));
  EXPECT_TRUE(store->take_change());
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

}  // namespace
}  // namespace remote::app
