#include "remote/app/sync/synced_document_store.hpp"

#include <chrono>
#include <cstdio>

#include "platform/base/environment.hpp"
#include "platform/doc/document.hpp"
#include "platform/doc/sync/sync_service.hpp"
#include "platform/ui/launch/persisted_store.hpp"

namespace remote::app {
namespace {

using varn_doc::sync::SyncService;

// A network share sends no notifications; this bounds how late its news can be.
constexpr auto rescan_period = std::chrono::seconds(5);

void report(const std::string& problem) {
  std::fprintf(stderr, "remote: sync: %s\n", problem.c_str());
}

class SyncedDocumentStore final : public varn_ui::app::DocumentStore {
 public:
  SyncedDocumentStore(std::unique_ptr<varn_ui::app::DocumentStore> inner, std::unique_ptr<SyncService> service)
      : inner_(std::move(inner)), service_(std::move(service)) {}

  varn_doc::Document& document() override { return inner_->document(); }

  bool take_change() override {
    exchange();
    return inner_->take_change();
  }

 private:
  void exchange() {
    varn_doc::Document& document = inner_->document();
    SyncService::News news = service_->take();
    if (!news.changes.empty()) {
      for (const std::string& error : document.apply_stored(news.changes).errors) {
        report(error);
      }
    }
    for (const std::string& problem : news.problems) {
      report(problem);
    }
    // The history only grows: what lies past the last offer is new, local or merged.
    const auto& history = document.changes();
    if (history.size() > offered_) {
      service_->offer(std::span(history).subspan(offered_));
      offered_ = history.size();
    }
  }

  std::unique_ptr<varn_ui::app::DocumentStore> inner_;
  std::unique_ptr<SyncService> service_;
  std::size_t offered_ = 0;
};

}  // namespace

std::expected<std::unique_ptr<varn_ui::app::DocumentStore>, std::string> open_synced_document(
    std::string_view app_id) {
  auto opened = varn_ui::launch::open_persisted_document(app_id);
  if (!opened) {
    return opened;
  }
  const auto folder = varn_base::env::bytes(sync_folder_variable);
  if (!folder || folder->empty()) {
    return opened;
  }
  auto service = SyncService::start(*folder, (*opened)->document().actor_id(), rescan_period);
  if (!service) {
    report(service.error() + "; running without it");
    return opened;
  }
  return std::make_unique<SyncedDocumentStore>(std::move(*opened), std::move(*service));
}

}  // namespace remote::app
