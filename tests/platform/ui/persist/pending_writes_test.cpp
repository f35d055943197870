// Changes a locked document store refused, written once the lock is gone: on the loop's timer,
// or at quit. The lock is real: a second SQLite connection holding BEGIN IMMEDIATE, as the
// sqlite3 shell or `remote-doc` on the live store would.
#include "platform/ui/persist/pending_writes.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "platform/doc/store.hpp"
#include "tests/support/temp_dir.hpp"

namespace varn_ui::persist {
namespace {

using namespace std::chrono_literals;
using Clock = PendingWrites::Clock;

// Another process's write transaction on the store, held until released.
class WriteLock {
 public:
  // BEGIN IMMEDIATE takes the write lock at once, where a plain BEGIN would wait for the first
  // write, so the store is locked from construction on. EXPECT is used because ASSERT returns from
  // its function and cannot stand in a constructor.
  explicit WriteLock(const std::filesystem::path& path) {
    EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  ~WriteLock() { release(); }
  // Clearing db_ makes a second call do nothing, so the destructor may follow an explicit release.
  void release() {
    if (db_ != nullptr) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      sqlite3_close(db_);
      db_ = nullptr;
    }
  }

 private:
  sqlite3* db_ = nullptr;
};

struct PendingWritesTest : ::testing::Test {
  test_support::TempDir dir;
  std::filesystem::path path() const { return dir / "store.sqlite3"; }
  // Declared after dir, so the directory exists before the store is opened in it and outlives the
  // open document.
  varn_doc::OpenedDocument opened = *varn_doc::open_document(path());

  // Reads the store through its path instead of asking opened.document, which keeps a refused
  // change in memory and would hide that it was not written.
  bool stored(std::string_view key) const {
    auto read = varn_doc::read_document(path());
    return read && read->document.get(varn_doc::ObjId::root(), key).has_value();
  }
};

TEST_F(PendingWritesTest, AChangeRefusedWhileTheStoreIsLockedIsStoredByTheTimerOnceItIsFree) {
  varn_doc::Document& document = opened.document;
  PendingWrites pending(1s);
  // Time is passed in, not waited for: tries fall due at 1s, 2s and 3s after this point, and
  // 2500ms lies between the last two.
  const auto start = Clock::now();
  WriteLock lock(path());
  EXPECT_FALSE(document.put(varn_doc::ObjId::root(), "edit", std::string("kept")).has_value());
  EXPECT_TRUE(document.has_unpersisted_changes());

  EXPECT_EQ(pending.retry_pending(document, start), std::nullopt) << "the first try waits a period";
  const auto refused = pending.retry_pending(document, start + 1s);
  ASSERT_TRUE(refused.has_value());
  EXPECT_NE(refused->find("1 change is not in the document store"), std::string::npos) << *refused;
  EXPECT_EQ(pending.retry_pending(document, start + 2s), std::nullopt) << "the same failure is said once";

  lock.release();
  EXPECT_EQ(pending.retry_pending(document, start + 2500ms), std::nullopt) << "not before the period";
  EXPECT_FALSE(stored("edit"));
  const auto recovered = pending.retry_pending(document, start + 3s);
  ASSERT_TRUE(recovered.has_value());
  EXPECT_NE(recovered->find("every change"), std::string::npos);
  EXPECT_FALSE(document.has_unpersisted_changes());
  EXPECT_TRUE(stored("edit"));
}

TEST_F(PendingWritesTest, AtQuitTheChangesAreStoredOrReportedAsLost) {
  varn_doc::Document& document = opened.document;
  PendingWrites pending;
  {
    WriteLock lock(path());
    ASSERT_FALSE(document.put(varn_doc::ObjId::root(), "edit", std::string("kept")).has_value());
    const auto lost = pending.flush(document, Clock::now());
    ASSERT_FALSE(lost.has_value());
    EXPECT_NE(lost.error().find("1 change is not in the document store"), std::string::npos) << lost.error();
    EXPECT_NE(lost.error().find("lost"), std::string::npos);
  }
  // The lock ended with its scope. The failed flush left the change pending, so a second flush can
  // still store it.
  EXPECT_TRUE(pending.flush(document, Clock::now() + 5s).has_value());
  EXPECT_TRUE(stored("edit"));
}

}  // namespace
}  // namespace varn_ui::persist
