/*
 * Keeps a document's changes in an SQLite file and rebuilds documents from it. Opening prepares
 * the connection, checks the header and schema and finds the actor id, and only then is a Store
 * built around the connection and its prepared statements. On reading, each row passes a type,
 * size and hash check before its change goes to a document's intake; rows that fail become problem
 * texts, while an SQLite failure ends the read with an error. A document opened for writing gets a
 * change sink that appends to the same store, whereas reading and merging open the file read-only.
 */
#include "platform/doc/store.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <strings.h>

#include <cstring>

#include "platform/base/unique_fd.hpp"
#include "platform/doc/change_codec.hpp"
#include "platform/doc/sqlite_handle.hpp"

namespace varn_doc {

using detail::DatabaseHandle;
using detail::sqlite_error;
using detail::StatementHandle;

namespace {

// Marks the file as ours so that another program's database is refused rather than changed.
constexpr int store_application_id = 0x56524e44;  // "VRND"
// Written to user_version by each writable open. check_header accepts anything up to this number,
// so a new file, which reads 0, passes and a file marked 2 is refused.
constexpr int store_format_version = 1;

// Runs on every writable open, so each statement must do nothing when its table exists. The UNIQUE
// hash is what lets the insert skip a change already stored, and the integer key gives the order
// in which changes are read back. check_schema compares these column names and their order, so the
// two must change together.
constexpr const char* schema_sql = R"sql(
  CREATE TABLE IF NOT EXISTS replica (actor BLOB NOT NULL);
  CREATE TABLE IF NOT EXISTS changes (
    id INTEGER PRIMARY KEY,
    hash BLOB NOT NULL UNIQUE,
    bytes BLOB NOT NULL
  );
)sql";

// Every stored change in stored order. A row's bytes are read only when they are a blob of at
// most the largest change, and its hash only when it has a hash's length: a forged row of a
// gigabyte costs nothing to skip.
const std::string select_changes_sql =
    "SELECT id,"
    " CASE WHEN typeof(hash) = 'blob' AND length(hash) = 32 THEN hash END,"
    " typeof(bytes) = 'blob',"
    " length(bytes),"
    " CASE WHEN typeof(bytes) = 'blob' AND length(bytes) <= " +
    std::to_string(max_change_bytes) +
    " THEN bytes END"
    " FROM changes ORDER BY id";

std::expected<void, std::string> execute(sqlite3* db, const char* sql, std::string_view doing) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
    return std::unexpected(sqlite_error(db, doing));
  }
  return {};
}

// Compiles the first statement in `sql`. SQLite leaves `raw` null on failure, so the error path
// has nothing to finalize. The persistent flag tells SQLite that the statement may be kept for
// long, as the store's insert and select are.
std::expected<StatementHandle, std::string> prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr) != SQLITE_OK) {
    return std::unexpected(sqlite_error(db, "prepare"));
  }
  return StatementHandle(raw);
}

std::expected<int, std::string> pragma_int(sqlite3* db, const char* sql) {
  auto statement = prepare(db, sql);
  if (!statement) {
    return std::unexpected(statement.error());
  }
  if (sqlite3_step(statement->get()) != SQLITE_ROW) {
    return std::unexpected(sqlite_error(db, "read store header"));
  }
  return sqlite3_column_int(statement->get(), 0);
}

// An application id of 0 is what SQLite reports when none was ever set, so it must pass for a new
// file to be usable. Another program's file may also read 0, which is why check_schema looks at
// the tables as well.
std::expected<void, std::string> check_header(sqlite3* db) {
  const auto application = pragma_int(db, "PRAGMA application_id");
  if (!application) {
    return std::unexpected(application.error());
  }
  const auto version = pragma_int(db, "PRAGMA user_version");
  if (!version) {
    return std::unexpected(version.error());
  }
  if (*application != 0 && *application != store_application_id) {
    return std::unexpected(std::string("not a document store (another program's database)"));
  }
  if (*version > store_format_version) {
    return std::unexpected("document store format " + std::to_string(*version) +
                           " is newer than this program");
  }
  return {};
}

