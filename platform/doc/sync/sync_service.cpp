#include "platform/doc/sync/sync_service.hpp"

#include <poll.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/base/unique_fd.hpp"

namespace varn_doc::sync {
namespace {

// Whatever a folder-sync engine does to deliver a file: write it in place, or move a finished
// temporary file over it.
constexpr std::uint32_t folder_events = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_MODIFY | IN_DELETE;

void drain(int fd) {
  alignas(inotify_event) char buffer[4096];
  while (::read(fd, buffer, sizeof buffer) > 0) {
  }
}

}  // namespace

std::expected<std::unique_ptr<SyncService>, std::string> SyncService::start(const std::filesystem::path& folder,
                                                                            const ActorId& own,
                                                                            std::chrono::milliseconds rescan,
                                                                            StoredChanges stored) {
  auto opened = SyncFolder::open(folder, own);
  if (!opened) {
    return std::unexpected(opened.error());
  }
  return std::unique_ptr<SyncService>(new SyncService(std::move(*opened), rescan, std::move(stored)));
}

SyncService::SyncService(SyncFolder folder, std::chrono::milliseconds rescan, StoredChanges stored)
    : published_(folder.take_published_changes()), shared_(std::make_shared<Shared>()) {
  worker_ = std::thread([this, folder = std::move(folder), rescan, stored = std::move(stored)]() mutable {
    run(std::move(folder), rescan, std::move(stored));
  });
  // Named here rather than by the worker, so the name holds from the start; otherwise it
  // would carry the name of whichever thread started it.
  ::pthread_setname_np(worker_.native_handle(), "varn-sync");
}

SyncService::~SyncService() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stopping = true;
    shared_->work.set(true);
  }
  worker_.join();
}

void SyncService::offer(std::span<const StoredChange> changes) {
  if (changes.empty()) {
    return;
  }
  std::lock_guard lock(shared_->mutex);
  shared_->offered.insert(shared_->offered.end(), changes.begin(), changes.end());
  shared_->work.set(true);
}

SyncService::News SyncService::take() {
  std::lock_guard lock(shared_->mutex);
  return std::exchange(shared_->news, News{});
}

void SyncService::run(SyncFolder folder, std::chrono::milliseconds rescan, StoredChanges stored) {
  Shared& shared = *shared_;
  const auto publish = [&](News news) {
    if (news.changes.empty() && news.problems.empty() && !news.written_elsewhere) {
      return;
    }
    std::lock_guard lock(shared.mutex);
    auto& into = shared.news;
    into.changes.insert(into.changes.end(), std::make_move_iterator(news.changes.begin()),
                        std::make_move_iterator(news.changes.end()));
    into.problems.insert(into.problems.end(), news.problems.begin(), news.problems.end());
    into.written_elsewhere = into.written_elsewhere || news.written_elsewhere;
  };
  const auto import = [&] {
    auto imported = folder.import_new();
    if (!imported) {
      publish(News{{}, {imported.error()}});
      return;
    }
    publish(News{std::move(imported->changes), std::move(imported->problems), imported->written_elsewhere > 0});
  };
  // Without a store, what was offered is what the own file is rewritten from.
  std::vector<StoredChange> every_offer;
  const bool keep_offers = !stored;
  if (keep_offers) {
    stored = [&every_offer](const std::function<void(const StoredChange&)>& take) -> std::expected<void, std::string> {
      for (const StoredChange& change : every_offer) {
        take(change);
      }
      return {};
    };
  }
  // Kept until written: a full disk or a folder gone for a moment must not lose them (the
  // export skips what is already in the folder, so trying again is safe).
  std::vector<StoredChange> unexported;
  std::string last_export_error;
  const auto export_offered = [&] {
    if (folder.written_elsewhere()) {
      return;
    }
    // Also when nothing is new: a deleted or replaced own file is written anew.
    if (auto exported = folder.export_missing(unexported, stored); exported) {
      unexported.clear();
      last_export_error.clear();
    } else {
      if (exported.error() != last_export_error) {
        last_export_error = exported.error();
        publish(News{{}, {exported.error()}});
      }
      if (folder.written_elsewhere()) {
        import();  // hands over what the other device wrote as this one
      }
    }
  };
  const auto take_offered = [&](std::vector<StoredChange> offered) {
    if (keep_offers) {
      every_offer.insert(every_offer.end(), offered.begin(), offered.end());
    }
    unexported.insert(unexported.end(), std::make_move_iterator(offered.begin()),
                      std::make_move_iterator(offered.end()));
  };

  varn_base::UniqueFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!watch || ::inotify_add_watch(watch.get(), folder.folder().c_str(), folder_events) < 0) {
    publish(News{{}, {"sync folder " + folder.folder().string() + " cannot be watched (" +
                      std::system_category().message(errno) + "); it is re-scanned every " +
                      std::to_string(rescan.count()) + " ms"}});
    watch = {};
  }
  int work_fd = -1;
  {
    std::lock_guard lock(shared.mutex);
    auto fd = shared.work.fd(!shared.offered.empty() || shared.stopping);
    if (!fd) {
      publish(News{{}, {"sync stopped: " + fd.error()}});
      return;
    }
    work_fd = *fd;
  }
  import();
  for (;;) {
    pollfd fds[2] = {{work_fd, POLLIN, 0}, {watch ? watch.get() : -1, POLLIN, 0}};
    const int ready = ::poll(fds, 2, static_cast<int>(rescan.count()));
    if (ready < 0 && errno != EINTR) {
      publish(News{{}, {"sync stopped: " + std::system_category().message(errno)}});
      return;
    }
    std::vector<StoredChange> offered;
    bool stopping = false;
    {
      std::lock_guard lock(shared.mutex);
      stopping = shared.stopping;
      offered.swap(shared.offered);
      shared.work.set(false);
    }
    take_offered(std::move(offered));
    if (!unexported.empty() || ready == 0 || stopping) {
      export_offered();  // at a re-scan also retries a failed export and repairs the own file
    }
    if (stopping) {
      return;
    }
    // A notification, or the re-scan period passed.
    if (ready == 0 || (fds[1].revents & POLLIN) != 0) {
      if (watch) {
        drain(watch.get());
      }
      import();
    }
  }
}

}  // namespace varn_doc::sync
