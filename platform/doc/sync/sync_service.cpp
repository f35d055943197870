#include "platform/doc/sync/sync_service.hpp"

#include <poll.h>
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
                                                                            std::chrono::milliseconds rescan) {
  auto opened = SyncFolder::open(folder, own);
  if (!opened) {
    return std::unexpected(opened.error());
  }
  return std::unique_ptr<SyncService>(new SyncService(std::move(*opened), rescan));
}

SyncService::SyncService(SyncFolder folder, std::chrono::milliseconds rescan)
    : shared_(std::make_shared<Shared>()) {
  worker_ = std::thread([this, folder = std::move(folder), rescan]() mutable { run(std::move(folder), rescan); });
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

void SyncService::run(SyncFolder folder, std::chrono::milliseconds rescan) {
  Shared& shared = *shared_;
  const auto publish = [&](News news) {
    if (news.changes.empty() && news.problems.empty()) {
      return;
    }
    std::lock_guard lock(shared.mutex);
    auto& into = shared.news;
    into.changes.insert(into.changes.end(), std::make_move_iterator(news.changes.begin()),
                        std::make_move_iterator(news.changes.end()));
    into.problems.insert(into.problems.end(), news.problems.begin(), news.problems.end());
  };
  const auto import = [&] {
    auto imported = folder.import_new();
    if (!imported) {
      publish(News{{}, {imported.error()}});
      return;
    }
    publish(News{std::move(imported->changes), std::move(imported->problems)});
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
  std::vector<StoredChange> unexported;
  std::string last_export_error;
  for (;;) {
    pollfd fds[2] = {{work_fd, POLLIN, 0}, {watch ? watch.get() : -1, POLLIN, 0}};
    const int ready = ::poll(fds, 2, static_cast<int>(rescan.count()));
    if (ready < 0 && errno != EINTR) {
      publish(News{{}, {"sync stopped: " + std::system_category().message(errno)}});
      return;
    }
    std::vector<StoredChange> offered;
    {
      std::lock_guard lock(shared.mutex);
      if (shared.stopping) {
        return;
      }
      offered.swap(shared.offered);
      shared.work.set(false);
    }
    // Kept until written: a full disk or a folder gone for a moment must not lose them (the
    // export skips what is already in the folder, so trying again is safe).
    unexported.insert(unexported.end(), std::make_move_iterator(offered.begin()),
                      std::make_move_iterator(offered.end()));
    if (!unexported.empty()) {
      if (auto exported = folder.export_missing(unexported); exported) {
        unexported.clear();
        last_export_error.clear();
      } else if (exported.error() != last_export_error) {
        last_export_error = exported.error();
        publish(News{{}, {exported.error()}});
      }
    }
    // A notification, or the re-scan period passed (which also retries a failed export).
    if (ready == 0 || (fds[1].revents & POLLIN) != 0) {
      if (watch) {
        drain(watch.get());
      }
      import();
    }
  }
}

}  // namespace varn_doc::sync
