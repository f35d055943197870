// The sync folder as a folder-sync engine leaves it: files that arrive late, half-copied,
// damaged, replaced or foreign, and a folder that is missing or not ours to write.
#include "platform/doc/sync/sync_folder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <random>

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

}  // namespace
}  // namespace varn_doc::sync