// Creates the file with owner-only permissions before SQLite sees it: the document holds
// host and account names. SQLite gives its journal files the same mode.
std::expected<void, std::string> create_private_file(const std::filesystem::path& path) {
  // Without O_EXCL an existing file opens normally and keeps its mode; 0600 applies only to a file
  // created here. O_NOFOLLOW makes the call fail when the last part of the path is a symbolic
  // link. The descriptor is closed on return, since SQLite opens the path itself.
  varn_base::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) {
    return std::unexpected("cannot create " + path.string() + ": " + std::strerror(errno));
  }
  return {};
}

// Must run inside the write transaction of Store::open: otherwise two processes opening a new file
// could both find no row and each insert an id of its own.
std::expected<ActorId, std::string> read_or_create_actor(sqlite3* db) {
  auto select = prepare(db, "SELECT actor FROM replica LIMIT 1");
  if (!select) {
    return std::unexpected(select.error());
  }
  const int step = sqlite3_step(select->get());
  if (step == SQLITE_ROW) {
    ActorId actor{};
    // The length is checked before the copy because the column may hold a value of any size; a
    // NULL counts as 0 bytes and is refused too.
    if (sqlite3_column_bytes(select->get(), 0) != static_cast<int>(actor.size())) {
      return std::unexpected(std::string("the stored actor id is damaged"));
    }
    std::memcpy(actor.data(), sqlite3_column_blob(select->get(), 0), actor.size());
    return actor;
  }
  // Only SQLITE_DONE means the table is empty. Making a new id after a failed read would give the
  // replica a second identity.
  if (step != SQLITE_DONE) {
    return std::unexpected(sqlite_error(db, "read actor id"));
  }
  ActorId actor;
  randombytes_buf(actor.data(), actor.size());
  auto insert = prepare(db, "INSERT INTO replica (actor) VALUES (?)");
  if (!insert) {
    return std::unexpected(insert.error());
  }
  // SQLITE_STATIC makes SQLite keep the pointer instead of copying, so `actor` has to outlive the
  // step below.
  sqlite3_bind_blob(insert->get(), 1, actor.data(), static_cast<int>(actor.size()), SQLITE_STATIC);
  if (sqlite3_step(insert->get()) != SQLITE_DONE) {
    return std::unexpected(sqlite_error(db, "store actor id"));
  }
  return actor;
}

// The file may come from another replica or from anyone, so SQLite trusts nothing in it: no
// function or virtual table named by its schema runs with our privileges, and no statement of
// ours can damage it (writable_schema and the like are off).
std::expected<DatabaseHandle, std::string> open_database(const std::filesystem::path& path, int flags) {
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(path.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  // Takes ownership before the result is checked, because a failed open usually still yields a
  // handle that holds the error text and must be closed. It is null only when SQLite could not
  // allocate one, a case sqlite_error handles.
  DatabaseHandle db(raw);
  if (opened != SQLITE_OK) {
    return std::unexpected(sqlite_error(db.get(), "open " + path.string()));
  }
  if (sqlite3_db_config(db.get(), SQLITE_DBCONFIG_DEFENSIVE, 1, static_cast<int*>(nullptr)) != SQLITE_OK ||
      sqlite3_db_config(db.get(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, static_cast<int*>(nullptr)) !=
          SQLITE_OK) {
    return std::unexpected(sqlite_error(db.get(), "distrust the schema of " + path.string()));
  }
  // Opening waits for another process's write to finish; later writes never do (see open).
  sqlite3_busy_timeout(db.get(), 5000);
  // The size is 256 MiB (256 * 1024 * 1024). The result is ignored because without a mapping
  // SQLite simply reads the file in the ordinary way.
  if ((flags & SQLITE_OPEN_READWRITE) != 0) {
    // Loading our own store reads every row once: mapping it saves copying each page through
    // the cache. Never for a file we only read: another process shrinking a mapped file turns
    // our next read of it into SIGBUS.
    sqlite3_exec(db.get(), "PRAGMA mmap_size=268435456", nullptr, nullptr, nullptr);
  }
  return db;
}

// The columns of `table`, in order, with none hidden or generated; and the table a plain one
// (not a view or a virtual table).
std::expected<void, std::string> check_table(sqlite3* db, const char* table,
                                             std::initializer_list<const char*> columns) {
  auto kind = prepare(db, "SELECT type FROM pragma_table_list WHERE schema = 'main' AND name = ?1");
  if (!kind) {
    return std::unexpected(kind.error());
  }
  sqlite3_bind_text(kind->get(), 1, table, -1, SQLITE_STATIC);
  if (sqlite3_step(kind->get()) != SQLITE_ROW) {
    return std::unexpected(std::string("the document store has no table ") + table);
  }
  const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(kind->get(), 0));
  if (type == nullptr || std::strcmp(type, "table") != 0) {
    return std::unexpected(std::string(table) + " is a " + (type ? type : "?") + ", not a plain table");
  }
  // table_xinfo also lists hidden and generated columns, which table_info can leave out, so an
  // extra column of that kind is noticed.
  auto listed = prepare(db, "SELECT name, hidden FROM pragma_table_xinfo(?1)");
  if (!listed) {
    return std::unexpected(listed.error());
  }
  sqlite3_bind_text(listed->get(), 1, table, -1, SQLITE_STATIC);
  auto expected = columns.begin();
  // Walks the table's columns and the expected names in step. The end test comes first, so a
  // surplus column is refused before `expected` is dereferenced.
  while (sqlite3_step(listed->get()) == SQLITE_ROW) {
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(listed->get(), 0));
    if (expected == columns.end() || name == nullptr || std::strcmp(name, *expected) != 0 ||
        sqlite3_column_int(listed->get(), 1) != 0) {
      return std::unexpected(std::string("the columns of ") + table + " are not the document store's");
    }
    ++expected;
  }
  // Catches a table with too few columns: if `changes` had only id and hash, the loop would end
  // with `expected` still at "bytes".
  if (expected != columns.end()) {
    return std::unexpected(std::string("the columns of ") + table + " are not the document store's");
  }
  return {};
}

