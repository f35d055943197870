// tools/remote-doc with sync folders delivered the way a folder-sync engine delivers them:
// late, in any order, one device's file at a time.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

struct ToolRun {
  // Stays -1 when the tool could not be started or was ended by a signal, so it matches neither
  // the 0 nor the 1 the tests expect.
  int exit_code = -1;
  std::string output;  // stdout and stderr
};

// The command goes through a shell, so callers quote their own arguments, and a path with a space
// in it would split in two. Standard error joins standard output, which lets the tests search
// warnings and failure reasons in one text.
ToolRun remote_doc(const std::string& arguments) {
  ToolRun run;
  FILE* pipe = ::popen((std::string(REMOTE_DOC_TOOL) + " " + arguments + " 2>&1").c_str(), "r");
  if (pipe == nullptr) {
    return run;
  }
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    run.output.append(buffer, got);
  }
  // pclose waits for the tool and returns a wait status, not the exit code: on Linux an exit with
  // 1 arrives as 256 and has to be unpacked.
  const int status = ::pclose(pipe);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

const std::string build_box = "0b8f4a52-8d39-4c3a-9f7e-2d1c5b6a7e10";
const std::string desktop = "7d2e9c41-5a6b-4f8d-b3c2-1e0f9a8b7c6d";

// The single quotes belong to the returned text: they keep the shell from touching the JSON's
// double quotes and make it one argument. An apostrophe in a name or host would end the argument
// early.
std::string upsert(const std::string& id, const std::string& name, const std::string& host) {
  return "'{\"UpsertConnection\":{\"id\":\"" + id + "\",\"name\":\"" + name + "\",\"host\":\"" + host +
         "\",\"port\":22,\"user\":\"me\",\"kind\":\"Ssh\",\"auth\":\"Password\",\"group\":\"\"}}'";
}

// A device: its store and the folder its sync engine fills.
struct Device {
  fs::path store;
  fs::path folder;

  // ASSERT_EQ leaves only this function when it fails; the calling test is marked as failed but
  // runs on.
  void apply(const std::string& action_json) const {
    const ToolRun run = remote_doc("apply " + store.string() + " " + action_json);
    ASSERT_EQ(run.exit_code, 0) << run.output;
  }
  void sync() const {
    const ToolRun run = remote_doc("sync " + store.string() + " " + folder.string());
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(run.output.find("warning"), std::string::npos) << run.output;
  }
  nlohmann::json connections() const {
    const ToolRun run = remote_doc("dump " + store.string());
    EXPECT_EQ(run.exit_code, 0) << run.output;
    // Only the list is compared between devices, since the dump also carries the actor, the heads
    // and the change count of one store. The output includes standard error, so a warning printed
    // by the dump would make it unparsable.
    return nlohmann::json::parse(run.output, nullptr, false)["connections"];
  }
  // What the engine does: copies the other device's files into this device's folder.
  void receive_from(const Device& other) const {
    for (const auto& file : fs::directory_iterator(other.folder)) {
      // Overwriting is needed from the second exchange on, when the names already exist. The copy
      // takes everything in the other folder, so this device's own file can be replaced by the
      // older copy the other one received earlier, and the next sync has to cope with that.
      fs::copy_file(file.path(), folder / file.path().filename(), fs::copy_options::overwrite_existing);
    }
  }
};

std::vector<std::string> names_of(const nlohmann::json& connections) {
  std::vector<std::string> names;
  for (const auto& connection : connections) {
    names.push_back(connection["name"].get<std::string>());
  }
  return names;
}

struct TwoDevices : ::testing::Test {
  // Must stay above both devices: members are initialised in order of declaration, and their paths
  // are built from it.
  test_support::TempDir dir;
  Device a{dir / "a.sqlite3", dir / "folder-a"};
  Device b{dir / "b.sqlite3", dir / "folder-b"};
  // Makes the folders but no stores; a store comes into being with the first apply. The first test
  // calls this again after pointing the devices at new paths.
  void SetUp() override {
    fs::create_directories(a.folder);
    fs::create_directories(b.folder);
  }
  // Both devices sync and receive each other's files until neither has news, `first` first.
  void exchange(bool a_first) {
    const Device& first = a_first ? a : b;
    const Device& second = a_first ? b : a;
    first.sync();
    second.sync();
    // Both have published by now without seeing each other. The second device imports here, then
    // its folder goes back to the first, whose closing sync picks up what it lacked. Dropping that
    // last pair of steps would leave the first device without the second's changes.
    second.receive_from(first);
    second.sync();
    first.receive_from(second);
    first.sync();
  }
};

TEST_F(TwoDevices, FreshDevicesEachAddingAConnectionBothListBothWhateverTheOrder) {
  for (const bool a_first : {true, false}) {
    SCOPED_TRACE(a_first ? "a's file arrives first" : "b's file arrives first");
    const fs::path round = dir / (a_first ? "a-first" : "b-first");
    // New paths for each round, so the second order starts from absent stores and not from the
    // already merged ones.
    a = {round / "a.sqlite3", round / "folder-a"};
    b = {round / "b.sqlite3", round / "folder-b"};
    SetUp();
    a.apply(upsert(build_box, "Build box", "build.example.net"));
    b.apply(upsert(desktop, "Desktop", "10.0.0.5"));
    exchange(a_first);
    EXPECT_EQ(a.connections(), b.connections());
    EXPECT_EQ(names_of(a.connections()), (std::vector<std::string>{"Build box", "Desktop"}));
  }
}

