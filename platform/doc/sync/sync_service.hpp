#pragma once
// A sync folder kept up to date in the background for a running application: a worker thread
// imports when the folder changes (inotify, with a periodic re-scan in case the notification
// never comes: network shares send none) and exports what it is offered. The UI thread never
// waits on the folder: `offer` and `take` only move data under a short lock.
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/readiness_signal.hpp"
#include "platform/doc/sync/sync_folder.hpp"

namespace varn_doc::sync {

class SyncService {
 public:
  struct News {
    std::vector<StoredChange> changes;  // hash-checked, for Document::apply_stored
    std::vector<std::string> problems;
  };

  // Opens the folder on the calling thread (so a bad folder is reported at once), then starts
  // the worker, which imports first.
  static std::expected<std::unique_ptr<SyncService>, std::string> start(const std::filesystem::path& folder,
                                                                        const ActorId& own,
                                                                        std::chrono::milliseconds rescan);
  ~SyncService();  // stops and joins the worker
  SyncService(const SyncService&) = delete;
  SyncService& operator=(const SyncService&) = delete;

  // Changes that became part of the document; the worker appends those the folder lacks.
  void offer(std::span<const StoredChange> changes);
  // What the worker imported or ran into since the last call.
  News take();

 private:
  struct Shared {
    std::mutex mutex;
    std::vector<StoredChange> offered;
    News news;
    bool stopping = false;
    varn_base::ReadinessSignal work;  // readable while offered is non-empty or stopping
  };

  SyncService(SyncFolder folder, std::chrono::milliseconds rescan);
  void run(SyncFolder folder, std::chrono::milliseconds rescan);

  std::shared_ptr<Shared> shared_;
  std::thread worker_;
};

}  // namespace varn_doc::sync
