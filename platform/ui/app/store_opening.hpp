#pragma once
// Opens the document store on a thread of its own, so that reading a large store overlaps with
// the window and the fonts coming up. The launcher takes the result before the application
// first sees the document; until then nothing else touches the store.
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/base/reply.hpp"
#include "platform/ui/app/document_store.hpp"

namespace varn_ui::app {

class StoreOpening {
 public:
  using Result = std::expected<std::unique_ptr<DocumentStore>, std::string>;

  // Starts `hook(app_id)` on the thread "varn-store-open"; when no thread can be started, the
  // store is opened here and now instead.
  StoreOpening(PersistenceHook hook, std::string_view app_id);
  // Waits for an opening still running: the hook and the store it builds never outlive this.
  ~StoreOpening();
  StoreOpening(const StoreOpening&) = delete;
  StoreOpening& operator=(const StoreOpening&) = delete;

  // Waits for the opening to end and hands over its result; the first call only.
  Result take();

 private:
  std::optional<Result> opened_here_;
  std::optional<varn_base::ReplyReceiver<Result>> reply_;
  std::jthread thread_;
};

}  // namespace varn_ui::app
