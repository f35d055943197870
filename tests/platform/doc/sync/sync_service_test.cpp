// Two running applications sharing one sync folder through background services: what one
// commits reaches the other without either thread waiting on the folder.
#include "platform/doc/sync/sync_service.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/platform/doc/doc_snapshot.hpp"
#include "tests/support/temp_dir.hpp"

namespace varn_doc::sync {
namespace {

using namespace std::chrono_literals;

// Polls the service like the UI loop does, applying what it imported, until `done` or 10 s.
template <typename Done>
bool pump_until(SyncService& service, Document& document, std::vector<std::string>& problems, Done&& done) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    SyncService::News news = service.take();
    document.apply_stored(news.changes);
    problems.insert(problems.end(), news.problems.begin(), news.problems.end());
    if (done()) {
      return true;
    }
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST(SyncService, WhatOneDeviceCommitsReachesTheOtherThroughTheFolder) {
  test_support::TempDir dir;
  Document a(doc_test::actor(0x0A)), b(doc_test::actor(0x0B));
  // A re-scan period far beyond the wait: only the folder notification can deliver in time.
  auto at_a = SyncService::start(dir.path(), a.actor_id(), std::chrono::minutes(10));
  auto at_b = SyncService::start(dir.path(), b.actor_id(), std::chrono::minutes(10));
  ASSERT_TRUE(at_a && at_b);
  std::vector<std::string> problems;

  ASSERT_TRUE(a.put(ObjId::root(), "favourite", true).has_value());
  (*at_a)->offer(a.changes());
  EXPECT_TRUE(pump_until(**at_b, b, problems, [&] { return b.get(ObjId::root(), "favourite").has_value(); }));

  ASSERT_TRUE(b.put(ObjId::root(), "favourite", false).has_value());
  (*at_b)->offer(std::span(b.changes()).last(1));
  EXPECT_TRUE(pump_until(**at_a, a, problems, [&] { return a.heads() == b.heads(); }));
  EXPECT_EQ(doc_test::describe(a), doc_test::describe(b));
  EXPECT_TRUE(problems.empty()) << problems.front();
}

TEST(SyncService, AFileThatGrowsWithoutANotificationIsReadAtTheNextRescan) {
  // The writer appends through a hard link outside the shared folder: the folder's watch hears
  // nothing, as with a network share written by another machine.
  test_support::TempDir dir;
  const auto shared = dir / "shared", elsewhere = dir / "elsewhere";
  std::filesystem::create_directories(shared);
  std::filesystem::create_directories(elsewhere);
  Document a(doc_test::actor(0x0A)), b(doc_test::actor(0x0B));
  auto writer = SyncFolder::open(elsewhere, a.actor_id());
  ASSERT_TRUE(writer);
  ASSERT_TRUE(a.put(ObjId::root(), "first", true).has_value());
  ASSERT_TRUE(writer->export_missing(a.changes()));
  std::filesystem::create_hard_link(writer->own_file(), shared / writer->own_file().filename());

  auto at_b = SyncService::start(shared, b.actor_id(), 200ms);
  ASSERT_TRUE(at_b);
  std::vector<std::string> problems;
  ASSERT_TRUE(pump_until(**at_b, b, problems, [&] { return b.get(ObjId::root(), "first").has_value(); }));
  ASSERT_TRUE(a.put(ObjId::root(), "second", true).has_value());
  ASSERT_TRUE(writer->export_missing(a.changes()));
  EXPECT_TRUE(pump_until(**at_b, b, problems, [&] { return b.get(ObjId::root(), "second").has_value(); }));
  EXPECT_TRUE(problems.empty()) << problems.front();
}

TEST(SyncService, ABadFolderIsReportedAtStart) {
  test_support::TempDir dir;
  auto started = SyncService::start(dir / "missing", doc_test::actor(1), 1s);
  ASSERT_FALSE(started);
  EXPECT_NE(started.error().find("No such file or directory"), std::string::npos);
}

// The names of this process's threads, from /proc.
std::vector<std::string> thread_names() {
  std::vector<std::string> names;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    names.push_back(name);
  }
  return names;
}

TEST(SyncService, TheWorkerIsNamedForWhatItDoes) {
  test_support::TempDir dir;
  auto service = SyncService::start(dir.path(), doc_test::actor(0x0A), 1s);
  ASSERT_TRUE(service);
  const auto names = thread_names();
  EXPECT_NE(std::find(names.begin(), names.end(), "varn-sync"), names.end());
}

TEST(SyncService, WhatWasOfferedIsExportedBeforeTheServiceStops) {
  test_support::TempDir dir;
  Document a(doc_test::actor(0x0A));
  ASSERT_TRUE(a.put(ObjId::root(), "last-edit", true).has_value());
  {
    auto service = SyncService::start(dir.path(), a.actor_id(), std::chrono::minutes(10));
    ASSERT_TRUE(service);
    (*service)->offer(a.changes());
  }  // quit right after the edit
  auto reader = SyncFolder::open(dir.path(), doc_test::actor(0x0B));
  ASSERT_TRUE(reader);
  const auto imported = reader->import_new();
  ASSERT_TRUE(imported);
  EXPECT_EQ(imported->changes.size(), 1u);
}

}  // namespace
}  // namespace varn_doc::sync
