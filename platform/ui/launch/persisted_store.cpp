/*
 * Opens the document stored for an application id and wraps it in a store that owns it and reports
 * its changes through a watch. A failed open returns the error, and no store is made.
 */
#include "platform/ui/launch/persisted_store.hpp"

#include <cstdio>
#include <utility>

#include "platform/doc/document.hpp"
#include "platform/ui/launch/document_watch.hpp"
#include "platform/ui/persist/persist.hpp"

namespace varn_ui::launch {
namespace {

class PersistedDocumentStore final : public app::DocumentStore {
 public:
  explicit PersistedDocumentStore(varn_doc::OpenedDocument opened)
      : opened_(std::move(opened)), watch_(opened_.document) {}

  varn_doc::Document& document() override { return opened_.document; }

  bool take_change() override { return watch_.take_change(opened_.document); }

 private:
  // Must stay declared before `watch_`: members are initialised in declaration order, and the
  // watch is built from this document.
  varn_doc::OpenedDocument opened_;
  DocumentWatch watch_;
};

}  // namespace

std::expected<std::unique_ptr<app::DocumentStore>, std::string> open_persisted_document(
    std::string_view app_id) {
  auto opened = persist::open(app_id);
  if (!opened) {
    return std::unexpected(opened.error());
  }
  for (const std::string& problem : opened->problems) {
    std::fprintf(stderr, "document store: %s\n", problem.c_str());
  }
  return std::make_unique<PersistedDocumentStore>(std::move(*opened));
}

}  // namespace varn_ui::launch
