#include "remote/app/sync/synced_document_store.hpp"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "platform/base/environment.hpp"
#include "platform/doc/document.hpp"
#include "platform/doc/store.hpp"
#include "platform/doc/sync/published_changes.hpp"
#include "platform/doc/sync/sync_service.hpp"
#include "platform/ui/launch/document_watch.hpp"
#include "platform/ui/persist/pending_writes.hpp"
#include "platform/ui/persist/persist.hpp"

namespace remote::app {
namespace {

using varn_doc::sync::SyncService;
using Clock = std::chrono::steady_clock;

// A network share sends no notifications; this bounds how late its news can be.
constexpr auto rescan_period = std::chrono::seconds(5);
// At quit, how long a locked store is waited for before its unstored changes are given up.
constexpr auto quit_flush_limit = std::chrono::seconds(5);

// The store's changes, read on the sync worker through a connection of its own: what this
// device's file is rewritten from.
varn_doc::sync::StoredChanges read_store_at(std::filesystem::path path) {
  return [path = std::move(path)](const std::function<void(const varn_doc::StoredChange&)>& take)
             -> std::expected<void, std::string> {
    auto store = varn_doc::Store::open_read_only(path);
    if (!store) {
      return std::unexpected(store.error());
    }
    auto read = (*store)->read_each([&take](varn_doc::StoredChange change) { take(change); });
    if (!read) {
      return std::unexpected(read.error());
    }
    return {};
  };
}

class SyncedDocumentStore final : public varn_ui::app::DocumentStore {
 public:
  SyncedDocumentStore(varn_doc::OpenedDocument opened, std::filesystem::path store_path,
                      std::optional<std::filesystem::path> folder, AppLog log)
      : opened_(std::move(opened)), store_path_(std::move(store_path)), folder_(std::move(folder)),
        watch_(opened_.document), log_(std::move(log)) {
    if (folder_) {
      start_sync();
    }
  }

  ~SyncedDocumentStore() override {
    if (auto flushed = pending_.flush(document(), Clock::now() + quit_flush_limit); !flushed) {
      report_store(flushed.error());
    }
    if (service_) {
      offer_stored();  // exported as the worker stops
    }
  }

  varn_doc::Document& document() override { return opened_.document; }

  bool take_change() override {
    if (auto line = pending_.retry_pending(document(), Clock::now())) {
      report_store(*line);
    }
    if (service_) {
      exchange();
    }
    return watch_.take_change(document());
  }

 private:
  void report_sync(const std::string& problem) const { log_(LogLine{LogLevel::Warning, "sync", problem}); }
  void report_store(const std::string& problem) const { log_(LogLine{LogLevel::Warning, "document store", problem}); }

  void start_sync() {
    service_.reset();
    auto service = SyncService::start(*folder_, document().actor_id(), rescan_period, read_store_at(store_path_));
    if (!service) {
      report_sync(service.error() + "; running without it");
      folder_.reset();
      return;
    }
    service_ = std::move(*service);
    offered_ = 0;  // the new worker gets every stored change; it skips those in the folder
    take_back_published();
  }

  void take_back_published() {
    auto taken = varn_doc::sync::take_back_published(document(), service_->take_published_changes());
    for (const std::string& problem : taken.problems) {
      report_sync(problem);
    }
    new_actor_wanted_ = new_actor_wanted_ || taken.unknown_own > 0;
  }

  void exchange() {
    SyncService::News news = service_->take();
    if (!news.changes.empty()) {
      for (const std::string& error : document().apply_stored(news.changes).errors) {
        report_sync(error);
      }
    }
    for (const std::string& problem : news.problems) {
      report_sync(problem);
    }
    new_actor_wanted_ = new_actor_wanted_ || news.written_elsewhere;
    if (new_actor_wanted_) {
      continue_as_new_actor();
    }
    offer_stored();
  }

  // Tried each turn until the store takes the new id (it may be locked for a moment).
  void continue_as_new_actor() {
    const varn_doc::ActorId fresh = varn_doc::random_actor_id();
    if (auto recorded = opened_.store->replace_actor(fresh); !recorded) {
      if (recorded.error() != last_actor_error_) {
        last_actor_error_ = recorded.error();
        report_store("cannot record the new actor id yet: " + recorded.error());
      }
      return;
    }
    if (auto became = document().become_actor(fresh); !became) {
      report_store("cannot continue under the new actor id: " + became.error());
      return;
    }
    new_actor_wanted_ = false;
    last_actor_error_.clear();
    start_sync();
  }

  void offer_stored() {
    if (!service_) {
      return;
    }
    // The history only grows, and the store takes it in order: what lies between the last offer
    // and the end of what is stored is new, local or merged.
    const auto& history = document().changes();
    const std::size_t stored = document().persisted_count();
    if (stored > offered_) {
      service_->offer(std::span(history).subspan(offered_, stored - offered_));
      offered_ = stored;
    }
  }

  varn_doc::OpenedDocument opened_;
  std::filesystem::path store_path_;
  std::optional<std::filesystem::path> folder_;
  varn_ui::launch::DocumentWatch watch_;
  AppLog log_;
  varn_ui::persist::PendingWrites pending_;
  std::unique_ptr<SyncService> service_;
  std::size_t offered_ = 0;
  bool new_actor_wanted_ = false;
  std::string last_actor_error_;
};

}  // namespace

std::expected<std::unique_ptr<varn_ui::app::DocumentStore>, std::string> open_synced_document(
    std::string_view app_id, AppLog log) {
  auto path = varn_ui::persist::document_path(app_id);
  if (!path) {
    return std::unexpected(path.error());
  }
  auto opened = varn_ui::persist::open(app_id);
  if (!opened) {
    return std::unexpected(opened.error());
  }
  for (const std::string& problem : opened->problems) {
    log(LogLine{LogLevel::Warning, "document store", problem});
  }
  std::optional<std::filesystem::path> folder;
  if (const auto chosen = varn_base::env::bytes(sync_folder_variable); chosen && !chosen->empty()) {
    folder.emplace(*chosen);
  }
  auto store = std::make_unique<SyncedDocumentStore>(std::move(*opened), std::move(*path), std::move(folder),
                                                     std::move(log));
  // A new actor id wanted at the start is taken before the application sees the document.
  store->take_change();
  return store;
}

}  // namespace remote::app