TEST_F(TwoDevices, ConcurrentEditsConvergeAndAThirdDeviceJoinsFromTheFolderAlone) {
  a.apply(upsert(build_box, "Build box", "build.example.net"));
  b.apply(upsert(desktop, "Desktop", "10.0.0.5"));
  exchange(true);

  // Neither device has seen the other's edits when these four are made. The rename and the
  // favorite touch different fields of the build box, so both must survive; the desktop is made a
  // favorite on one side and deleted on the other, and the deletion must win.
  a.apply("'{\"RenameConnection\":{\"id\":\"" + build_box + "\",\"name\":\"Builder\"}}'");
  a.apply("'{\"SetFavorite\":{\"id\":\"" + desktop + "\",\"favorite\":true}}'");
  b.apply("'{\"SetFavorite\":{\"id\":\"" + build_box + "\",\"favorite\":true}}'");
  b.apply("'{\"DeleteConnection\":{\"id\":\"" + desktop + "\"}}'");
  exchange(false);
  const nlohmann::json listed = a.connections();
  EXPECT_EQ(listed, b.connections());
  // An ASSERT, because the next lines index the first element.
  ASSERT_EQ(listed.size(), 1u) << listed.dump();
  EXPECT_EQ(listed[0]["name"], "Builder");
  EXPECT_EQ(listed[0]["favorite"], true);

  Device c{dir / "c.sqlite3", dir / "folder-c"};
  fs::create_directories(c.folder);
  // Device c has no store yet and never applies an action, so whatever it lists comes from the
  // copied files.
  c.receive_from(a);
  c.receive_from(b);
  c.sync();
  EXPECT_EQ(c.connections(), listed);
}

TEST_F(TwoDevices, ASyncWithNothingNewWritesNothing) {
  a.apply(upsert(build_box, "Build box", "build.example.net"));
  b.apply(upsert(desktop, "Desktop", "10.0.0.5"));
  exchange(true);
  using Stamp = std::pair<std::uintmax_t, fs::file_time_type>;
  // Size and modification time together, so that rewriting a file with the same bytes still shows
  // as a write.
  const auto stamp = [](const fs::path& path) { return Stamp(fs::file_size(path), fs::last_write_time(path)); };
  // The folder's files: a write there would wake every device's sync engine. (The store's file
  // is SQLite's; its content is compared through dump below.)
  std::vector<std::pair<fs::path, Stamp>> before;
  for (const auto& file : fs::directory_iterator(a.folder)) {
    before.emplace_back(file.path(), stamp(file.path()));
  }
  const std::string dump_before = remote_doc("dump " + a.store.string()).output;
  // Run directly and not through a.sync(), because the counts in the output are needed. Device a
  // synced last in exchange(true), so there is nothing left for it to import or export.
  const ToolRun again = remote_doc("sync " + a.store.string() + " " + a.folder.string());
  EXPECT_EQ(again.exit_code, 0);
  EXPECT_NE(again.output.find("imported 0 new changes"), std::string::npos) << again.output;
  EXPECT_NE(again.output.find("exported 0 changes"), std::string::npos) << again.output;
  for (const auto& [path, stamped] : before) {
    EXPECT_EQ(stamp(path), stamped) << path;
  }
  EXPECT_EQ(remote_doc("dump " + a.store.string()).output, dump_before);
}

TEST_F(TwoDevices, AMissingFolderOrABadActionChangesNothing) {
  a.apply(upsert(build_box, "Build box", "build.example.net"));
  const std::string dump_before = remote_doc("dump " + a.store.string()).output;
  struct Case {
    std::string arguments;
    std::string message;
    // Left empty when the case names no store that must stay absent.
    fs::path untouched_store;
  };
  // The cases fail at different points: a missing folder with an existing and with a new store, a
  // file given as the folder, an unknown action, and a known action with a malformed id.
  const Case cases[] = {
      {"sync " + a.store.string() + " " + (dir / "missing").string(), "No such file or directory", {}},
      {"sync " + (dir / "new.sqlite3").string() + " " + (dir / "missing").string(), "No such file or directory",
       dir / "new.sqlite3"},
      {"sync " + a.store.string() + " " + a.store.string(), "is not a folder", {}},
      {"apply " + (dir / "other.sqlite3").string() + " '{\"Nonsense\":1}'", "", dir / "other.sqlite3"},
      {"apply " + a.store.string() + " '{\"DeleteConnection\":{\"id\":\"not-an-id\"}}'", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ToolRun run = remote_doc(c.arguments);
    // The status has to be 1, for a command that failed; the tool gives 2 when the command line
    // itself is wrong.
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    if (!c.untouched_store.empty()) {
      EXPECT_FALSE(fs::exists(c.untouched_store)) << "no store is made for a failed command";
    }
    // Checked after each case, also those that name another store, so the case that did the damage
    // is the one reported.
    EXPECT_EQ(remote_doc("dump " + a.store.string()).output, dump_before);
  }
}

}  // namespace
