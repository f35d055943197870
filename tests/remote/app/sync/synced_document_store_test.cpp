// Two application stores syncing through one folder, driven as the window loop drives them:
// take_change() each turn.
#include "remote/app/sync/synced_document_store.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "platform/doc/store.hpp"
#include "platform/doc/sync/sync_folder.hpp"
#include "remote/doc/connection_document.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_dir.hpp"

namespace remote::app {
namespace {

using namespace std::chrono_literals;
using test_support::ScopedEnv;

// Runs pairs of document stores, each on its own SQLite file in a temporary directory, that
// exchange changes through one shared folder. A test names the folder in the environment before it
// opens a store, edits one store's document, then lets turn_until call take_change() on both until
// the edit shows on the other side. WriteLock makes one file refuse writes, and stored_connections
// reads the file itself, which separates what is on disk from what a store only holds in memory.
// Stores are closed with reset() or by a scope before their files are read back as a restart would
// find them, or copied.
std::unique_ptr<varn_ui::app::DocumentStore> open_store(const std::filesystem::path& path) {
  ScopedEnv document("VARN_DOCUMENT_PATH", path.string());
  auto opened = open_synced_document("io.varn.remote");
  // The message is evaluated only when the check fails, so error() is not asked of a successful
  // open.
  EXPECT_TRUE(opened) << opened.error();
  // A failed open yields null, so callers assert the pointer before they use it.
  return opened ? std::move(*opened) : nullptr;
}

// Loop turns of both applications until `done` (true) or ten seconds pass (false).
template <typename Done>
bool turn_until(varn_ui::app::DocumentStore& a, varn_ui::app::DocumentStore& b, Done&& done) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    // Both stores need turns: one sends what was edited, the other takes it in.
    a.take_change();
    b.take_change();
    // The condition is checked after a turn of each store, so at least one turn runs even if it
    // already held.
    if (done()) {
      return true;
    }
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// Another process's write transaction on a store file (the sqlite3 shell holding
// BEGIN IMMEDIATE), held until released.
class WriteLock {
 public:
  explicit WriteLock(const std::filesystem::path& path) {
    EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock at once; a plain BEGIN would wait for the first
    // write and leave the file open to other writers.
    EXPECT_EQ(sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  ~WriteLock() { release(); }
  void release() {
    // Clearing the handle below lets a test release early and the destructor call this again
    // without closing twice.
    if (db_ != nullptr) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      sqlite3_close(db_);
      db_ = nullptr;
    }
  }

 private:
  sqlite3* db_ = nullptr;
};

doc::ConnectionProfile profile(int number) {
  doc::ConnectionProfile made;
  // The fixed part lacks two digits, so the number must lie between 0 and 89: profile(1) appends
  // 11 and its id ends in 7e11.
  made.id = *varn_base::Uuid::parse("0b8f4a52-8d39-4c3a-9f7e-2d1c5b6a7e" + std::to_string(10 + number));
  made.name = "Box " + std::to_string(number);
  made.host = "box" + std::to_string(number) + ".example.net";
  made.port = 22;
  return made;
}

std::size_t stored_connections(const std::filesystem::path& path) {
  auto read = varn_doc::read_document(path);
  // An unreadable file counts as zero connections, which fails the tests here because they expect
  // one.
  return read ? doc::load_connections(read->document).size() : 0;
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

  // The edit is made on the received copy, so this change travels the opposite way from the first.
  ASSERT_TRUE(doc::set_connection_favorite(second->document(), box.id, true));
  ASSERT_TRUE(turn_until(*first, *second, [&] {
    const auto listed = doc::load_connections(first->document());
    // The size check guards the index, and also shows that the favourite changed the existing row
    // and did not add another.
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
  // The folder is named but deliberately never created.
  ScopedEnv folder(sync_folder_variable, (dir / "missing").string());
  auto store = open_store(dir / "store.sqlite3");
  ASSERT_TRUE(store) << "the application still starts";
  ASSERT_TRUE(doc::upsert_connection(store->document(), doc::ConnectionProfile{
                                                            .id = *varn_base::Uuid::parse("7d2e9c41-5a6b-4f8d-b3c2-1e0f9a8b7c6d"),
                                                            .name = "Desk"}));
  // The edit is still reported to the loop although there is nowhere to sync it.
  EXPECT_TRUE(store->take_change());
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

TEST(SyncedDocumentStore, AnEditMadeWhileTheStoreIsLockedIsStoredOnceFreeAndOnlyThenSynced) {
  test_support::TempDir dir;
  std::filesystem::create_directories(dir / "shared");
  ScopedEnv folder(sync_folder_variable, (dir / "shared").string());
  auto first = open_store(dir / "first.sqlite3");
  auto second = open_store(dir / "second.sqlite3");
  ASSERT_TRUE(first && second);
  // Taken after both stores are open, so that only the edit meets the lock and not the opening.
  WriteLock lock(dir / "first.sqlite3");
  EXPECT_FALSE(doc::upsert_connection(first->document(), profile(1))) << "the store refused the write";
  // One turn while the lock is still held: the edit has to survive a turn in which it cannot be
  // stored.
  first->take_change();
  lock.release();
  // No further edit: the loop's timer alone stores it, and only then does it travel.
  ASSERT_TRUE(turn_until(*first, *second, [&] { return doc::load_connections(second->document()).size() == 1; }));
  // Checked as soon as the peer shows the edit: by then the sender's own file must hold it.
  EXPECT_EQ(stored_connections(dir / "first.sqlite3"), 1u);
}

TEST(SyncedDocumentStore, AnEditTheStoreRefusedIsStoredAtQuit) {
  test_support::TempDir dir;
  ScopedEnv folder(sync_folder_variable, std::nullopt);
  auto store = open_store(dir / "store.sqlite3");
  ASSERT_TRUE(store);
  {
    // The inner scope frees the lock before the store closes, so the write at quit can succeed.
    WriteLock lock(dir / "store.sqlite3");
    EXPECT_FALSE(doc::upsert_connection(store->document(), profile(1)));
    store->take_change();
  }
  store.reset();  // quit
  EXPECT_EQ(stored_connections(dir / "store.sqlite3"), 1u);
}

TEST(SyncedDocumentStore, AChangePublishedButNeverStoredIsNotReusedAfterARestart) {
  test_support::TempDir dir;
  const auto shared = dir / "shared";
  std::filesystem::create_directories(shared);
  ScopedEnv folder(sync_folder_variable, shared.string());
  auto first = open_store(dir / "first.sqlite3");
  auto second = open_store(dir / "second.sqlite3");
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(doc::upsert_connection(first->document(), profile(1)));
  ASSERT_TRUE(turn_until(*first, *second, [&] { return doc::load_connections(second->document()).size() == 1; }));
  first.reset();

  // What an earlier run left behind: a change in the device's file that its store lacks.
  {
    auto lost = varn_doc::read_document(dir / "first.sqlite3");
    ASSERT_TRUE(lost);
    // This edits a document read from the file, not an open store, so nothing writes profile 2
    // back to the SQLite file.
    ASSERT_TRUE(doc::upsert_connection(lost->document, profile(2)));
    // Opened under the store's own actor id, so the change counts as one this device published
    // itself.
    auto own = varn_doc::sync::SyncFolder::open(shared, lost->document.actor_id());
    ASSERT_TRUE(own && own->export_missing(lost->document.changes()));
  }
  EXPECT_EQ(stored_connections(dir / "first.sqlite3"), 1u);

  first = open_store(dir / "first.sqlite3");
  ASSERT_TRUE(first);
  // No turn has run since the reopening, so opening alone must have fetched profile 2.
  EXPECT_EQ(doc::load_connections(first->document()).size(), 2u) << "taken back from the folder";
  // This edit has to be numbered after the recovered change. Had profile 2 not been taken back,
  // profile 3 would reuse its sequence number under the same actor.
  ASSERT_TRUE(doc::upsert_connection(first->document(), profile(3)));
  EXPECT_TRUE(turn_until(*first, *second, [&] { return doc::load_connections(second->document()).size() == 3; }))
      << "the peer took every change, none refused as reusing a sequence number";
}

TEST(SyncedDocumentStore, TwoCopiesOfOneStoreSeparateAndKeepEachOthersEdits) {
  test_support::TempDir dir;
  const auto shared = dir / "shared";
  std::filesystem::create_directories(shared);
  ScopedEnv folder(sync_folder_variable, shared.string());
  {
    auto original = open_store(dir / "original.sqlite3");
    ASSERT_TRUE(original);
    // The scope closes the store after this edit, so the file is copied while no store has it
    // open.
    ASSERT_TRUE(doc::upsert_connection(original->document(), profile(1)));
  }
  std::filesystem::copy_file(dir / "original.sqlite3", dir / "copy.sqlite3");  // a restored home folder
  auto original = open_store(dir / "original.sqlite3");
  auto copy = open_store(dir / "copy.sqlite3");
  ASSERT_TRUE(original && copy);
  // Kept from before any edit, to tell later which of the two stores gave up the common id.
  const varn_doc::ActorId shared_actor = copy->document().actor_id();
  ASSERT_EQ(original->document().actor_id(), shared_actor);

  // The original writes to the file both consider their own; the copy notices.
  ASSERT_TRUE(doc::upsert_connection(original->document(), profile(2)));
  ASSERT_TRUE(turn_until(*original, *copy, [&] { return doc::load_connections(copy->document()).size() == 2; }));
  EXPECT_NE(copy->document().actor_id(), shared_actor);
  EXPECT_EQ(original->document().actor_id(), shared_actor) << "the original had no edit of the copy to see";

  // Both now edit under separate ids. Each side should reach four rows: profiles 1 and 2, already
  // common, plus 3 from the copy and 4 from the original.
  ASSERT_TRUE(doc::upsert_connection(copy->document(), profile(3)));
  ASSERT_TRUE(doc::upsert_connection(original->document(), profile(4)));
  EXPECT_TRUE(turn_until(*original, *copy, [&] {
    return doc::load_connections(copy->document()).size() == 4 &&
           doc::load_connections(original->document()).size() == 4;
  }));
  copy.reset();
  auto reopened = varn_doc::read_document(dir / "copy.sqlite3");
  ASSERT_TRUE(reopened);
  EXPECT_NE(reopened->document.actor_id(), shared_actor) << "the new actor id outlives a restart";
}

}  // namespace
}  // namespace remote::app
