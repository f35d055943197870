// Store files written by someone else: a schema that is not ours, rows larger than any change,
// and a file that shrinks while it is read. Each is opened as our own store and merged from.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

#include "platform/doc/change_codec.hpp"
#include "platform/doc/store.hpp"
#include "tests/platform/doc/doc_snapshot.hpp"
#include "tests/support/temp_dir.hpp"

namespace varn_doc {
namespace {

// Runs SQL against a file behind the store's back; `blobs` are bound to ?1, ?2, ...
void run_sql(const std::filesystem::path& path, const std::string& sql,
             const std::vector<std::vector<std::uint8_t>>& blobs = {}) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  const char* rest = sql.c_str();
  // Prepare compiles one statement and moves rest behind it, so a script of several statements
  // runs one by one until the terminator.
  while (*rest != '\0') {
    ASSERT_EQ(sqlite3_prepare_v2(db, rest, -1, &statement, &rest), SQLITE_OK) << sqlite3_errmsg(db);
    if (statement == nullptr) {
      break;
    }
    for (std::size_t i = 0;
         i < blobs.size() && i < static_cast<std::size_t>(sqlite3_bind_parameter_count(statement)); ++i) {
      sqlite3_bind_blob(statement, static_cast<int>(i + 1), blobs[i].data(),
                        static_cast<int>(blobs[i].size()), SQLITE_STATIC);
    }
    const int step = sqlite3_step(statement);
    EXPECT_TRUE(step == SQLITE_DONE || step == SQLITE_ROW) << sqlite3_errmsg(db);
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
}

// Two lowercase digits a byte, high half first, so 0x2F becomes "2f", as an SQL X'...' literal
// needs.
std::string hex(std::span<const std::uint8_t> bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (const std::uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

std::vector<std::uint8_t> one_change(const std::string& key, std::string value = "v") {
  Change change;
  change.actor = doc_test::actor(0x33);
  change.seq = 1;
  change.start_op = 1;
  change.ops = {PutScalar{OpRef{}, key, std::move(value), {}}};
  return encode_change(change);
}

// The header and the actor table of a store, and then whatever a case adds.
constexpr const char* store_header =
    "PRAGMA application_id = 1448234564; PRAGMA user_version = 1;"
    "CREATE TABLE replica (actor BLOB NOT NULL); INSERT INTO replica VALUES (zeroblob(16));";
// Separate from the header because some cases define changes as something else. Inserts leave out
// id, so SQLite numbers the rows 1, 2 and so on in insertion order.
constexpr const char* plain_changes =
    "CREATE TABLE changes (id INTEGER PRIMARY KEY, hash BLOB NOT NULL UNIQUE, bytes BLOB NOT NULL);";

TEST(HostileStore, SchemasThatAreNotOursAreRefused) {
  // The view serves a well-formed change under its correct hash. Checks on single rows would find
  // nothing wrong and would go on through duplicates without end, so the refusal has to come from
  // the schema.
  const auto change = one_change("k");
  const std::string endless_rows =
      "X'" + hex(hash_change_bytes(change)) + "' AS hash, X'" + hex(change) + "' AS bytes";
  struct Case {
    const char* name;
    std::string sql;
    const char* error_part;
  };
  const Case cases[] = {
      {"changes as a view yielding rows forever",
       "CREATE VIEW changes AS WITH RECURSIVE r(id) AS (SELECT 1 UNION ALL SELECT id + 1 FROM r) "
       "SELECT id, " +
           endless_rows + " FROM r;",
       "view \"changes\""},
      {"a trigger that empties the table at every write",
       std::string(plain_changes) +
           "CREATE TRIGGER wipe AFTER INSERT ON changes BEGIN DELETE FROM changes; END;",
       "trigger \"wipe\""},
      {"bytes as a generated column",
       "CREATE TABLE changes (id INTEGER PRIMARY KEY, hash BLOB, "
       "bytes BLOB GENERATED ALWAYS AS (zeroblob(100000000)) VIRTUAL);",
       "columns of changes"},
      {"changes as a virtual table", "CREATE VIRTUAL TABLE changes USING fts5(hash, bytes);",
       "another program"},
      {"a table without its columns", "CREATE TABLE changes (id INTEGER PRIMARY KEY, hash BLOB);",
       "columns of changes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir dir;
    const auto hostile = dir / "hostile.sqlite3";
    // The header carries the marks of our own store, so a refusal is due to what the case adds.
    run_sql(hostile, std::string(store_header) + c.sql);

    const auto opened = open_document(hostile);
    ASSERT_FALSE(opened.has_value()) << "opened as our own store";
    EXPECT_NE(opened.error().find(c.error_part), std::string::npos) << opened.error();

    Document mine(doc_test::actor(1));
    const auto merged = merge_store_file(mine, hostile);
    ASSERT_FALSE(merged.has_value()) << "merged from";
    EXPECT_NE(merged.error().find(c.error_part), std::string::npos) << merged.error();
    EXPECT_TRUE(mine.changes().empty());
  }
}

// A row larger than any change is skipped without reading it, and the rest still loads.
TEST(HostileStore, RowsLargerThanAnyChangeAreSkipped) {
  Change big;
  big.actor = doc_test::actor(0x44);
  big.seq = 1;
  big.start_op = 1;
  // A value one byte over the limit pushes the whole encoded change past it.
  big.ops = {PutScalar{OpRef{}, "big", std::string(max_change_bytes + 1, 'x'), {}}};
  const auto big_bytes = encode_change(big);
  const auto small = one_change("small");
  const auto hash_of = [](const std::vector<std::uint8_t>& bytes) {
    const ChangeHash hash = hash_change_bytes(bytes);
    return std::vector<std::uint8_t>(hash.begin(), hash.end());
  };
  // Both hashes are correct, so size is the sole reason to skip. The large row comes first: the
  // small one loads only if reading goes on after the skip.
  const std::vector<std::vector<std::uint8_t>> rows = {hash_of(big_bytes), big_bytes, hash_of(small), small};

  test_support::TempDir dir;
  const auto theirs = dir / "theirs.sqlite3";
  run_sql(theirs,
          std::string(store_header) + plain_changes +
              "INSERT INTO changes (hash, bytes) VALUES (?1, ?2), (?3, ?4);",
          rows);

  Document mine(doc_test::actor(1));
  const auto merged = merge_store_file(mine, theirs);
  ASSERT_TRUE(merged.has_value()) << merged.error();
  EXPECT_EQ(merged->merged, 1u);
  ASSERT_EQ(merged->problems.size(), 1u);
  EXPECT_NE(merged->problems[0].find("larger than 16 MiB"), std::string::npos) << merged->problems[0];
  EXPECT_TRUE(mine.get(ObjId::root(), "small").has_value());
  EXPECT_FALSE(mine.get(ObjId::root(), "big").has_value());

  const auto opened = open_document(theirs);
  ASSERT_TRUE(opened.has_value()) << opened.error();
  ASSERT_EQ(opened->problems.size(), 1u);
  EXPECT_NE(opened->problems[0].find("larger than 16 MiB"), std::string::npos);
  EXPECT_TRUE(opened->document.get(ObjId::root(), "small").has_value());
}

// Another process may shrink a file while we merge from it. Reading it through a memory map
// would end this process with SIGBUS; reading it plainly fails with an error.
TEST(HostileStore, AFileShrinkingWhileMergedFromIsAnErrorNotACrash) {
  test_support::TempDir dir;
  const auto theirs = dir / "theirs.sqlite3";
  {
    Document doc(doc_test::actor(2));
    for (int n = 0; n < 300; ++n) {
      ASSERT_TRUE(doc.put(ObjId::root(), "k" + std::to_string(n), std::string(1000, 'x')).has_value());
    }
    auto store = Store::open(theirs);
    ASSERT_TRUE(store.has_value());
    ASSERT_TRUE((*store)->append(doc.changes()).has_value());
  }  // closing folds the log into the file
  // Confirms that the 300 values of 1000 bytes are in the main file. If they were still in the
  // log, cutting the main file would take nothing from the reader.
  ASSERT_GT(std::filesystem::file_size(theirs), 200000u);

  // The body runs in a child process, so a SIGBUS there fails this one expectation and leaves the
  // other tests running. Exit codes tell the failures apart: 2 no open, 3 no truncation, 4 no row
  // seen or a read that ended without an error.
  EXPECT_EXIT(
      {
        auto store = Store::open_read_only(theirs);
        if (!store) {
          std::_Exit(2);
        }
        bool shrunk = false;
        const auto read = (*store)->read_each([&](StoredChange) {
          // exchange returns the old value, so the file is cut once, when the first row arrives
          // and the read is under way; 4096 bytes leave just its beginning.
          if (!std::exchange(shrunk, true) && ::truncate(theirs.c_str(), 4096) != 0) {
            std::_Exit(3);
          }
        });
        std::_Exit(shrunk && !read.has_value() ? 0 : 4);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace varn_doc
