// The SQLite store: reopening, damaged rows, other programs' files, merging another replica's
// file, file permissions, and a writer killed in the middle of a stream of writes.
#include "platform/doc/store.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <thread>

#include "platform/base/unique_fd.hpp"
#include "tests/platform/doc/doc_snapshot.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_dir.hpp"

namespace varn_doc {
namespace {

using doc_test::describe;

void write_sample(Document& doc) {
  const auto map = doc.put_object(ObjId::root(), "connections", ObjType::Map);
  ASSERT_TRUE(map.has_value());
  const auto name = doc.put_object(*map, "name", ObjType::Text);
  ASSERT_TRUE(doc.splice_text(*name, 0, 0, "Build box").has_value());
  ASSERT_TRUE(doc.put(*map, "port", std::int64_t{22}).has_value());
  ASSERT_TRUE(doc.put(ObjId::root(), "flag", true).has_value());
}

// Runs one SQL statement against a store file behind the store's back.
void run_sql(const std::filesystem::path& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  const int result = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  const std::string message = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  ASSERT_EQ(result, SQLITE_OK) << message;
}

TEST(Store, ReopeningGivesTheSameDocumentHeadsAndActor) {
  test_support::TempDir dir;
  const auto path = dir / "doc.sqlite3";
  std::string content;
  std::vector<ChangeHash> heads;
  ActorId actor{};
  {
    auto opened = open_document(path);
    ASSERT_TRUE(opened.has_value()) << opened.error();
    write_sample(opened->document);
    content = describe(opened->document);
    heads = opened->document.heads();
    actor = opened->document.actor_id();
  }
  auto reopened = open_document(path);
  ASSERT_TRUE(reopened.has_value()) << reopened.error();
  EXPECT_TRUE(reopened->problems.empty());
  EXPECT_EQ(describe(reopened->document), content);
  EXPECT_EQ(reopened->document.heads(), heads);
  EXPECT_EQ(reopened->document.actor_id(), actor);

  // Reading without opening for writing sees the same.
  const auto read_only = read_document(path);
  ASSERT_TRUE(read_only.has_value()) << read_only.error();
  EXPECT_EQ(describe(read_only->document), content);
  EXPECT_EQ(read_only->document.heads(), heads);

  // New writes continue the same history.
  ASSERT_TRUE(reopened->document.put(ObjId::root(), "more", true).has_value());
  const auto again = open_document(path);
  EXPECT_EQ(again->document.get(ObjId::root(), "more"), Value{Scalar{true}});
  EXPECT_EQ(again->document.changes().size(), 6u);  // five sample writes and this one
}

TEST(Store, TheFileIsPrivateToItsOwner) {
  test_support::TempDir dir;
  test_support::ScopedUmask open_umask(0);
  const auto path = dir / "doc.sqlite3";
  ASSERT_TRUE(open_document(path).has_value());
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(Store, DamagedRowsAreReportedAndSkipped) {
  struct Case {
    const char* name;
    const char* sql;  // applied to the stored change with id 2 (the name text object)
    const char* problem;
  };
  const Case cases[] = {
      {"bytes changed under the hash", "UPDATE changes SET bytes = CAST(X'00' || bytes AS BLOB) WHERE id = 2",
       "hash does not match"},
      {"bytes stored as text", "UPDATE changes SET bytes = CAST(bytes AS TEXT) WHERE id = 2",
       "not a byte string"},
      {"hash of undecodable bytes",
       // SHA-256 of the three bytes 01 02 03, stored next to them.
       "UPDATE changes SET bytes = X'010203', "
       "hash = X'039058c6f2c0cb492c533b0a4d14ef77cc0f78abccced5287d84a1a2011cfb81' WHERE id = 2",
       "undecodable change"},
      {"hash of the wrong length", "UPDATE changes SET hash = X'0102' WHERE id = 2", "hash does not match"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir dir;
    const auto path = dir / "doc.sqlite3";
    {
      auto opened = open_document(path);
      ASSERT_TRUE(opened.has_value());
      ASSERT_TRUE(opened->document.put(ObjId::root(), "first", true).has_value());
      ASSERT_TRUE(opened->document.put(ObjId::root(), "second", true).has_value());
      ASSERT_TRUE(opened->document.put(ObjId::root(), "third", true).has_value());
    }
    run_sql(path, c.sql);
    auto reopened = open_document(path);
    ASSERT_TRUE(reopened.has_value()) << reopened.error();
    ASSERT_FALSE(reopened->problems.empty());
    EXPECT_NE(reopened->problems[0].find(c.problem), std::string::npos) << reopened->problems[0];
    // The first change still loads; the third depends on the damaged one and waits.
    EXPECT_EQ(reopened->document.get(ObjId::root(), "first"), Value{Scalar{true}});
    EXPECT_FALSE(reopened->document.get(ObjId::root(), "second").has_value());
    EXPECT_EQ(reopened->document.waiting_count(), 1u);
  }
}

// Row ids are the store's business, not a count: a file edited by hand may have gaps.
TEST(Store, RowIdsFarApartStillLoadInOrder) {
  test_support::TempDir dir;
  const auto path = dir / "doc.sqlite3";
  std::string content;
  {
    auto opened = open_document(path);
    ASSERT_TRUE(opened.has_value());
    write_sample(opened->document);
    content = describe(opened->document);
  }
  run_sql(path, "UPDATE changes SET id = 4611686018427387904 WHERE id = (SELECT max(id) FROM changes)");
  auto reopened = open_document(path);
  ASSERT_TRUE(reopened.has_value()) << reopened.error();
  EXPECT_TRUE(reopened->problems.empty());
  EXPECT_EQ(describe(reopened->document), content);
}

TEST(Store, FilesThatAreNotOurStoresAreRefused) {
  test_support::TempDir dir;
  const auto text_file = dir / "notes.txt";
  std::ofstream(text_file) << "this is not a database, just a long enough line of text to look like one";
  const auto refused_text = open_document(text_file);
  ASSERT_FALSE(refused_text.has_value());
  EXPECT_NE(refused_text.error().find("not a database"), std::string::npos) << refused_text.error();

  const auto foreign = dir / "foreign.sqlite3";
  run_sql(foreign, "PRAGMA application_id = 1234; CREATE TABLE t (x)");
  const auto refused_foreign = open_document(foreign);
  ASSERT_FALSE(refused_foreign.has_value());
  EXPECT_NE(refused_foreign.error().find("another program"), std::string::npos);

  const auto newer = dir / "newer.sqlite3";
  ASSERT_TRUE(open_document(newer).has_value());
  run_sql(newer, "PRAGMA user_version = 2");
  const auto refused_newer = open_document(newer);
  ASSERT_FALSE(refused_newer.has_value());
  EXPECT_NE(refused_newer.error().find("newer"), std::string::npos);
}

TEST(Store, MergingAnotherReplicasFileIsOneCallAndPersists) {
  test_support::TempDir dir;
  auto mine = open_document(dir / "mine.sqlite3");
  auto theirs = open_document(dir / "theirs.sqlite3");
  ASSERT_TRUE(mine && theirs);
  ASSERT_NE(mine->document.actor_id(), theirs->document.actor_id());
  ASSERT_TRUE(mine->document.put(ObjId::root(), "mine", true).has_value());
  write_sample(theirs->document);

  const auto merged = merge_store_file(mine->document, dir / "theirs.sqlite3");
  ASSERT_TRUE(merged.has_value()) << merged.error();
  EXPECT_EQ(merged->merged, 5u);  // the five sample writes
  EXPECT_TRUE(merged->problems.empty());
  const auto again = merge_store_file(mine->document, dir / "theirs.sqlite3");
  EXPECT_EQ(again->merged, 0u);

  const auto reopened = open_document(dir / "mine.sqlite3");
  EXPECT_EQ(describe(reopened->document), describe(mine->document));
  EXPECT_NE(describe(reopened->document).find("Build box"), std::string::npos);

  const auto missing = merge_store_file(mine->document, dir / "absent.sqlite3");
  ASSERT_FALSE(missing.has_value());
  EXPECT_NE(missing.error().find("no document store"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir / "absent.sqlite3"));
}

// Writes happen on the UI thread. While another process holds the write lock, a write fails
// at once instead of waiting, the change stays in the document, and a later attempt stores it.
TEST(Store, AWriteMeetingAnotherWriterFailsAtOnceAndIsStoredLater) {
  test_support::TempDir dir;
  const auto path = dir / "doc.sqlite3";
  auto opened = open_document(path);
  ASSERT_TRUE(opened.has_value()) << opened.error();
  Document& doc = opened->document;
  ASSERT_TRUE(doc.put(ObjId::root(), "before", true).has_value());

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  // Lets go of the lock a little later: a write that waited for it would then succeed.
  std::thread release([other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  });
  const auto during = doc.put(ObjId::root(), "during", true);
  release.join();
  sqlite3_close(other);

  ASSERT_FALSE(during.has_value()) << "the write waited for the other writer";
  EXPECT_NE(during.error().find("locked"), std::string::npos) << during.error();
  EXPECT_EQ(doc.get(ObjId::root(), "during"), Value{Scalar{true}});
  EXPECT_TRUE(doc.has_unpersisted_changes());
  ASSERT_TRUE(doc.persist_pending().has_value());
  EXPECT_FALSE(doc.has_unpersisted_changes());

  const auto reopened = read_document(path);
  ASSERT_TRUE(reopened.has_value()) << reopened.error();
  EXPECT_EQ(reopened->document.get(ObjId::root(), "during"), Value{Scalar{true}});
}

// The child writes one change at a time and reports each sequence number on the pipe once the
// write has returned; the parent kills it mid-stream and expects every reported change back.
[[noreturn]] void write_until_killed(const std::filesystem::path& path, int report_fd) {
  auto opened = open_document(path);
  if (!opened) {
    ::_exit(3);
  }
  for (std::uint32_t seq = 0;; ++seq) {
    if (!opened->document.put(ObjId::root(), "k" + std::to_string(seq), std::int64_t{seq})) {
      ::_exit(4);
    }
    if (::write(report_fd, &seq, sizeof seq) != sizeof seq) {
      ::_exit(5);
    }
  }
}

TEST(Store, AWriterKilledMidStreamLosesNoCommittedChange) {
  test_support::TempDir dir;
  const auto path = dir / "doc.sqlite3";
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  varn_base::UniqueFd read_end(fds[0]), write_end(fds[1]);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    read_end.reset();
    write_until_killed(path, write_end.get());
  }
  write_end.reset();

  std::set<std::uint32_t> committed;
  std::uint32_t seq = 0;
  while (committed.size() < 25 && ::read(read_end.get(), &seq, sizeof seq) == sizeof seq) {
    committed.insert(seq);
  }
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  while (::read(read_end.get(), &seq, sizeof seq) == sizeof seq) {
    committed.insert(seq);  // reported before the kill landed
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "child ended on its own with " << status;
  ASSERT_GE(committed.size(), 25u);

  auto reopened = open_document(path);
  ASSERT_TRUE(reopened.has_value()) << reopened.error();
  EXPECT_TRUE(reopened->problems.empty());
  for (const std::uint32_t done : committed) {
    EXPECT_EQ(reopened->document.get(ObjId::root(), "k" + std::to_string(done)),
              Value{Scalar{std::int64_t{done}}});
  }
  // And the store is still writable afterwards.
  EXPECT_TRUE(reopened->document.put(ObjId::root(), "after", true).has_value());
}

}  // namespace
}  // namespace varn_doc

namespace varn_doc {
namespace {

// A replica that finds its actor id in use elsewhere continues under a new one: its history
// is unchanged, its next change is the new actor's first, and a reopened store keeps the new id.
TEST(Store, AReplicaContinuesUnderANewActorIdAcrossARestart) {
  test_support::TempDir dir;
  const auto path = dir / "doc.sqlite3";
  const ActorId fresh = doc_test::actor(0x5E);
  Document peer(doc_test::actor(0x99));
  {
    auto opened = open_document(path);
    ASSERT_TRUE(opened.has_value()) << opened.error();
    write_sample(opened->document);
    const std::string before = describe(opened->document);
    const auto heads = opened->document.heads();
    ASSERT_TRUE(opened->store->replace_actor(fresh));
    ASSERT_TRUE(opened->document.become_actor(fresh));
    EXPECT_EQ(describe(opened->document), before);
    EXPECT_EQ(opened->document.heads(), heads);
    EXPECT_FALSE(opened->document.become_actor(doc_test::actor(0x5E)).has_value()) << "an actor id the document knows is refused";
    ASSERT_TRUE(opened->document.put(ObjId::root(), "after", true).has_value());
    EXPECT_FALSE(opened->document.has_unpersisted_changes());
    const ApplyReport merged = peer.merge(opened->document);
    EXPECT_TRUE(merged.errors.empty()) << merged.errors.front();
  }
  auto reopened = open_document(path);
  ASSERT_TRUE(reopened.has_value()) << reopened.error();
  EXPECT_EQ(reopened->document.actor_id(), fresh);
  ASSERT_TRUE(reopened->document.put(ObjId::root(), "later", true).has_value());
  const ApplyReport merged = peer.merge(reopened->document);
  EXPECT_TRUE(merged.errors.empty()) << merged.errors.front();
  EXPECT_EQ(describe(peer), describe(reopened->document));
}

}  // namespace
}  // namespace varn_doc
