/*
 * Runs the hook on a thread and passes its result back through a reply channel, or runs it on the
 * calling thread if none can start. After construction either opened_here_ or reply_ is set, and
 * take empties the one it finds.
 */
#include "platform/ui/app/store_opening.hpp"

#include <pthread.h>

#include <system_error>
#include <utility>

namespace varn_ui::app {

StoreOpening::StoreOpening(PersistenceHook hook, std::string_view app_id) {
  auto [sender, receiver] = varn_base::make_reply<Result>();
  try {
    // The hook is copied, not moved, because the catch branch calls it again; the id is copied
    // because the view may end before the thread does.
    thread_ = std::jthread([hook, id = std::string(app_id), sender = std::move(sender)]() mutable {
      ::pthread_setname_np(::pthread_self(), "varn-store-open");
      std::move(sender).send(hook(id));
    });
    reply_.emplace(std::move(receiver));
  } catch (const std::system_error&) {
    // No thread to spare: the launch still works, it only waits for the store.
    opened_here_.emplace(hook(app_id));
  }
}

StoreOpening::~StoreOpening() = default;

StoreOpening::Result StoreOpening::take() {
  if (opened_here_) {
    Result result = std::move(*opened_here_);
    opened_here_.reset();
    return result;
  }
  if (!reply_) {
    return std::unexpected(std::string("the document store was handed over already"));
  }
  auto answer = reply_->receive();
  reply_.reset();
  if (!answer) {
    return std::unexpected(std::string("the document store opening ended without an answer"));
  }
  return std::move(*answer);
}

}  // namespace varn_ui::app
