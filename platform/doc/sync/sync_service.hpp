#pragma once
// A sync folder kept up to date in the background for a running application: a worker thread
// imports when the folder changes (inotify, with a periodic re-scan in case the notification
// never comes: network shares send none) and exports what it is offered, which must be stored
// already. Each turn it also checks this device's own file and writes it anew when it was
// deleted or replaced. The UI thread never waits on the folder: `offer` and `take` only move
// data under a short lock. Stopping exports what was offered before it.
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
    // Another device writes as this one (SyncFolder::written_elsewhere): the service writes
    // nothing more; the device continues under a new actor id with a new service.
    bool written_elsewhere = false;
  };

  // Opens the folder on the calling thread (so a bad folder is reported at once), then starts
  // the worker, which imports first. `stored` is what the own file is rewritten from (the
  // device's store, read on the worker); without it the service keeps a copy of every change
  // it was offered for that.
  static std::expected<std::unique_ptr<SyncService>, std::string> start(const std::filesystem::path& folder,
                                                                        const ActorId& own,
                                                                        std::chrono::milliseconds rescan,
                                                                        StoredChanges stored = nullptr);
  ~SyncService();  // stops and joins the worker
  SyncService(const SyncService&) = delete;
  SyncService& operator=(const SyncService&) = delete;

  // Changes that became part of the document; the worker appends those the folder lacks.
  void offer(std::span<const StoredChange> changes);
  // What the worker imported or ran into since the last call.
  News take();
  // What this device's own file held at the start (SyncFolder::take_published_changes).
  std::vector<StoredChange> take_published_changes() { return std::move(published_); }

 private:
  struct Shared {
    std::mutex mutex;
    std::vector<StoredChange> offered;
    News news;
    bool stopping = false;
    varn_base::ReadinessSignal work;  // readable while offered is non-empty or stopping
  };

  SyncService(SyncFolder folder, std::chrono::milliseconds rescan, StoredChanges stored);
  void run(SyncFolder folder, std::chrono::milliseconds rescan, StoredChanges stored);

  std::vector<StoredChange> published_;
  std::shared_ptr<Shared> shared_;
  std::thread worker_;
};

}  // namespace varn_doc::sync