// Only our two tables may be there, besides SQLite's own indexes and statistics: a view or a
// virtual table named `changes` could yield rows forever, and a trigger could undo what we
// write.
std::expected<void, std::string> check_schema(sqlite3* db) {
  auto objects = prepare(db, "SELECT type, name, sql IS NULL FROM sqlite_schema");
  if (!objects) {
    return std::unexpected(objects.error());
  }
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(objects->get())) == SQLITE_ROW) {
    const auto* type_text = reinterpret_cast<const char*>(sqlite3_column_text(objects->get(), 0));
    const auto* name_text = reinterpret_cast<const char*>(sqlite3_column_text(objects->get(), 1));
    const std::string type = type_text ? type_text : "";
    const std::string name = name_text ? name_text : "";
    // SQLite treats table names as case-insensitive, hence strcasecmp here.
    const bool ours = type == "table" &&
                      (strcasecmp(name.c_str(), "replica") == 0 || strcasecmp(name.c_str(), "changes") == 0);
    // SQLite reserves the sqlite_ prefix for itself. An index it makes for a UNIQUE column has no
    // SQL text, so an index counts as its own only when `sql` is NULL; a view or trigger with that
    // prefix is still refused.
    const bool sqlites = name.starts_with("sqlite_") &&
                         (type == "table" || (type == "index" && sqlite3_column_int(objects->get(), 2) != 0));
    if (!ours && !sqlites) {
      return std::unexpected("the document store holds a " + type + " \"" + name + "\" of another program");
    }
  }
  if (step != SQLITE_DONE) {
    return std::unexpected(sqlite_error(db, "read the schema"));
  }
  if (auto replica = check_table(db, "replica", {"actor"}); !replica) {
    return replica;
  }
  return check_table(db, "changes", {"id", "hash", "bytes"});
}

}  // namespace

// Members are destroyed in reverse order, so the statements are finalized before the database
// closes. `insert` stays null in a read-only connection, and append checks `read_only` before it
// uses it.
struct Store::Connection {
  DatabaseHandle db;
  StatementHandle insert;
  StatementHandle select_all;
  bool read_only = false;
};

Store::Store(std::unique_ptr<Connection> connection, const ActorId& actor)
    : connection_(std::move(connection)), actor_(actor) {}

// Defined here because destroying the connection needs the complete Connection type.
Store::~Store() = default;

