// The sync folder as a folder-sync engine leaves it: files that arrive late, half-copied,
// damaged, replaced or foreign, and a folder that is missing or not ours to write.
#include "platform/doc/sync/sync_folder.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <random>

#include "platform/doc/change_codec.hpp"
#include "platform/doc/sync/change_file_format.hpp"
#include "platform/doc/sync/sync_round.hpp"
#include "tests/platform/doc/doc_snapshot.hpp"
#include "tests/support/temp_dir.hpp"

namespace varn_doc::sync {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool mentions(const std::vector<std::string>& problems, std::string_view file, std::string_view text) {
  return std::ranges::any_of(problems, [&](const std::string& p) {
    return p.find(file) != std::string::npos && p.find(text) != std::string::npos;
  });
}

// A device: a document, and its view of one folder.
struct Device {
  Document doc;
  SyncFolder folder;

  Device(std::uint8_t id, const fs::path& dir)
      : doc(doc_test::actor(id)), folder(*SyncFolder::open(dir, doc_test::actor(id))) {}
  void put(std::string_view key, std::string value) {
    ASSERT_TRUE(doc.put(ObjId::root(), key, std::move(value)).has_value());
  }
  RoundReport sync() {
    auto round = sync_round(doc, folder);
    EXPECT_TRUE(round.has_value()) << round.error();
    return round.value_or(RoundReport{});
  }
  fs::path file() const { return folder.own_file(); }
};

struct SyncFolderTest : ::testing::Test {
  test_support::TempDir dir;
  fs::path shared() const { return dir / "shared"; }
  void SetUp() override { fs::create_directories(shared()); }
};

TEST_F(SyncFolderTest, DevicesExchangeEverythingAndASecondRoundWritesNothing) {
  Device a(0x0A, shared()), b(0x0B, shared());
  a.put("from-a", "1");
  b.put("from-b", "2");
  EXPECT_EQ(a.sync().exported, 1u);
  const RoundReport at_b = b.sync();
  EXPECT_EQ(at_b.imported, 1u);
  EXPECT_EQ(at_b.exported, 1u) << "only its own change: a's is in the folder already";
  EXPECT_EQ(a.sync().imported, 1u);
  EXPECT_EQ(doc_test::describe(a.doc), doc_test::describe(b.doc));

  const std::string file_a = contents(a.file()), file_b = contents(b.file());
  const RoundReport again = a.sync();
  EXPECT_EQ(again.imported + again.exported + again.problems.size(), 0u);
  EXPECT_EQ(contents(a.file()), file_a);
  EXPECT_EQ(contents(b.file()), file_b);

  // A third device that joins from the folder alone.
  Device c(0x0C, shared());
  EXPECT_EQ(c.sync().imported, 2u);
  EXPECT_EQ(doc_test::describe(c.doc), doc_test::describe(a.doc));
  EXPECT_FALSE(fs::exists(c.file())) << "nothing of its own to export";
}

TEST_F(SyncFolderTest, AHalfCopiedFileImportsItsWholeChangesAndTheRestWhenItArrives) {
  fs::create_directories(dir / "a");  // the writer's own folder; the "engine" copies to `shared`
  Device writer(0x0A, dir / "a");
  for (int i = 0; i < 3; ++i) {
    writer.put("k" + std::to_string(i), "v");
  }
  writer.sync();
  const std::string whole = contents(writer.file());
  const fs::path copy = shared() / writer.file().filename();
  Device b(0x0B, shared());

  // Cut in the middle of the third change.
  write_file(copy, whole.substr(0, whole.size() - 5));
  RoundReport first = b.sync();
  EXPECT_EQ(first.imported, 2u);
  EXPECT_TRUE(mentions(first.problems, copy.filename().string(), "ends inside a change")) << first.problems.size();
  EXPECT_TRUE(b.sync().problems.empty()) << "the same state is reported once";

  write_file(copy, whole);
  RoundReport rest = b.sync();
  EXPECT_EQ(rest.imported, 1u);
  EXPECT_TRUE(rest.problems.empty());
  EXPECT_EQ(doc_test::describe(b.doc), doc_test::describe(writer.doc));
}

TEST_F(SyncFolderTest, DamagedAndForeignFilesAreSkippedWithAMessageAndTheRestImports) {
  fs::create_directories(dir / "a");
  Device writer(0x0A, dir / "a");
  writer.put("first", "1");
  writer.put("second", "2");
  writer.sync();
  std::string damaged = contents(writer.file());
  // Flip a byte inside the first change's bytes: its frame stays whole, its hash no longer fits.
  damaged[change_file_magic.size() + frame_header_bytes + 3] ^= 0x40;
  write_file(shared() / change_file_name(doc_test::actor(0x0A)), damaged);

  std::mt19937 random(7);
  std::string noise(4000, '\0');
  for (char& c : noise) {
    c = static_cast<char>(random());
  }
  const std::string noise_name = change_file_name(doc_test::actor(0x0D));
  write_file(shared() / noise_name, noise);
  write_file(shared() / "notes.txt", "not ours, not read");

  fs::create_directories(dir / "e");
  Device other(0x0E, dir / "e");
  other.put("intact", "3");
  other.sync();
  fs::copy_file(other.file(), shared() / other.file().filename());

  Device b(0x0B, shared());
  const RoundReport round = b.sync();
  EXPECT_TRUE(mentions(round.problems, change_file_name(doc_test::actor(0x0A)), "does not match its hash"));
  EXPECT_TRUE(mentions(round.problems, noise_name, "not a change file"));
  EXPECT_FALSE(mentions(round.problems, "notes.txt", ""));
  EXPECT_EQ(b.doc.get(ObjId::root(), "intact"), Value{Scalar{std::string("3")}});
  // The second change of the damaged file waits for the first, which never arrived intact.
  EXPECT_FALSE(b.doc.get(ObjId::root(), "first").has_value());
  EXPECT_EQ(round.waiting, 1u);
}

TEST_F(SyncFolderTest, AReplacedOrShrunkFileIsReadAgainFromTheStart) {
  // The reader first sees a copy whose first change arrived damaged, and reads past it; then
  // the engine puts the intact file in place. Only reading from the start again finds it.
  fs::create_directories(dir / "a");
  Device writer(0x0A, dir / "a");
  writer.put("one", "1");
  writer.sync();
  const std::string short_file = contents(writer.file());
  writer.put("two", "2");
  writer.sync();
  const std::string long_file = contents(writer.file());
  const auto damaged = [](std::string file) {
    file[change_file_magic.size() + frame_header_bytes + 3] ^= 0x40;
    return file;
  };
  struct Case {
    const char* name;
    std::string first_seen;
    std::function<void(const fs::path&)> put_intact;
    std::size_t imported_after;
  };
  const Case cases[] = {
      {"replaced by a new file of the same size", damaged(long_file),
       [&](const fs::path& copy) {
         write_file(dir / "incoming", long_file);
         fs::rename(dir / "incoming", copy);
       },
       1},
      {"shrunk in place", damaged(long_file) + std::string(64, 'x'),
       [&](const fs::path& copy) { write_file(copy, short_file); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = dir / c.name;
    fs::create_directories(folder);
    const fs::path copy = folder / writer.file().filename();
    write_file(copy, c.first_seen);
    Device reader(0x0B, folder);
    EXPECT_EQ(reader.sync().imported, 0u) << "the second change waits for the damaged first";
    c.put_intact(copy);
    const RoundReport after = reader.sync();
    EXPECT_EQ(after.imported, c.imported_after + 1) << "the first change, and the second that waited for it";
    EXPECT_EQ(doc_test::describe(reader.doc), doc_test::describe(writer.doc));
  }
}

TEST_F(SyncFolderTest, ATornAppendOfOurOwnIsCutOffBeforeTheNextOne) {
  std::string own_file;
  {
    Device a(0x0A, shared());
    a.put("one", "1");
    a.sync();
    own_file = contents(a.file());
    write_file(a.file(), own_file + std::string("\0\0\0\x40partial", 11));
  }
  Device again(0x0A, shared());
  again.put("one", "1");
  again.put("two", "2");
  EXPECT_EQ(again.sync().exported, 1u) << "the first change is in the file already";
  Device reader(0x0B, shared());
  const RoundReport read = reader.sync();
  EXPECT_TRUE(read.problems.empty()) << read.problems.front();
  EXPECT_EQ(read.imported, 2u);
}

TEST_F(SyncFolderTest, NothingOutsideTheFolderIsWritten) {
  const fs::path outside = dir / "outside";
  write_file(outside, "keep");
  fs::create_symlink(outside, shared() / change_file_name(doc_test::actor(0x0A)));
  Document doc(doc_test::actor(0x0A));
  ASSERT_TRUE(doc.put(ObjId::root(), "k", std::string("v")).has_value());
  auto folder = SyncFolder::open(shared(), doc.actor_id());
  if (folder) {
    EXPECT_FALSE(folder->export_missing(doc.changes()).has_value());
  }
  EXPECT_EQ(contents(outside), "keep");
}

TEST_F(SyncFolderTest, AMissingOrUnwritableFolderIsRefusedWithAClearText) {
  const auto refused = [](const fs::path& folder) {
    auto opened = SyncFolder::open(folder, doc_test::actor(1));
    return opened ? std::string() : opened.error();
  };
  EXPECT_NE(refused(dir / "missing").find("No such file or directory"), std::string::npos);
  write_file(dir / "file", "x");
  EXPECT_NE(refused(dir / "file").find("is not a folder"), std::string::npos);

  // Read-only for an unprivileged user: root writes anywhere, so the check runs as nobody.
  const fs::path read_only = dir / "read-only";
  fs::create_directories(read_only);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(read_only.c_str(), 0555), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      ::_exit(3);
    }
    const auto checked = SyncFolder::check(read_only);
    ::_exit(!checked && checked.error().find("is not writable") != std::string::npos ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Bytes this process has read through read(2) and pread(2) so far.
std::uint64_t bytes_read_so_far() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") {
      return value;
    }
  }
  ADD_FAILURE() << "no rchar in /proc/self/io";
  return 0;
}

TEST_F(SyncFolderTest, AChangeTheStoreRefusedStaysOnTheDeviceUntilItIsStored) {
  // A store that refuses writes for a while (locked by another process, or a full disk).
  bool store_refuses = true;
  Device a(0x0A, shared());
  a.doc.set_change_sink([&](std::span<const StoredChange>) -> std::expected<void, std::string> {
    if (store_refuses) {
      return std::unexpected(std::string("database is locked"));
    }
    return {};
  });
  ASSERT_FALSE(a.doc.put(ObjId::root(), "edit", std::string("kept")).has_value()) << "the store refused it";
  EXPECT_EQ(a.sync().exported, 0u) << "a change that may never be stored must not reach the peers";
  EXPECT_FALSE(fs::exists(a.file()));

  store_refuses = false;
  ASSERT_TRUE(a.doc.persist_pending());
  EXPECT_EQ(a.sync().exported, 1u);
  Device b(0x0B, shared());
  EXPECT_EQ(b.sync().imported, 1u);
}

TEST_F(SyncFolderTest, TheChangesOurFileHeldAtTheStartAreHandedBack) {
  Device a(0x0A, shared());
  a.put("one", "1");
  a.put("two", "2");
  a.sync();
  auto reopened = SyncFolder::open(shared(), doc_test::actor(0x0A));
  ASSERT_TRUE(reopened);
  const std::vector<StoredChange> published = reopened->take_published_changes();
  ASSERT_EQ(published.size(), 2u);
  EXPECT_EQ(published[0].hash, a.doc.changes()[0].hash);
  EXPECT_EQ(published[1].hash, a.doc.changes()[1].hash);
}

// Our own file as something else leaves it while we run: each case is followed by another
// change of ours, and a device joining from the folder must then read every change, with no
// problem, from a file that starts as a change file (not padded with zeros).
TEST_F(SyncFolderTest, AnOwnFileDeletedOrReplacedIsWrittenAnewNeverPadded) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& own)> meddle;
  };
  const Case cases[] = {
      {"deleted", [](const fs::path& own) { fs::remove(own); }},
      {"replaced by an empty file", [](const fs::path& own) {
         fs::remove(own);
         write_file(own, "");
       }},
      {"cut short in place", [](const fs::path& own) { fs::resize_file(own, change_file_magic.size() + 10); }},
      {"replaced by an older copy of itself", [&](const fs::path& own) {
         const std::string older = contents(own).substr(0, contents(own).size() / 2);
         write_file(own.parent_path() / "incoming", older);
         fs::rename(own.parent_path() / "incoming", own);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = dir / c.name;
    fs::create_directories(folder);
    Device a(0x0A, folder);
    a.put("one", "1");
    a.put("two", "2");
    a.sync();
    c.meddle(a.file());
    a.put("three", "3");
    a.sync();
    EXPECT_EQ(contents(a.file()).substr(0, change_file_magic.size()), change_file_magic);
    Device reader(0x0B, folder);
    const RoundReport read = reader.sync();
    EXPECT_TRUE(read.problems.empty()) << read.problems.front();
    EXPECT_EQ(read.imported, 3u);
    EXPECT_EQ(doc_test::describe(reader.doc), doc_test::describe(a.doc));
  }
}

TEST_F(SyncFolderTest, ADeletedOwnFileIsWrittenAnewWithoutAnyNewChange) {
  Device a(0x0A, shared());
  a.put("one", "1");
  a.sync();
  fs::remove(a.file());
  EXPECT_EQ(a.sync().exported, 0u);
  Device reader(0x0B, shared());
  EXPECT_EQ(reader.sync().imported, 1u);
}

// Two devices run with copies of one store: each folder is one device's view, and the "engine"
// copies the first device's file over the second's.
TEST_F(SyncFolderTest, ACopyOfOurStoreWritingAsUsIsReportedOnceAndBothDevicesEditsSurvive) {
  const fs::path at_a = dir / "a", at_b = dir / "b";
  fs::create_directories(at_a);
  fs::create_directories(at_b);
  Device a(0x0A, at_a);
  a.put("before-copy", "1");
  a.sync();
  fs::copy_file(a.file(), at_b / a.file().filename());
  // The copy: the same actor, the same history.
  Device b(0x0A, at_b);
  ASSERT_FALSE(b.doc.apply_stored(a.doc.changes()).applied == 0);

  a.put("from-a", "a");
  a.sync();
  fs::copy_file(a.file(), at_b / a.file().filename(), fs::copy_options::overwrite_existing);
  const RoundReport found = b.sync();
  EXPECT_EQ(found.written_elsewhere, 1u);
  EXPECT_TRUE(mentions(found.problems, b.file().filename().string(), "did not write"));
  EXPECT_TRUE(b.folder.written_elsewhere());
  EXPECT_EQ(b.doc.get(ObjId::root(), "from-a"), Value{Scalar{std::string("a")}}) << "a's edit is merged";
  EXPECT_TRUE(b.sync().problems.empty()) << "said once";

  // b continues under a new actor, with the folder opened for it.
  ASSERT_TRUE(b.doc.become_actor(doc_test::actor(0x0B)));
  Device b_renamed(0x0B, at_b);
  ASSERT_TRUE(b_renamed.doc.apply_stored(b.doc.changes()).errors.empty());
  b_renamed.put("from-b", "b");
  b_renamed.sync();
  a.put("from-a-later", "a2");
  a.sync();
  fs::copy_file(a.file(), at_b / a.file().filename(), fs::copy_options::overwrite_existing);

  Device c(0x0C, at_b);
  const RoundReport at_c = c.sync();
  EXPECT_TRUE(at_c.problems.empty()) << at_c.problems.front();
  for (const char* key : {"before-copy", "from-a", "from-b", "from-a-later"}) {
    EXPECT_TRUE(c.doc.get(ObjId::root(), key).has_value()) << key;
  }
}

// The export may be the first to find the other device's frames: the next import still hands
// them over and says the store was copied, so the device takes a new actor id and loses nothing.
TEST_F(SyncFolderTest, ACopyFoundByTheExportIsHandedOverByTheNextImport) {
  const fs::path at_a = dir / "a", at_b = dir / "b";
  fs::create_directories(at_a);
  fs::create_directories(at_b);
  Device a(0x0A, at_a);
  a.put("before-copy", "1");
  a.sync();
  fs::copy_file(a.file(), at_b / a.file().filename());
  Device b(0x0A, at_b);
  ASSERT_FALSE(b.doc.apply_stored(a.doc.changes()).applied == 0);
  ASSERT_TRUE(b.folder.import_new());  // b's own file, as b wrote it

  a.put("from-a", "a");
  a.sync();
  fs::copy_file(a.file(), at_b / a.file().filename(), fs::copy_options::overwrite_existing);
  const auto exported = b.folder.export_missing(b.doc.changes());
  ASSERT_FALSE(exported);
  EXPECT_NE(exported.error().find("did not write"), std::string::npos) << exported.error();

  auto imported = b.folder.import_new();
  ASSERT_TRUE(imported) << imported.error();
  EXPECT_EQ(imported->written_elsewhere, 1u);
  ASSERT_EQ(imported->changes.size(), 1u) << "a's change is handed over";
  EXPECT_TRUE(b.doc.apply_stored(imported->changes).errors.empty());
  EXPECT_EQ(b.doc.get(ObjId::root(), "from-a"), Value{Scalar{std::string("a")}});
  EXPECT_TRUE(imported->problems.empty()) << "the export said it already";
}

TEST_F(SyncFolderTest, AnOwnFileReplacedByAnotherDevicesChangesIsNoSignOfACopy) {
  fs::create_directories(dir / "b");
  Device b(0x0B, dir / "b");
  b.put("from-b", "1");
  b.sync();
  Device a(0x0A, shared());
  a.put("own", "2");
  a.sync();
  fs::copy_file(b.file(), a.file(), fs::copy_options::overwrite_existing);
  a.put("own-later", "3");
  const RoundReport round = a.sync();
  EXPECT_EQ(round.written_elsewhere, 0u);
  EXPECT_FALSE(a.folder.written_elsewhere());
  Device reader(0x0C, shared());
  const RoundReport read = reader.sync();
  EXPECT_EQ(read.imported, 2u) << "a's file holds a's changes again";
  EXPECT_TRUE(read.problems.empty()) << read.problems.front();
}

TEST_F(SyncFolderTest, ASparseGigabyteFileCostsLittleMemory) {
  const fs::path huge = shared() / change_file_name(doc_test::actor(0x0D));
  write_file(huge, change_file_magic);
  fs::resize_file(huge, std::uint64_t{1} << 30);
  const fs::path junk = shared() / change_file_name(doc_test::actor(0x0E));
  write_file(junk, std::string(4, '\0') + std::string(1 << 20, 'j'));
  fs::resize_file(junk, std::uint64_t{1} << 30);
  // Measured in a child, as the growth of its own peak: the parent's earlier peak (or a
  // sanitizer's shadow memory) cannot hide it.
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rusage before{}, after{};
    ::getrusage(RUSAGE_SELF, &before);
    auto folder = SyncFolder::open(shared(), doc_test::actor(0x0B));
    const bool read = folder && folder->import_new();
    ::getrusage(RUSAGE_SELF, &after);
    const long grown_kib = after.ru_maxrss - before.ru_maxrss;
    (void)::write(pipe_ends[1], &grown_kib, sizeof grown_kib);
    ::_exit(read ? 0 : 1);
  }
  ::close(pipe_ends[1]);
  long grown_kib = -1;
  EXPECT_EQ(::read(pipe_ends[0], &grown_kib, sizeof grown_kib), static_cast<ssize_t>(sizeof grown_kib));
  ::close(pipe_ends[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_LT(grown_kib, 32 * 1024) << "KiB the peak grew by while reading two 1 GiB files";
}

TEST_F(SyncFolderTest, AFileThatCannotBeFramedFurtherIsNotReadAgainUntilItChanges) {
  fs::create_directories(dir / "a");
  Device writer(0x0A, dir / "a");
  writer.put("one", "1");
  writer.sync();
  // A whole change, then a frame that claims 16 MiB of which 8 MiB arrived: it may still
  // complete, so it is read again, but only once the file changed.
  std::string header(frame_header_bytes, '\0');
  header[0] = 0x01;
  const fs::path copy = shared() / writer.file().filename();
  write_file(copy, contents(writer.file()) + header + std::string(8 << 20, 'x'));
  Device reader(0x0B, shared());
  EXPECT_EQ(reader.sync().imported, 1u);

  const std::uint64_t before = bytes_read_so_far();
  for (int round = 0; round < 3; ++round) {
    reader.sync();
  }
  EXPECT_LT(bytes_read_so_far() - before, std::uint64_t{1} << 20);

  std::ofstream(copy, std::ios::binary | std::ios::app) << "more";
  const std::uint64_t grown = bytes_read_so_far();
  reader.sync();
  EXPECT_GE(bytes_read_so_far() - grown, std::uint64_t{8} << 20) << "a changed file is read again";
}

}  // namespace
}  // namespace varn_doc::sync