std::expected<std::unique_ptr<Store>, std::string> Store::open(const std::filesystem::path& path) {
  // sodium_init returns 1 when the library is already initialized, so only a negative result is a
  // failure.
  if (sodium_init() < 0) {
    return std::unexpected(std::string("no random source for the actor id"));
  }
  if (auto created = create_private_file(path); !created) {
    return std::unexpected(created.error());
  }
  auto db = open_database(path, SQLITE_OPEN_READWRITE);
  if (!db) {
    return std::unexpected(db.error());
  }
  // Stays valid after `db` is moved into the connection below, because the move hands over the
  // same pointer.
  sqlite3* handle = db->get();
  const auto fail = [&path](const std::string& error) {
    return std::unexpected(path.string() + ": " + error);
  };
  // Comes before the journal mode is set, as that can already write to the file; a database with a
  // foreign application id is refused before then.
  if (auto header = check_header(handle); !header) {
    return fail(header.error());
  }
  // WAL with full sync: a commit is on disk when it returns, and readers never block it.
  if (auto mode = execute(handle, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", "set journal mode");
      !mode) {
    return fail(mode.error());
  }
  // Takes the write lock at once, so creating the tables, writing the header, checking the schema
  // and choosing the actor id become one step for other processes. The journal mode is set earlier
  // because SQLite cannot switch to WAL inside a transaction.
  if (auto begun = execute(handle, "BEGIN IMMEDIATE", "begin"); !begun) {
    return fail(begun.error());
  }
  const std::string header_sql = "PRAGMA application_id=" + std::to_string(store_application_id) +
                                 "; PRAGMA user_version=" + std::to_string(store_format_version);
  // Each step runs only if the one before it succeeded, and the first error travels through
  // `actor` to the single rollback below. The schema check comes after the creation so that a new
  // file already has both tables.
  auto schema = execute(handle, schema_sql, "create tables");
  if (schema) {
    schema = execute(handle, header_sql.c_str(), "write store header");
  }
  if (schema) {
    schema = check_schema(handle);
  }
  auto actor = schema ? read_or_create_actor(handle) : std::unexpected(schema.error());
  if (!actor) {
    (void)execute(handle, "ROLLBACK", "rollback");
    return fail(actor.error());
  }
  if (auto committed = execute(handle, "COMMIT", "commit"); !committed) {
    return fail(committed.error());
  }
  auto connection = std::make_unique<Connection>();
  // OR IGNORE skips a row whose hash is already stored and still finishes normally, so appending
  // the same change twice succeeds and keeps one row.
  auto insert = prepare(handle, "INSERT OR IGNORE INTO changes (hash, bytes) VALUES (?, ?)");
  auto select = prepare(handle, select_changes_sql.c_str());
  if (!insert || !select) {
    return fail(insert ? select.error() : insert.error());
  }
  connection->insert = std::move(*insert);
  connection->select_all = std::move(*select);
  connection->db = std::move(*db);
  // Writes come from the UI thread: one that meets another process's write fails at once, and
  // the document keeps the change for the next attempt, rather than freezing the window.
  sqlite3_busy_timeout(handle, 0);
  return std::unique_ptr<Store>(new Store(std::move(connection), *actor));
}

std::expected<std::unique_ptr<Store>, std::string> Store::open_read_only(const std::filesystem::path& path) {
  std::error_code error;
  // With the error code argument, a missing or unreadable path gives false instead of throwing.
  // Nothing is created on this path.
  if (!std::filesystem::is_regular_file(path, error)) {
    return std::unexpected("no document store at " + path.string());
  }
  auto db = open_database(path, SQLITE_OPEN_READONLY);
  if (!db) {
    return std::unexpected(db.error());
  }
  const auto fail = [&path](const std::string& why) { return std::unexpected(path.string() + ": " + why); };
  if (auto header = check_header(db->get()); !header) {
    return fail(header.error());
  }
  if (auto schema = check_schema(db->get()); !schema) {
    return fail(schema.error());
  }
  auto select = prepare(db->get(), select_changes_sql.c_str());
  if (!select) {
    return fail(select.error());
  }
  // The actor id is optional here: if the row is missing or has the wrong length, `actor` stays
  // zeroed and the store still opens.
  auto actor_select = prepare(db->get(), "SELECT actor FROM replica LIMIT 1");
  ActorId actor{};
  if (actor_select && sqlite3_step(actor_select->get()) == SQLITE_ROW &&
      sqlite3_column_bytes(actor_select->get(), 0) == static_cast<int>(actor.size())) {
    std::memcpy(actor.data(), sqlite3_column_blob(actor_select->get(), 0), actor.size());
  }
  auto connection = std::make_unique<Connection>();
  connection->select_all = std::move(*select);
  connection->db = std::move(*db);
  connection->read_only = true;
  return std::unique_ptr<Store>(new Store(std::move(connection), actor));
}

// Several changes are stored all or none, while a single one relies on SQLite's own transaction
// per statement. Three changes mean a begin, three inserts and a commit; if the second insert
// fails, the first is rolled back with it. An empty span stores nothing and succeeds.
std::expected<void, std::string> Store::append(std::span<const StoredChange> changes) {
  if (connection_->read_only) {
    return std::unexpected(std::string("the document store is open read-only"));
  }
  sqlite3* db = connection_->db.get();
  sqlite3_stmt* insert = connection_->insert.get();
  const bool batch = changes.size() > 1;
  if (batch) {
    if (auto begun = execute(db, "BEGIN IMMEDIATE", "begin"); !begun) {
      return begun;
    }
  }
  for (const StoredChange& change : changes) {
    // A statement that has been stepped must be reset before SQLite accepts new bindings. The
    // bound pointers refer to the caller's bytes, which stay in place until the step is done.
    sqlite3_reset(insert);
    sqlite3_bind_blob(insert, 1, change.hash.data(), static_cast<int>(change.hash.size()), SQLITE_STATIC);
    sqlite3_bind_blob(insert, 2, change.bytes.data(), static_cast<int>(change.bytes.size()), SQLITE_STATIC);
    if (sqlite3_step(insert) != SQLITE_DONE) {
      // The message is built before the rollback, which would replace the connection's last error.
      auto failure = std::unexpected(sqlite_error(db, "store change " + hash_to_hex(change.hash)));
      sqlite3_reset(insert);
      if (batch) {
        (void)execute(db, "ROLLBACK", "rollback");
      }
      return failure;
    }
  }
  sqlite3_reset(insert);
  if (batch) {
    return execute(db, "COMMIT", "commit");
  }
  return {};
}

// The stored row changes first and `actor_` only after that succeeded, so a failure leaves memory
// and file with the same old id.
std::expected<void, std::string> Store::replace_actor(const ActorId& fresh) {
  if (connection_->read_only) {
    return std::unexpected(std::string("the document store is open read-only"));
  }
  sqlite3* db = connection_->db.get();
  auto update = prepare(db, "UPDATE replica SET actor = ?");
  if (!update) {
    return std::unexpected(update.error());
  }
  sqlite3_bind_blob(update->get(), 1, fresh.data(), static_cast<int>(fresh.size()), SQLITE_STATIC);
  if (sqlite3_step(update->get()) != SQLITE_DONE) {
    return std::unexpected(sqlite_error(db, "store the new actor id"));
  }
  actor_ = fresh;
  return {};
}

// Hands over changes one by one, so the whole store need not be in memory. All calls share one
// prepared statement, so `take` must not start another read of the same store. If an error is
// returned, `take` may already have received the earlier rows.
std::expected<std::vector<std::string>, std::string> Store::read_each(
    const std::function<void(StoredChange)>& take) const {
  sqlite3* db = connection_->db.get();
  sqlite3_stmt* select = connection_->select_all.get();
  sqlite3_reset(select);
  std::vector<std::string> problems;
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(select)) == SQLITE_ROW) {
    const auto row = std::to_string(sqlite3_column_int64(select, 0));
    // Must come before the size test: column 4 is NULL for a value that is not a blob as well as
    // for one that is too large, and this test tells them apart.
    if (sqlite3_column_int(select, 2) == 0) {
      problems.push_back("stored change " + row + " is damaged: it is not a byte string");
      continue;
    }
    // The shift turns bytes into MiB, so 16777216 >> 20 would print as 16. The real length comes
    // from column 3, without loading the value.
    if (sqlite3_column_type(select, 4) == SQLITE_NULL) {
      problems.push_back("stored change " + row + " is larger than " +
                         std::to_string(max_change_bytes >> 20) + " MiB (" +
                         std::to_string(sqlite3_column_int64(select, 3)) + " bytes)");
      continue;
    }
    // These pointers last only until the next step or reset, so the bytes are copied into the
    // change. `hash` is null when the stored value is not a blob of 32 bytes.
    const auto* hash = static_cast<const std::uint8_t*>(sqlite3_column_blob(select, 1));
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(select, 4));
    const int size = sqlite3_column_bytes(select, 4);
    StoredChange change;
    change.bytes.assign(bytes, bytes + size);
    // The change carries the hash computed from its bytes; the stored one serves only for the
    // comparison.
    change.hash = hash_change_bytes(change.bytes);
    if (hash == nullptr || std::memcmp(hash, change.hash.data(), change.hash.size()) != 0) {
      problems.push_back("stored change " + row + " is damaged: its hash does not match");
      continue;
    }
    take(std::move(change));
  }
  sqlite3_reset(select);
  // The loop also ends on a read error, and without this test a partly read store would pass for a
  // complete one.
  if (step != SQLITE_DONE) {
    return std::unexpected(sqlite_error(db, "read changes"));
  }
  return problems;
}

// Collects in memory what read_each streams, so the memory needed grows with the store.
std::expected<Store::Contents, std::string> Store::read_all() const {
  Contents contents;
  auto problems =
      read_each([&contents](StoredChange change) { contents.changes.push_back(std::move(change)); });
  if (!problems) {
    return std::unexpected(problems.error());
  }
  contents.problems = std::move(*problems);
  return contents;
}

namespace {

// Rebuilds the document from every stored change, streaming them from the store.
std::expected<OpenedDocument, std::string> rebuild(const Store& store, const std::filesystem::path& path) {
  // The store pointer starts out null: open_document fills it in, and read_document leaves it so.
  OpenedDocument opened{Document(store.actor()), {}, nullptr};
  Document::Intake intake(opened.document);
  auto damaged = store.read_each([&intake](StoredChange change) { intake.offer(std::move(change)); });
  if (!damaged) {
    return std::unexpected(path.string() + ": " + damaged.error());
  }
  opened.problems = std::move(*damaged);
  // Called after the last row, so a change is reported as waiting only if what it needs did not
  // turn up anywhere in the store.
  ApplyReport report = intake.finish();
  for (std::string& error : report.errors) {
    opened.problems.push_back("stored " + std::move(error));
  }
  if (report.waiting > 0) {
    opened.problems.push_back(std::to_string(report.waiting) +
                              " stored changes wait for changes that are not in the store");
  }
  return opened;
}

}  // namespace

std::expected<OpenedDocument, std::string> open_document(const std::filesystem::path& path) {
  auto store = Store::open(path);
  if (!store) {
    return std::unexpected(store.error());
  }
  auto opened = rebuild(**store, path);
  if (!opened) {
    return opened;
  }
  // The sink and the returned OpenedDocument share ownership, so the store stays open while either
  // exists. The sink is set after the rebuild, so the changes just loaded are not sent back to the
  // store.
  std::shared_ptr<Store> shared(std::move(*store));
  opened->document.set_change_sink(
      [shared](std::span<const StoredChange> changes) { return shared->append(changes); });
  opened->store = std::move(shared);
  return opened;
}

std::expected<OpenedDocument, std::string> read_document(const std::filesystem::path& path) {
  auto store = Store::open_read_only(path);
  if (!store) {
    return std::unexpected(store.error());
  }
  // The store closes on return and no change sink is set here, so later edits to this document do
  // not reach the file.
  return rebuild(**store, path);
}

std::expected<MergeReport, std::string> merge_store_file(Document& document,
                                                         const std::filesystem::path& other) {
  auto store = Store::open_read_only(other);
  if (!store) {
    return std::unexpected(store.error());
  }
  Document::Intake intake(document);
  auto damaged = (*store)->read_each([&intake](StoredChange change) { intake.offer(std::move(change)); });
  ApplyReport report = intake.finish();  // whatever was read is kept, even after a read error
  if (!damaged) {
    return std::unexpected(other.string() + ": " + damaged.error());
  }
  // Rows that could not be read come first in the problem list, then changes the document refused,
  // then the count of those still waiting. None of these makes the merge fail.
  MergeReport merge;
  merge.problems = std::move(*damaged);
  merge.merged = report.applied;
  merge.problems.insert(merge.problems.end(), report.errors.begin(), report.errors.end());
  if (report.waiting > 0) {
    merge.problems.push_back(std::to_string(report.waiting) + " changes wait for changes neither store has");
  }
  return merge;
}

}  // namespace varn_doc
